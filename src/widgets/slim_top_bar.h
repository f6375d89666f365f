#pragma once
// The low bar (33 high, no title) of the home page's pages; its leading button opens the
// home page's drawer.

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

class SlimTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 33;

    SlimTopBar(const QIcon& leadingIcon, const QString& leadingLabel, std::function<void()> onLeading,
               QWidget* parent = nullptr);

    QToolButton* leadingButton() const { return leading_; }
    // Room after the leading button (a badge, trailing actions).
    QHBoxLayout* row() const { return row_; }
    // The hover and pressed frames for the ground under the bar; `veil` paints behind the bar
    // (transparent for none), so its icons read over a picture.
    void setGround(const QColor& ground, const QColor& veil = Qt::transparent);

private:
    QToolButton* leading_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};
