#pragma once
// A spinning ring, shown where a button waits for its request.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int angle_ = 0;
    QVariantAnimation* spin_ = nullptr;
};
