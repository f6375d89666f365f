#pragma once
// The pictures of NetworkImage, shared by every image of the process: pictures in memory as they
// are shown (by address and shown size, bounded by their bytes), the answers they came from on
// disk (bounded, oldest out first), and one fetch per address however many images ask for it
// meanwhile. Pictures are decoded on a pool thread at the size they are shown, turned upright by
// their EXIF orientation; only a viewer asks for the whole picture. Keys are addresses without
// their token query: the token never reaches a cache key or a file. The folder is the signed-in
// user's: sign-out empties it.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkDiskCache;

// One picture as asked for: answered at once from memory, or later when its fetch and its
// decoding end.
class PictureFetch : public QObject {
    Q_OBJECT
public:
    bool isFinished() const { return finished_; }
    // As asked for: covering the shown size (scaled and cropped around its centre), or whole.
    const QImage& image() const { return image_; }
    // The picture's own size, upright, whatever size it was decoded at.
    QSize pictureSize() const { return pictureSize_; }
    // Why there is no picture, without the address's query.
    const QString& error() const { return error_; }

Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    void finished();

private:
    friend class PictureCache;
    void finish(QImage image, QSize pictureSize, QString error);

    bool finished_ = false;
    QImage image_;
    QSize pictureSize_;
    QString error_;
    // The answer while it waits for a pool thread; the decoding only borrows it, so a picture
    // nobody waits for any more lets its bytes go before it is decoded.
    std::shared_ptr<const QByteArray> bytes_;
};

class PictureCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMemoryBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kDiskBytes = 200LL * 1024 * 1024;
    // A picture whose decoding needs more is too large to show (Qt's allocation limit).
    static constexpr int kDecodeLimitMiB = 256;

    // Pictures on disk under folder (made 0700, files 0600).
    explicit PictureCache(QString folder, qint64 memoryBytes = kMemoryBytes, qint64 diskBytes = kDiskBytes,
                          QObject* parent = nullptr);
    ~PictureCache() override;

    // The process's own, under the cache folder.
    static PictureCache& shared();

    // The address as a key: without its token query and its fragment.
    static QUrl keyOf(const QUrl& url);

    // The picture of url covering `shown` device pixels (an empty size: the whole picture), from
    // memory, else decoded from disk, else fetched through http once for every caller asking for
    // the address before the fetch ends.
    std::shared_ptr<PictureFetch> fetch(QNetworkAccessManager& http, const QUrl& url, QSize shown);
    // The whole picture, as a viewer shows it.
    std::shared_ptr<PictureFetch> fetch(QNetworkAccessManager& http, const QUrl& url) {
        return fetch(http, url, QSize());
    }
    // The picture held in memory at that size, or null; nothing is fetched.
    std::shared_ptr<PictureFetch> held(const QUrl& url, QSize shown);

    // Empties memory and disk. Fetches under way still answer their callers, but store nothing
    // and are not shared with later callers.
    void clear();

    QString folder() const { return folder_; }
    qint64 memoryBytes() const { return memory_.totalCost(); }

private:
    struct Held {
        QImage image;
        QSize pictureSize;
    };
    // An address whose answer is on its way, with the sizes asked for meanwhile.
    struct Download {
        std::vector<std::pair<QSize, std::weak_ptr<PictureFetch>>> waiting;
    };

    std::shared_ptr<const QByteArray> fromDisk(const QUrl& key);
    void run(QNetworkAccessManager& http, QUrl url, QString address, std::shared_ptr<Download> download);
    void received(const QUrl& url, const QString& address, const std::shared_ptr<Download>& download,
                  QByteArray bytes, QString error, quint64 epoch);
    void decode(const QUrl& key, std::shared_ptr<const QByteArray> bytes, QSize shown,
                const std::shared_ptr<PictureFetch>& fetch, quint64 epoch);
    QCoro::Task<> decodeOnPool(QUrl key, QSize shown, std::weak_ptr<PictureFetch> fetch, quint64 epoch);
    void keep(const QString& name, const QImage& image, QSize pictureSize, quint64 epoch);
    void storeOnDisk(const QUrl& key, const QByteArray& bytes);
    void tightenFolders() const;

    QString folder_;
    qint64 diskBytes_;
    QCache<QString, Held> memory_;
    QNetworkDiskCache* disk_;
    QHash<QString, std::weak_ptr<PictureFetch>> decoding_;     // by address and size
    QHash<QString, std::shared_ptr<Download>> downloads_;      // by address
    // Few threads: a format Qt cannot decode scaled is decoded whole before it is scaled.
    QThreadPool pool_;
    quint64 epoch_ = 0;
};
