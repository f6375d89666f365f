#pragma once
// Pieces the assistant chat's bubbles and their category lists draw with: plain text cut to a
// few lines, fonts in pixels and icons drawn once.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>

QFont pixelFont(int size, int weight = QFont::Normal);

// Bubbles come by the thousand: an icon is drawn once per key and side.
QPixmap iconPixmap(const QString& key, const std::function<QIcon()>& make, int side);

// At most `maxLines` lines of plain text, the last cut with an ellipsis; wraps to its width.
// It takes no mouse events: its owner decides what a tap does.
class ClampedText : public QWidget {
public:
    ClampedText(const QString& text, int maxLines, QFont font, QColor color, QWidget* parent);

    QString text() const { return text_; }
    // A new text: laid out and painted again, its size given anew.
    void setText(const QString& text);
    QColor color() const { return color_; }
    const QFont& textFont() const { return font_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void layoutFor(int width) const;

    QString text_;
    QString laid_;
    int maxLines_;
    QFont font_;
    QColor color_;
    mutable int laidWidth_ = -1;
    mutable int naturalWidth_ = -1;
    mutable QStringList lines_;
};
