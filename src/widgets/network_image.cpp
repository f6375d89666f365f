#include "widgets/network_image.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "widgets/icons.h"
#include "widgets/picture_cache.h"
#include "widgets/progress_ring.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

NetworkImage::NetworkImage(QNetworkAccessManager& http, QWidget* parent) : QWidget(parent), http_(http) {
    ring_ = new ProgressRing(Qt::white, this);
    ring_->setObjectName(QStringLiteral("networkImageProgress"));
    ring_->hide();
}

void NetworkImage::setCircular(bool circular) {
    circular_ = circular;
    update();
}

void NetworkImage::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

void NetworkImage::setRingColor(const QColor& color) {
    const bool visible = ring_->isVisibleTo(this);
    delete ring_;
    ring_ = new ProgressRing(color, this);
    ring_->setObjectName(QStringLiteral("networkImageProgress"));
    ring_->setVisible(visible);
    resizeEvent(nullptr);
}

void NetworkImage::setFallback(QWidget* fallback) {
    delete fallback_;
    fallback_ = fallback;
    if (fallback_) fallback_->setParent(this);
    resizeEvent(nullptr);
    showState();
}

void NetworkImage::setUrl(const QUrl& url) {
    url_ = url;
    image_ = QImage();
    ++generation_;
    loading_ = url.isValid() && !url.isEmpty();
    showState();
    if (loading_) fireAndForget(load(url, generation_));
}

QCoro::Task<> NetworkImage::load(QUrl url, quint64 generation) {
    QPointer self(this);
    const std::shared_ptr<PictureFetch> fetch = PictureCache::shared().fetch(http_, url);
    if (!fetch->isFinished()) {
        ring_->setProgress(std::nullopt);
        connect(fetch.get(), &PictureFetch::progress, this, [this, generation](qint64 received, qint64 total) {
            if (generation == generation_ && total > 0) ring_->setProgress(double(received) / double(total));
        });
        co_await untilSignal(fetch.get(), &PictureFetch::finished, this);
    }
    if (!self || generation != generation_) co_return;
    loading_ = false;
    image_ = fetch->image();
    showState();
    if (fetch->error().isEmpty())
        Q_EMIT loaded();
    else
        Q_EMIT failed(fetch->error());
}

std::optional<double> NetworkImage::progress() const { return ring_->progress(); }

void NetworkImage::showState() {
    ring_->setVisible(loading_);
    if (fallback_) fallback_->setVisible(!loading_ && image_.isNull());
    update();
}

void NetworkImage::resizeEvent(QResizeEvent*) {
    const int side = std::max(16, std::min(width(), height()) / 3);
    ring_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    if (fallback_) fallback_->setGeometry(rect());
}

void NetworkImage::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (circular_) {
        QPainterPath clip;
        clip.addEllipse(QRectF(rect()));
        painter.setClipPath(clip);
    } else if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    // Cover: scale to fill, crop the overflow around the centre.
    const QSizeF scaled = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.drawImage(target, image_);
}

NetworkImage* addUserAvatar(QWidget* host, QNetworkAccessManager& http, const QString& objectName, int personSize) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* avatar = new NetworkImage(http, host);
    avatar->setObjectName(objectName);
    avatar->setCircular(true);
    auto* person = new QLabel;
    person->setObjectName(objectName + QStringLiteral("Person"));
    person->setPixmap(icons::personOutline(Qt::white).pixmap(personSize, personSize));
    person->setAlignment(Qt::AlignCenter);
    avatar->setFallback(person);
    layout->addWidget(avatar);
    return avatar;
}
