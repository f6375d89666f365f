#include "widgets/picture_cache.h"

#include "services/api/api_request.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrlQuery>

namespace {

constexpr QFileDevice::Permissions kOwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                  QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOwnerFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Qt names the address in its error texts; a query may hold a token.
QString withoutQuery(QString text, const QUrl& url) {
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    text.replace(url.toString(), bare);
    text.replace(url.toString(QUrl::FullyEncoded), bare);
    return text;
}

QString memoryKey(const QUrl& key) { return key.toString(QUrl::FullyEncoded); }

}  // namespace

void PictureFetch::finish(QImage image, QString error) {
    finished_ = true;
    image_ = std::move(image);
    error_ = std::move(error);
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

std::shared_ptr<PictureFetch> PictureCache::fetch(QNetworkAccessManager& http, const QUrl& url) {
    const QUrl key = keyOf(url);
    const QString name = memoryKey(key);
    if (const QImage* image = memory_.object(name)) {
        auto done = std::make_shared<PictureFetch>();
        done->finish(*image, QString());
        return done;
    }
    if (std::shared_ptr<PictureFetch> running = pending_.value(name).lock()) return running;
    if (std::shared_ptr<PictureFetch> stored = fromDisk(key)) return stored;
    auto fetch = std::make_shared<PictureFetch>();
    pending_.insert(name, fetch);
    run(http, url, name, fetch);
    return fetch;
}

std::shared_ptr<PictureFetch> PictureCache::fromDisk(const QUrl& key) {
    std::unique_ptr<QIODevice> device(disk_->data(key));
    if (!device) return nullptr;
    const QByteArray bytes = device->readAll();
    QImage image;
    if (!image.loadFromData(bytes)) {
        // Damaged on disk: fetched again.
        disk_->remove(key);
        return nullptr;
    }
    memory_.insert(memoryKey(key), new QImage(image), image.sizeInBytes());
    auto done = std::make_shared<PictureFetch>();
    done->finish(std::move(image), QString());
    return done;
}

void PictureCache::run(QNetworkAccessManager& http, QUrl url, QString key, std::shared_ptr<PictureFetch> fetch) {
    QNetworkRequest request(url);
    // Only pictures that decode are stored, by this cache under its own key.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = http.get(request);
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, fetch.get(),
            [raw = fetch.get(), reply, tooLarge](qint64 received, qint64 total) {
                if (received > kMaxAnswerBytes || total > kMaxAnswerBytes) {
                    *tooLarge = true;
                    reply->abort();
                    return;
                }
                Q_EMIT raw->progress(received, total);
            });
    const quint64 epoch = epoch_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, key, fetch, tooLarge, epoch] {
        reply->deleteLater();
        const bool current = epoch == epoch_;
        if (current && pending_.value(key).lock() == fetch) pending_.remove(key);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QImage image;
        QString error;
        QByteArray bytes;
        if (*tooLarge) {
            error = QString::fromUtf8(ApiAnswerTooLarge().what());
        } else if (reply->error() != QNetworkReply::NoError) {
            error = withoutQuery(reply->errorString(), url);
        } else if (status != 0 && status != 200) {
            error = QStringLiteral("HTTP %1").arg(status);
        } else if (bytes = reply->readAll(); !image.loadFromData(bytes)) {
            error = QStringLiteral("图片数据无法识别");
        }
        if (error.isEmpty() && current) store(keyOf(url), image, bytes);
        fetch->finish(std::move(image), std::move(error));
    });
}

void PictureCache::store(const QUrl& key, const QImage& image, const QByteArray& bytes) {
    memory_.insert(memoryKey(key), new QImage(image), image.sizeInBytes());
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
    pending_.clear();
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
