#include "widgets/fade_in_cover.h"

#include <QEvent>
#include <QPainter>
#include <QTimeLine>

FadeInCover* FadeInCover::fadeIn(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                                 Background background) {
    return new FadeInCover(page, part, durationMs, easing, std::move(background));
}

FadeInCover::FadeInCover(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                         Background background)
    : QWidget(page), page_(page), part_(part), background_(std::move(background)),
      timeLine_(new QTimeLine(durationMs, this)) {
    setObjectName(QStringLiteral("fadeInCover"));
    // Opaque: nothing beneath it is painted while it shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    timeLine_->setEasingCurve(easing);
    // About 30 frames a second: finer steps of a fade look no smoother.
    timeLine_->setUpdateInterval(33);
    connect(timeLine_, &QTimeLine::valueChanged, this, &FadeInCover::frame);
    connect(timeLine_, &QTimeLine::finished, this, &FadeInCover::finish);
    hide();
    page->installEventFilter(this);
    if (page->isVisible()) begin();
}

void FadeInCover::begin() {
    if (!page_ || timeLine_->state() != QTimeLine::NotRunning || finished_) return;
    // Any input in the page ends the fade: its widgets are watched, not the whole application.
    for (QWidget* widget : page_->findChildren<QWidget*>())
        if (widget != this) widget->installEventFilter(this);
    setGeometry(page_->rect());
    // The fade's first frame is painted with the page's first, at the time line's start value.
    opacity_ = timeLine_->currentValue();
    raise();
    show();
    timeLine_->start();
}

void FadeInCover::takePicture() {
    retake_ = false;
    if (!part_ || !page_) return;
    pictureAt_ = part_->mapTo(page_, QPoint(0, 0));
    const qreal ratio = devicePixelRatioF();
    picture_ = QImage(part_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    part_->render(&picture_, QPoint(), QRegion(), QWidget::DrawChildren);
}

void FadeInCover::frame(qreal value) {
    opacity_ = value;
    update();
}

void FadeInCover::finish() {
    if (finished_) return;
    finished_ = true;
    timeLine_->stop();
    if (page_)
        for (QWidget* widget : page_->findChildren<QWidget*>()) widget->removeEventFilter(this);
    hide();
    deleteLater();
}

bool FadeInCover::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            if (watched == page_) begin();
            break;
        case QEvent::Resize:
            // The page is laid out anew: its picture is taken again at the next paint.
            if (watched == page_) setGeometry(page_->rect());
            if (watched == page_ || watched == part_) {
                retake_ = true;
                update();
            }
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            if (timeLine_->state() == QTimeLine::Running) finish();
            break;
        default:
            break;
    }
    return false;
}

void FadeInCover::paintEvent(QPaintEvent*) {
    // Taken as the cover paints, so that its first frame draws the part: by then the page is laid
    // out and its widgets paint, which they do not while a stack that shows the page holds its
    // updates back. Taken again after a resize.
    if (picture_.isNull() || retake_) takePicture();
    QPainter painter(this);
    background_(painter, rect());
    if (picture_.isNull()) return;
    painter.setOpacity(opacity_);
    painter.drawImage(pictureAt_, picture_);
}
