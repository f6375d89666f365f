#include "widgets/fade_in_cover.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace {

// A frame is painted once the opacity has moved by as much as two frames at 60 Hz move it where
// the curve is steepest (the steps a 30 ms cadence on 60 Hz ticks made): finer steps look no
// smoother, and each costs a blend and a flush.
constexpr int kCadenceMs = 33;

// The curve at every millisecond of the fade.
QList<qreal> easedValues(const QEasingCurve& easing, int durationMs) {
    QList<qreal> values(durationMs + 1);
    for (int ms = 0; ms <= durationMs; ++ms) values[ms] = easing.valueForProgress(qreal(ms) / durationMs);
    return values;
}

qreal largestChangeWithin(const QList<qreal>& values, int windowMs) {
    qreal largest = 0;
    for (qsizetype ms = 0; ms + 1 < values.size(); ++ms) {
        const qsizetype end = std::min<qsizetype>(ms + windowMs, values.size() - 1);
        largest = std::max(largest, values[end] - values[ms]);
    }
    return largest;
}

// The bands of rows where the picture holds anything, each as wide as what it holds: the rest
// of the part shows the background at every opacity.
QRegion shownArea(const QImage& picture) {
    QRegion area;
    QRect band;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        int first = 0, last = picture.width() - 1;
        while (first <= last && qAlpha(line[first]) == 0) ++first;
        while (last > first && qAlpha(line[last]) == 0) --last;
        if (first > last) {
            if (!band.isNull()) area += band;
            band = QRect();
            continue;
        }
        const QRect row(first, y, last - first + 1, 1);
        band = band.isNull() ? row : band.united(row);
    }
    if (!band.isNull()) area += band;
    return area;
}

}  // namespace

FadeInCover* FadeInCover::fadeIn(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                                 Background background, Clock& clock) {
    return new FadeInCover(page, part, durationMs, easing, std::move(background), clock);
}

FadeInCover::FadeInCover(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                         Background background, Clock& clock)
    : QWidget(page), page_(page), part_(part), background_(std::move(background)), clock_(clock),
      timer_(clock.createTimer(this)), values_(easedValues(easing, std::max(durationMs, 1))),
      durationMs_(std::max(durationMs, 1)), smallestStep_(largestChangeWithin(values_, kCadenceMs)) {
    setObjectName(QStringLiteral("fadeInCover"));
    // Opaque: nothing beneath it is painted while it shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(timer_.get(), &ClockTimer::timeout, this, &FadeInCover::step);
    setGeometry(page->rect());
    page->installEventFilter(this);
    part->installEventFilter(this);
    // Typing or clicking shows the page as it is: the picture would hide what the user does.
    qApp->installEventFilter(this);
    if (page->isVisible()) begin();
}

void FadeInCover::begin() {
    if (started_ || !page_ || !part_) return;
    started_ = true;
    startedAtMs_ = clock_.monotonicMs();
    raise();
    setGeometry(page_->rect());
    show();
    armNextStep();
}

qint64 FadeInCover::elapsedMs() const { return std::max<qint64>(clock_.monotonicMs() - startedAtMs_, 0); }

void FadeInCover::step() {
    const qint64 elapsed = elapsedMs();
    // The part itself, uncovered, is the frame at full opacity.
    if (elapsed >= durationMs_) {
        finish();
        return;
    }
    const qreal value = values_[elapsed];
    if (partPicture_.isNull()) {
        // Taken at the first step, when the page has surely been laid out, or again after a resize.
        opacity_ = value;
        capturePart();
        update(shownRegion_);
    } else if (value - opacity_ >= smallestStep_) {
        opacity_ = value;
        update(shownRegion_);
    }
    armNextStep();
}

// At the first millisecond the curve has moved by a step from what is painted, or at the end.
void FadeInCover::armNextStep() {
    const qint64 elapsed = elapsedMs();
    const auto from = values_.cbegin() + std::min<qint64>(elapsed + 1, durationMs_);
    const qint64 due = std::lower_bound(from, values_.cend() - 1, opacity_ + smallestStep_) - values_.cbegin();
    timer_->start(std::chrono::milliseconds(due - elapsed), true);
}

void FadeInCover::capturePart() {
    if (!part_ || !page_) return;
    partAt_ = part_->mapTo(page_, QPoint(0, 0));
    const qreal ratio = devicePixelRatioF();
    partPicture_ = QImage(part_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    partPicture_.setDevicePixelRatio(ratio);
    partPicture_.fill(Qt::transparent);
    part_->render(&partPicture_, QPoint(), QRegion(), QWidget::DrawChildren);
    QRegion shown;
    for (const QRect& band : shownArea(partPicture_))
        shown += QRectF(QPointF(band.topLeft()) / ratio, QSizeF(band.size()) / ratio).toAlignedRect();
    shownRegion_ = shown.translated(partAt_);
}

void FadeInCover::finish() {
    started_ = true;
    finished_ = true;
    timer_->stop();
    qApp->removeEventFilter(this);
    hide();
    deleteLater();
}

bool FadeInCover::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            if (watched == page_ && !started_) begin();
            break;
        case QEvent::Resize:
            if (started_ && watched == page_) setGeometry(page_->rect());
            // Taken again for the new size at a step soon, once the page has been laid out.
            if (isRunning() && (watched == page_ || watched == part_) && !partPicture_.isNull()) {
                partPicture_ = QImage();
                shownRegion_ = QRegion();
                timer_->start(std::chrono::milliseconds(kCadenceMs), true);
            }
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            if (started_ && watched->isWidgetType() && page_ && page_->isAncestorOf(static_cast<QWidget*>(watched)))
                finish();
            break;
        default:
            break;
    }
    return false;
}

void FadeInCover::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One rectangle at a time: a clip of several would send every pixel through the slower
    // span-by-span blending.
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        background_(painter, rect());
        if (partPicture_.isNull()) continue;
        painter.setOpacity(opacity_);
        painter.drawImage(partAt_, partPicture_);
        painter.setOpacity(1);
    }
}
