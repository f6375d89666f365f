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
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace {
// A size that has not changed for this long is the one a picture shown at another is decoded for.
constexpr int kResettleMs = 120;
}  // namespace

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
    pictureSize_ = QSize();
    requested_.reset();
    announced_ = false;
    ++generation_;
    if (soon_) soon_->stop();
    loading_ = url.isValid() && !url.isEmpty();
    showState();
    if (!loading_) return;
    // A widget given its size (a fixed one, a laid-out row) asks now; one its layout has yet to
    // size asks on the next turn of the event loop, unless memory holds its present size.
    if (whole_ || testAttribute(Qt::WA_Resized)) {
        request();
    } else if (const std::shared_ptr<PictureFetch> done = PictureCache::shared().held(url_, shownSize())) {
        requested_ = shownSize();
        take(*done, ++attempt_);
    } else {
        requestSoon(0);
    }
}

QSize NetworkImage::shownSize() const {
    if (whole_) return QSize();
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void NetworkImage::request() {
    if (!url_.isValid() || url_.isEmpty()) return;
    const QSize shown = shownSize();
    // Without a size yet it waits for one.
    if (!whole_ && shown.isEmpty()) return;
    if (requested_ == shown) return;
    requested_ = shown;
    fireAndForget(load(url_, shown, generation_, ++attempt_));
}

void NetworkImage::requestSoon(int delayMs) {
    if (!soon_) {
        soon_ = new QTimer(this);
        soon_->setSingleShot(true);
        connect(soon_, &QTimer::timeout, this, &NetworkImage::request);
    }
    soon_->start(delayMs);
}

QCoro::Task<> NetworkImage::load(QUrl url, QSize shown, quint64 generation, quint64 attempt) {
    QPointer self(this);
    const std::shared_ptr<PictureFetch> fetch = PictureCache::shared().fetch(http_, url, shown);
    if (!fetch->isFinished()) {
        if (image_.isNull()) ring_->setProgress(std::nullopt);
        connect(fetch.get(), &PictureFetch::progress, this, [this, generation](qint64 received, qint64 total) {
            if (generation == generation_ && image_.isNull() && total > 0)
                ring_->setProgress(double(received) / double(total));
        });
        co_await untilSignal(fetch.get(), &PictureFetch::finished, this);
    }
    if (!self || generation != generation_) co_return;
    take(*fetch, attempt);
}

void NetworkImage::take(const PictureFetch& fetch, quint64 attempt) {
    const bool latest = attempt == attempt_;
    if (fetch.error().isEmpty()) {
        // An answer for an earlier size serves until the newer one comes.
        if (!latest && !image_.isNull()) return;
        image_ = fetch.image();
        pictureSize_ = fetch.pictureSize();
        loading_ = false;
        showState();
        if (!std::exchange(announced_, true)) Q_EMIT loaded();
        return;
    }
    if (!latest) return;
    loading_ = false;
    showState();
    // A picture shown at another size stays.
    if (!image_.isNull()) return;
    if (!std::exchange(announced_, true)) Q_EMIT failed(fetch.error());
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
    // Decoded again for the new size, unless it is whole, failed, or was asked for at this size.
    if (whole_ || (!loading_ && image_.isNull()) || requested_ == shownSize()) return;
    if (const std::shared_ptr<PictureFetch> done = PictureCache::shared().held(url_, shownSize())) {
        if (soon_) soon_->stop();
        requested_ = shownSize();
        take(*done, ++attempt_);
        return;
    }
    // Nothing shown yet: asked for on the next turn, when the layout has settled; a picture shown
    // at another size goes on being drawn scaled until the size has stopped changing.
    requestSoon(image_.isNull() ? 0 : kResettleMs);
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
