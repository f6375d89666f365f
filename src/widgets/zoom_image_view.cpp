#include "widgets/zoom_image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

ZoomImageView::ZoomImageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zoomImageView"));
    setAccessibleName(QStringLiteral("图片"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
}

void ZoomImageView::setImage(QImage image) {
    image_ = std::move(image);
    resetZoom();
}

double ZoomImageView::fitScale() const {
    if (image_.isNull() || width() <= 0 || height() <= 0) return 1.0;
    return std::min(double(width()) / image_.width(), double(height()) / image_.height());
}

QRectF ZoomImageView::imageRect() const {
    if (image_.isNull()) return {};
    const double scale = fitScale() * zoom_;
    const QSizeF size(image_.width() * scale, image_.height() * scale);
    const QPointF centre = QRectF(rect()).center() + offset_;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

void ZoomImageView::setZoom(double zoom, QPointF anchor) {
    if (!std::isfinite(zoom) || image_.isNull()) return;
    zoom = std::clamp(zoom, 1.0, maxZoom_);
    // Keep the point under the anchor where it is.
    const QPointF centre = QRectF(rect()).center() + offset_;
    const double ratio = zoom / zoom_;
    offset_ += (centre - anchor) * (ratio - 1.0);
    zoom_ = zoom;
    clampOffset();
    update();
}

void ZoomImageView::resetZoom() {
    zoom_ = 1.0;
    offset_ = {};
    update();
}

void ZoomImageView::clampOffset() {
    // A picture smaller than the widget stays centred on that axis; a larger one never leaves a gap.
    const double scale = fitScale() * zoom_;
    const double spareX = std::max(0.0, (image_.width() * scale - width()) / 2);
    const double spareY = std::max(0.0, (image_.height() * scale - height()) / 2);
    offset_.setX(std::clamp(offset_.x(), -spareX, spareX));
    offset_.setY(std::clamp(offset_.y(), -spareY, spareY));
}

void ZoomImageView::pan(QPointF by) {
    offset_ += by;
    clampOffset();
    update();
}

void ZoomImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), image_);
}

void ZoomImageView::resizeEvent(QResizeEvent*) { clampOffset(); }

void ZoomImageView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) setZoom(zoom_ * std::pow(1.25, steps), event->position());
    event->accept();
}

void ZoomImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ZoomImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    pan(event->position() - dragFrom_);
    dragFrom_ = event->position();
}

void ZoomImageView::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    QWidget::mouseReleaseEvent(event);
}

void ZoomImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (zoom_ > 1.0)
        resetZoom();
    else
        setZoom(2.5, event->position());
}

void ZoomImageView::keyPressEvent(QKeyEvent* event) {
    constexpr double kStep = 40;
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            setZoom(zoom_ * 1.25);
            break;
        case Qt::Key_Minus:
            setZoom(zoom_ / 1.25);
            break;
        case Qt::Key_0:
            resetZoom();
            break;
        case Qt::Key_Left:
            pan({kStep, 0});
            break;
        case Qt::Key_Right:
            pan({-kStep, 0});
            break;
        case Qt::Key_Up:
            pan({0, kStep});
            break;
        case Qt::Key_Down:
            pan({0, -kStep});
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ZoomImageView::setMaxZoom(double maxZoom) {
    maxZoom_ = std::max(1.0, maxZoom);
    if (zoom_ > maxZoom_) setZoom(maxZoom_);
}
