/*
 * Wraps text into at most maxLines lines and paints them itself. layoutFor breaks the text with
 * QTextLayout and caches the lines for one width. setText and setTextFont clear that cache, while
 * a colour change only repaints. heightForWidth, shownLines and paintEvent all read through the
 * cache.
 */
#include "widgets/clamped_label.h"

#include "models/display_text.h"

#include <QPainter>
#include <QTextLayout>

// A maxLines below 1 becomes 1; the height-for-width policy lets layouts ask heightForWidth.
ClampedLabel::ClampedLabel(QString text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(cappedForDisplay(text)), maxLines_(std::max(maxLines, 1)),
      color_(palette().color(QPalette::WindowText)), font_(font()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text_);
}

void ClampedLabel::setText(const QString& text) {
    text_ = cappedForDisplay(text);
    setAccessibleName(text_);
    laidWidth_ = -1;
    updateGeometry();
    update();
}

void ClampedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ClampedLabel::setTextFont(const QFont& font) {
    font_ = font;
    laidWidth_ = -1;
    updateGeometry();
    update();
}

QStringList ClampedLabel::shownLines() const {
    layoutFor(width());
    return lines_;
}

int ClampedLabel::heightForWidth(int width) const {
    layoutFor(width);
    return int(lines_.size()) * QFontMetrics(font_).lineSpacing();
}

QSize ClampedLabel::sizeHint() const {
    const int natural = std::min(QFontMetrics(font_).horizontalAdvance(text_.left(200)) + 2, 480);
    return {natural, heightForWidth(natural)};
}

QSize ClampedLabel::minimumSizeHint() const { return {40, QFontMetrics(font_).lineSpacing()}; }

void ClampedLabel::paintEvent(QPaintEvent*) {
    layoutFor(width());
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(color_);
    const QFontMetrics metrics(font_);
    int y = 0;
    for (const QString& line : lines_) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void ClampedLabel::layoutFor(int width) const {
    // A width below 1 is laid out as 1; a repeated width returns the cached lines.
    width = std::max(width, 1);
    if (width == laidWidth_) return;
    laidWidth_ = width;
    lines_.clear();
    QString laid = text_;
    // A line separator forces a break in QTextLayout without changing the length, so offsets into
    // laid also index text_.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < maxLines_; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        // On the last allowed line with text still left, the rest goes on that line with newlines
        // as spaces, elided to the width. Example with two lines for "ab\ncd\nef": first "ab",
        // then "cd ef" cut to fit.
        if (n == maxLines_ - 1 && start + line.textLength() < laid.size()) {
            QString rest = text_.mid(start);
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines_ << QFontMetrics(font_).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        QString piece = text_.mid(start, line.textLength());
        // A line that ends at a break carries the newline, which is not drawn.
        if (piece.endsWith(QLatin1Char('\n'))) piece.chop(1);
        lines_ << piece;
    }
    layout.endLayout();
    // There is always at least one, possibly empty, line, so the height is never zero.
    if (lines_.isEmpty()) lines_ << QString();
}
