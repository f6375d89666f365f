#pragma once
// The pictures of NetworkImage, shared by every image of the process: decoded pictures in memory
// (bounded by their bytes), the answers they came from on disk (bounded, oldest out first), and
// one fetch per address however many images ask for it meanwhile. Keys are addresses without
// their token query: the token never reaches a cache key or a file. The folder is the signed-in
// user's: sign-out empties it.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkDiskCache;

// One picture as asked for: answered at once from memory, or later when its fetch ends.
class PictureFetch : public QObject {
    Q_OBJECT
public:
    bool isFinished() const { return finished_; }
    const QImage& image() const { return image_; }
    // Why there is no picture, without the address's query.
    const QString& error() const { return error_; }

Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    void finished();

private:
    friend class PictureCache;
    void finish(QImage image, QString error);

    bool finished_ = false;
    QImage image_;
    QString error_;
};

class PictureCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMemoryBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kDiskBytes = 200LL * 1024 * 1024;

    // Pictures on disk under folder (made 0700, files 0600).
    explicit PictureCache(QString folder, qint64 memoryBytes = kMemoryBytes, qint64 diskBytes = kDiskBytes,
                          QObject* parent = nullptr);
    ~PictureCache() override;

    // The process's own, under the cache folder.
    static PictureCache& shared();

    // The address as a key: without its token query and its fragment.
    static QUrl keyOf(const QUrl& url);

    // The picture of url from memory (a finished fetch), else from disk, else from the network
    // through http, shared with every caller asking for it before it ends.
    std::shared_ptr<PictureFetch> fetch(QNetworkAccessManager& http, const QUrl& url);

    // Empties memory and disk. Fetches under way still answer their callers, but store nothing
    // and are not shared with later callers.
    void clear();

    QString folder() const { return folder_; }
    qint64 memoryBytes() const { return memory_.totalCost(); }

private:
    std::shared_ptr<PictureFetch> fromDisk(const QUrl& key);
    void run(QNetworkAccessManager& http, QUrl url, QString key, std::shared_ptr<PictureFetch> fetch);
    void store(const QUrl& key, const QImage& image, const QByteArray& bytes);
    void tightenFolders() const;

    QString folder_;
    qint64 diskBytes_;
    QCache<QString, QImage> memory_;
    QNetworkDiskCache* disk_;
    QHash<QString, std::weak_ptr<PictureFetch>> pending_;
    quint64 epoch_ = 0;
};
