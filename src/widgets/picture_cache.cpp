#include "widgets/picture_cache.h"

#include "async/async.h"
#include "async/pool_work.h"
#include "services/api/api_request.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QUrlQuery>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr QFileDevice::Permissions kOwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                  QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOwnerFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Up to this many pixels (an avatar) a picture is decoded where it is asked for: that costs less
// than the way to a pool thread and back, and it shows in the same frame.
constexpr qint64 kInlinePixels = 256 * 256;

QString unreadableText() { return QStringLiteral("图片数据无法识别"); }
QString tooLargeText() { return QStringLiteral("图片过大，无法显示"); }

// Qt names the address in its error texts; a query may hold a token.
QString withoutQuery(QString text, const QUrl& url) {
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    text.replace(url.toString(), bare);
    text.replace(url.toString(QUrl::FullyEncoded), bare);
    return text;
}

QString memoryKey(const QUrl& key) { return key.toString(QUrl::FullyEncoded); }

// One entry per address and shown size.
QString nameOf(const QString& address, QSize shown) {
    if (shown.isEmpty()) return address + QStringLiteral("|whole");
    return address + QStringLiteral("|%1x%2").arg(shown.width()).arg(shown.height());
}

struct Header {
    bool readable = false;
    QSize stored;  // as stored, before its orientation is applied; invalid when the format does not say
    bool turned = false;
};

// What the first bytes say: cheap, no pixels are decoded.
Header readHeader(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    Header header;
    header.readable = reader.canRead();
    header.stored = reader.size();
    header.turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (header.stored.isValid() && header.stored.isEmpty()) header.readable = false;
    return header;
}

struct Decoded {
    QImage image;
    QSize pictureSize;
    QString error;
    bool unreadable = false;  // the bytes hold no picture: not worth keeping
    bool abandoned = false;   // nobody waited for it any more: not decoded
};

qint64 wholeBytes(QSize size) { return qint64(size.width()) * size.height() * 4; }

// Decoded whole, the picture would need more than Qt's allocation limit (times `factor`).
bool overLimit(QSize size, int factor = 1) {
    return wholeBytes(size) > qint64(factor) * PictureCache::kDecodeLimitMiB * 1024 * 1024;
}

// The part of an image covering `box`, scaled and cropped around its centre; a smaller image is
// left as it is (the painter scales it up).
QImage coverCrop(const QImage& image, QSize box) {
    if (image.width() <= box.width() || image.height() <= box.height()) return image;
    const QImage scaled = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(),
                       box.height());
}

// Decodes bytes upright, covering `shown` (scaled while decoding where the format can, cropped
// around the centre), or whole when `shown` is empty. Runs on any thread.
Decoded decodePicture(const QByteArray& bytes, QSize shown) {
    Decoded done;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (!reader.canRead() || (stored.isValid() && stored.isEmpty())) {
        done.error = unreadableText();
        done.unreadable = true;
        return done;
    }
    bool scaledWhileRead = false;
    if (stored.isValid()) {
        done.pictureSize = turned ? stored.transposed() : stored;
        const bool scalable = reader.supportsOption(QImageIOHandler::ScaledSize);
        // Scaled while read, a picture needs less memory but as much time: one many times the
        // limit would hold a pool thread for minutes.
        if (overLimit(stored, 4) || ((shown.isEmpty() || !scalable) && overLimit(stored))) {
            done.error = tooLargeText();
            return done;
        }
        if (!shown.isEmpty() && scalable) {
            // Scaling and clipping apply to the picture as stored, before it is turned upright.
            const QSize box = turned ? shown.transposed() : shown;
            const double scale = std::max(double(box.width()) / stored.width(), double(box.height()) / stored.height());
            if (scale < 1.0) {
                const QSize scaled(std::max(box.width(), int(std::ceil(stored.width() * scale))),
                                   std::max(box.height(), int(std::ceil(stored.height() * scale))));
                reader.setScaledSize(scaled);
                reader.setScaledClipRect(QRect((scaled.width() - box.width()) / 2,
                                               (scaled.height() - box.height()) / 2, box.width(), box.height()));
                scaledWhileRead = true;
            }
        }
    }
    QImage image;
    try {
        if (!reader.read(&image)) image = QImage();
    } catch (const std::bad_alloc&) {
        image = QImage();
    }
    if (image.isNull()) {
        // Qt refuses what its allocation limit does not allow before it allocates; scaled while
        // read, a picture needs less than whole.
        const bool tooLarge = stored.isValid() && overLimit(stored);
        done.error = tooLarge ? tooLargeText() : unreadableText();
        done.unreadable = !tooLarge;
        return done;
    }
    if (!done.pictureSize.isValid()) done.pictureSize = image.size();
    if (!shown.isEmpty() && !scaledWhileRead) image = coverCrop(image, shown);
    // The formats the raster painter draws without converting.
    const QImage::Format drawn = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != drawn) image.convertTo(drawn);
    done.image = std::move(image);
    return done;
}

}  // namespace

void PictureFetch::finish(QImage image, QSize pictureSize, QString error) {
    finished_ = true;
    image_ = std::move(image);
    pictureSize_ = pictureSize;
    error_ = std::move(error);
    bytes_.reset();
    Q_EMIT finished();
}

PictureCache::PictureCache(QString folder, qint64 memoryBytes, qint64 diskBytes, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), diskBytes_(diskBytes), disk_(new QNetworkDiskCache(this)) {
    memory_.setMaxCost(memoryBytes);
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_, kOwnerFolder);
    disk_->setCacheDirectory(folder_);
    disk_->setMaximumCacheSize(diskBytes);
    tightenFolders();
    // Leaves cores for the UI thread and the network; a format decoded whole before it is scaled
    // holds its full size meanwhile, so few run at once.
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 3));
    QImageReader::setAllocationLimit(kDecodeLimitMiB);
}

PictureCache::~PictureCache() = default;

PictureCache& PictureCache::shared() {
    static PictureCache* cache =
        new PictureCache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures"));
    return *cache;
}

QUrl PictureCache::keyOf(const QUrl& url) {
    QUrl key = url.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (!key.hasQuery()) return key;
    QUrlQuery query(key);
    query.removeAllQueryItems(QStringLiteral("token"));
    if (query.isEmpty())
        key.setQuery(QString());
    else
        key.setQuery(query);
    return key;
}

std::shared_ptr<PictureFetch> PictureCache::held(const QUrl& url, QSize shown) {
    const Held* held = memory_.object(nameOf(memoryKey(keyOf(url)), shown));
    if (!held) return nullptr;
    auto done = std::make_shared<PictureFetch>();
    done->finish(held->image, held->pictureSize, QString());
    return done;
}

std::shared_ptr<PictureFetch> PictureCache::fetch(QNetworkAccessManager& http, const QUrl& url, QSize shown) {
    if (std::shared_ptr<PictureFetch> done = held(url, shown)) return done;
    const QUrl key = keyOf(url);
    const QString address = memoryKey(key);
    const QString name = nameOf(address, shown);
    if (std::shared_ptr<PictureFetch> running = decoding_.value(name).lock()) return running;
    auto fetch = std::make_shared<PictureFetch>();
    if (const std::shared_ptr<Download> download = downloads_.value(address)) {
        download->waiting.emplace_back(shown, fetch);
        decoding_.insert(name, fetch);
        return fetch;
    }
    if (std::shared_ptr<const QByteArray> bytes = fromDisk(key)) {
        decode(key, std::move(bytes), shown, fetch, epoch_);
        return fetch;
    }
    auto download = std::make_shared<Download>();
    download->waiting.emplace_back(shown, fetch);
    downloads_.insert(address, download);
    decoding_.insert(name, fetch);
    run(http, url, address, download);
    return fetch;
}

std::shared_ptr<const QByteArray> PictureCache::fromDisk(const QUrl& key) {
    std::unique_ptr<QIODevice> device(disk_->data(key));
    if (!device) return nullptr;
    auto bytes = std::make_shared<const QByteArray>(device->readAll());
    if (!readHeader(*bytes).readable) {
        // Damaged on disk: fetched again.
        disk_->remove(key);
        return nullptr;
    }
    return bytes;
}

void PictureCache::run(QNetworkAccessManager& http, QUrl url, QString address, std::shared_ptr<Download> download) {
    QNetworkRequest request(url);
    // Only pictures are stored, by this cache under its own key.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = http.get(request);
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [reply, tooLarge, waiting = std::weak_ptr<Download>(download)](qint64 received, qint64 total) {
                if (received > kMaxAnswerBytes || total > kMaxAnswerBytes) {
                    *tooLarge = true;
                    reply->abort();
                    return;
                }
                if (const std::shared_ptr<Download> download = waiting.lock())
                    for (const auto& [shown, wanted] : download->waiting)
                        if (const std::shared_ptr<PictureFetch> fetch = wanted.lock())
                            Q_EMIT fetch->progress(received, total);
            });
    const quint64 epoch = epoch_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, address, download, tooLarge, epoch] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString error;
        QByteArray bytes;
        if (*tooLarge)
            error = QString::fromUtf8(ApiAnswerTooLarge().what());
        else if (reply->error() != QNetworkReply::NoError)
            error = withoutQuery(reply->errorString(), url);
        else if (status != 0 && status != 200)
            error = QStringLiteral("HTTP %1").arg(status);
        else
            bytes = reply->readAll();
        received(url, address, download, std::move(bytes), std::move(error), epoch);
    });
}

void PictureCache::received(const QUrl& url, const QString& address, const std::shared_ptr<Download>& download,
                            QByteArray bytes, QString error, quint64 epoch) {
    const bool current = epoch == epoch_;
    if (current && downloads_.value(address) == download) downloads_.remove(address);
    const QUrl key = keyOf(url);
    std::shared_ptr<const QByteArray> shared;
    if (error.isEmpty()) {
        if (!readHeader(bytes).readable) {
            error = unreadableText();
        } else {
            // Kept before it is decoded, so that a view that went meanwhile finds it on disk.
            if (current) storeOnDisk(key, bytes);
            shared = std::make_shared<const QByteArray>(std::move(bytes));
        }
    }
    for (const auto& [shown, wanted] : download->waiting) {
        const std::shared_ptr<PictureFetch> fetch = wanted.lock();
        if (!fetch) continue;
        if (!shared) {
            if (current && decoding_.value(nameOf(address, shown)).lock() == fetch)
                decoding_.remove(nameOf(address, shown));
            fetch->finish(QImage(), QSize(), error);
            continue;
        }
        decode(key, shared, shown, fetch, epoch);
    }
}

void PictureCache::decode(const QUrl& key, std::shared_ptr<const QByteArray> bytes, QSize shown,
                          const std::shared_ptr<PictureFetch>& fetch, quint64 epoch) {
    const QString name = nameOf(memoryKey(key), shown);
    const Header header = readHeader(*bytes);
    if (header.stored.isValid() && qint64(header.stored.width()) * header.stored.height() <= kInlinePixels) {
        Decoded done = decodePicture(*bytes, shown);
        if (epoch == epoch_ && decoding_.value(name).lock() == fetch) decoding_.remove(name);
        if (done.error.isEmpty())
            keep(name, done.image, done.pictureSize, epoch);
        else if (done.unreadable && epoch == epoch_)
            disk_->remove(key);
        fetch->finish(std::move(done.image), done.pictureSize, std::move(done.error));
        return;
    }
    fetch->bytes_ = std::move(bytes);
    if (epoch == epoch_) decoding_.insert(name, fetch);
    fireAndForget(decodeOnPool(key, shown, fetch, epoch));
}

QCoro::Task<> PictureCache::decodeOnPool(QUrl key, QSize shown, std::weak_ptr<PictureFetch> wanted, quint64 epoch) {
    QPointer self(this);
    std::weak_ptr<const QByteArray> bytes;
    if (const std::shared_ptr<PictureFetch> fetch = wanted.lock()) bytes = fetch->bytes_;
    QFuture<Decoded> work = QtConcurrent::run(&pool_, [bytes, shown] {
        const std::shared_ptr<const QByteArray> held = bytes.lock();
        if (held) return decodePicture(*held, shown);
        Decoded abandoned;
        abandoned.abandoned = true;
        return abandoned;
    });
    Decoded done = co_await awaitPooled(std::move(work));
    const std::shared_ptr<PictureFetch> fetch = wanted.lock();
    if (self) {
        const QString name = nameOf(memoryKey(key), shown);
        if (epoch == epoch_) {
            const std::shared_ptr<PictureFetch> registered = decoding_.value(name).lock();
            if (!registered || registered == fetch) decoding_.remove(name);
        }
        // Kept even when its view went meanwhile: that view's row may come back into sight.
        if (done.error.isEmpty() && !done.abandoned)
            keep(name, done.image, done.pictureSize, epoch);
        else if (done.unreadable && epoch == epoch_)
            disk_->remove(key);
    }
    if (fetch && !done.abandoned) fetch->finish(std::move(done.image), done.pictureSize, std::move(done.error));
}

void PictureCache::keep(const QString& name, const QImage& image, QSize pictureSize, quint64 epoch) {
    if (epoch != epoch_) return;
    memory_.insert(name, new Held{image, pictureSize}, std::max<qint64>(1, image.sizeInBytes()));
}

void PictureCache::storeOnDisk(const QUrl& key, const QByteArray& bytes) {
    // Qt keeps no single answer over three quarters of the bound.
    if (bytes.size() > diskBytes_ * 3 / 4) return;
    QNetworkCacheMetaData meta;
    meta.setUrl(key);
    meta.setSaveToDisk(true);
    QIODevice* device = disk_->prepare(meta);
    if (!device) return;
    // The answer is written to a new file beside the others; it is the user's alone.
    if (auto* file = qobject_cast<QFileDevice*>(device)) file->setPermissions(kOwnerFile);
    if (device->write(bytes) != bytes.size()) {
        disk_->remove(key);
        return;
    }
    disk_->insert(device);
    tightenFolders();
}

void PictureCache::clear() {
    ++epoch_;
    decoding_.clear();
    downloads_.clear();
    memory_.clear();
    disk_->clear();
    tightenFolders();
}

void PictureCache::tightenFolders() const {
    // Qt makes the layout of its folders with the default mode; two levels deep.
    const QDir root(folder_);
    for (const QString& child : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = root.filePath(child);
        QFile::setPermissions(path, kOwnerFolder);
        const QDir inner(path);
        for (const QString& grandchild : inner.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QFile::setPermissions(inner.filePath(grandchild), kOwnerFolder);
    }
}
