/*
 * Draws text clamped to maxLines lines, and when text remains, the last line is cut with an
 * ellipsis. setText keeps a copy with newlines turned into line separators for QTextLayout.
 * layoutFor wraps that copy at a width and caches the lines until the width or the text changes,
 * and heightForWidth, sizeHint and paintEvent all read that cache. A font helper and a cached icon
 * helper sit beside it.
 */
#include "pages/chat/clamped_text.h"

#include "models/display_text.h"

#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

QFont pixelFont(int size, int weight) {
    QFont font;
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Pixmaps are cached by key and side for the life of the program; make runs only on the first
// request for a pair, so a key must always mean the same icon.
QPixmap iconPixmap(const QString& key, const std::function<QIcon()>& make, int side) {
    static QHash<QString, QPixmap> cache;
    const QString id = key + QLatin1Char('@') + QString::number(side);
    auto it = cache.find(id);
    if (it == cache.end()) it = cache.insert(id, make().pixmap(side, side));
    return *it;
}

ClampedText::ClampedText(const QString& text, int maxLines, QFont font, QColor color, QWidget* parent)
    : QWidget(parent), maxLines_(maxLines), font_(std::move(font)), color_(std::move(color)) {
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void ClampedText::setText(const QString& text) {
    const QString capped = cappedForDisplay(text);
    // The same text again does nothing, but the first call always proceeds since laid_ starts
    // null.
    if (capped == text_ && !laid_.isNull()) return;
    text_ = capped;
    QString laid = text_;
    // Each newline becomes one separator character, so positions in laid_ match text_ for the
    // mid() calls in layoutFor.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid_ = laid;
    // -1 invalidates both cached widths, so the next size query or paint recomputes them.
    laidWidth_ = -1;
    naturalWidth_ = -1;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

int ClampedText::heightForWidth(int width) const {
    layoutFor(width);
    // For example, three wrapped lines with a line spacing of 20 give 60.
    return int(lines_.size()) * QFontMetrics(font_).lineSpacing();
}

QSize ClampedText::sizeHint() const {
    if (naturalWidth_ < 0) {
        const QFontMetrics metrics(font_);
        int widest = 1;
        const QStringList paragraphs = text_.split(QLatin1Char('\n'));
        // Only the first maxLines paragraphs and their first 400 characters are measured, which
        // bounds the cost; each width is padded by 2.
        for (int i = 0; i < paragraphs.size() && i < maxLines_; ++i)
            widest = std::max(widest, metrics.horizontalAdvance(paragraphs[i].left(400)) + 2);
        naturalWidth_ = widest;
    }
    return {naturalWidth_, heightForWidth(naturalWidth_)};
}

// At most 40 wide, so the text may shrink and wrap in a narrow row.
QSize ClampedText::minimumSizeHint() const { return {std::min(naturalWidth_ < 0 ? 40 : naturalWidth_, 40), 0}; }

void ClampedText::paintEvent(QPaintEvent*) {
    layoutFor(width());
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(color_);
    const QFontMetrics metrics(font_);
    // The first baseline sits one ascent down, and each later one a line spacing further.
    int y = metrics.ascent();
    for (const QString& line : lines_) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

void ClampedText::layoutFor(int width) const {
    // Widths under 1 are laid out at 1.
    width = std::max(width, 1);
    if (width == laidWidth_) return;
    laidWidth_ = width;
    lines_.clear();
    QTextLayout layout(laid_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < maxLines_; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        // On the last allowed line, when text remains after it, the whole rest is elided into this
        // line instead.
        if (n == maxLines_ - 1 && end < laid_.size()) {
            // The rest would not fit: cut it on this line.
            QString rest = text_.mid(start);
            // Newlines in the rest become spaces so the elided line stays a single line.
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines_ << QFontMetrics(font_).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        QString piece = text_.mid(start, line.textLength());
        // A line that ends a paragraph carries its newline in text_; it is dropped from the drawn
        // piece.
        if (piece.endsWith(QLatin1Char('\n'))) piece.chop(1);
        lines_ << piece;
    }
    layout.endLayout();
    // Empty text still has one empty line, so its height is one line spacing.
    if (lines_.isEmpty()) lines_ << QString();
}
