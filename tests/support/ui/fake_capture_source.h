#pragma once
// A camera that shows a still picture and answers what the test put in. Header-only: it makes a
// widget, and the support library it would otherwise go into has no Qt Widgets.

#include "widgets/capture_source.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <optional>

// What the fake sources made from it do, and what they were asked.
struct FakeCamera {
    QStringList cameras{QStringLiteral("测试相机")};
    bool readyOnStart = true;
    QImage picture;                // what a capture gives
    std::optional<QString> error;  // a capture fails with this instead

    int made = 0;
    int starts = 0;
    int captures = 0;
    QPointer<CaptureSource> live;  // the source made last, while it exists
};

class FakeCaptureSource : public CaptureSource {
public:
    explicit FakeCaptureSource(std::shared_ptr<FakeCamera> camera) : camera_(std::move(camera)) {}

    QStringList cameras() override { return camera_->cameras; }
    QWidget* createView(QWidget* parent) override {
        auto* view = new QLabel(parent);
        view->setAlignment(Qt::AlignCenter);
        view->setStyleSheet(QStringLiteral("background: #202020;"));
        view->setPixmap(scene());
        return view;
    }
    void start() override {
        ++camera_->starts;
        if (camera_->readyOnStart) Q_EMIT readyChanged(true);
    }
    void capture() override {
        ++camera_->captures;
        if (camera_->error)
            Q_EMIT failed(*camera_->error);
        else
            Q_EMIT captured(camera_->picture);
    }

private:
    // Something to look at in the live view: a sky over a hill.
    static QPixmap scene() {
        QPixmap pixmap(320, 240);
        QPainter p(&pixmap);
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor(0x64, 0xB5, 0xF6));
        sky.setColorAt(1, QColor(0xE3, 0xF2, 0xFD));
        p.fillRect(pixmap.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4C, 0xAF, 0x50));
        p.drawEllipse(QPointF(160, 300), 260, 120);
        return pixmap;
    }

    std::shared_ptr<FakeCamera> camera_;
};

// Sources that follow camera; each one made is counted and kept as camera->live.
inline CaptureSourceFactory fakeCameras(std::shared_ptr<FakeCamera> camera) {
    return [camera] {
        auto source = std::make_unique<FakeCaptureSource>(camera);
        ++camera->made;
        camera->live = source.get();
        return std::unique_ptr<CaptureSource>(std::move(source));
    };
}
