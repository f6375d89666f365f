#pragma once
// A spinning ring, shown where a button waits for its request; or, once the share done is
// known, an arc that fills as the work proceeds.

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QColor color, QWidget* parent = nullptr);

    // A share from 0 to 1 makes the ring determinate; nullopt makes it spin again.
    void setProgress(std::optional<double> share);
    std::optional<double> progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int angle_ = 0;
    std::optional<double> progress_;
    QVariantAnimation* spin_ = nullptr;
};
