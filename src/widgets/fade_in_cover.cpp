#include "widgets/fade_in_cover.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

FadeInCover* FadeInCover::fadeIn(QWidget* page, QWidget* part, int durationMs, const QEasingCurve& easing,
                                 Background background) {
    auto* cover = new FadeInCover(page, part, std::move(background));
    cover->animation_->setDuration(durationMs);
    cover->animation_->setEasingCurve(easing);
    return cover;
}

FadeInCover::FadeInCover(QWidget* page, QWidget* part, Background background)
    : QWidget(page), page_(page), part_(part), background_(std::move(background)),
      animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("fadeInCover"));
    // Opaque: nothing beneath it is painted while it shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        // Taken at the first visible step, when the page has surely been laid out.
        if (partPicture_.isNull()) {
            if (opacity_ <= 0) return;
            capturePart();
            update(partRect());
        } else if (!sinceStep_.isValid() || sinceStep_.elapsed() >= kStepMs || opacity_ >= 1) {
            // Only the part changes, and thirty steps a second fade as smoothly as sixty.
            update(partRect());
        } else {
            return;
        }
        sinceStep_.start();
    });
    connect(animation_, &QVariantAnimation::finished, this, &FadeInCover::finish);
    setGeometry(page->rect());
    page->installEventFilter(this);
    part->installEventFilter(this);
    // Typing or clicking shows the page as it is: the picture would hide what the user does.
    qApp->installEventFilter(this);
    if (page->isVisible()) begin();
}

bool FadeInCover::isRunning() const { return animation_->state() == QAbstractAnimation::Running; }

void FadeInCover::begin() {
    if (started_ || !page_ || !part_) return;
    started_ = true;
    raise();
    setGeometry(page_->rect());
    show();
    animation_->start();
}

QRect FadeInCover::partRect() const { return QRect(partAt_, partPicture_.deviceIndependentSize().toSize()); }

// The rows of the page the part spans, whole: a gradient drawn from another left edge differs
// in the last bit.
QRect FadeInCover::backgroundRect() const { return QRect(0, partAt_.y(), width(), part_ ? part_->height() : 0); }

// The first frame paints the background straight; the steps after it repaint the part only, so
// this picture holds the background under the part alone.
void FadeInCover::paintBackground() {
    const qreal ratio = devicePixelRatioF();
    const QRect area = backgroundRect();
    backgroundPicture_ = QPixmap(area.size() * ratio);
    backgroundPicture_.setDevicePixelRatio(ratio);
    QPainter painter(&backgroundPicture_);
    painter.translate(-area.topLeft());
    background_(painter, page_->rect());
}

void FadeInCover::capturePart() {
    if (!part_ || !page_) return;
    partAt_ = part_->mapTo(page_, QPoint(0, 0));
    if (backgroundPicture_.isNull()) paintBackground();
    const qreal ratio = devicePixelRatioF();
    partPicture_ = QPixmap(part_->size() * ratio);
    partPicture_.setDevicePixelRatio(ratio);
    partPicture_.fill(Qt::transparent);
    part_->render(&partPicture_, QPoint(), QRegion(), QWidget::DrawChildren);
}

void FadeInCover::finish() {
    if (!started_) started_ = true;
    animation_->stop();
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
            // Drawn again for the new size at the next step.
            if (started_ && watched == page_) setGeometry(page_->rect());
            if (started_ && (watched == page_ || watched == part_)) {
                backgroundPicture_ = QPixmap();
                partPicture_ = QPixmap();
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
    if (!backgroundPicture_.isNull() && !partPicture_.isNull() && backgroundRect().contains(event->rect()))
        painter.drawPixmap(backgroundRect().topLeft(), backgroundPicture_);
    else
        background_(painter, rect());
    if (partPicture_.isNull()) return;
    painter.setOpacity(opacity_);
    painter.drawPixmap(partAt_, partPicture_);
}
