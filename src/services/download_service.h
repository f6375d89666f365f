#pragma once
// Files fetched from the backend into a private folder (0700) under the cache folder. Names from
// the backend are cleaned so a file never lands outside that folder; files are written whole
// through QSaveFile (0600) and never opened or run here.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>

class ApiService;

class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

class DownloadService : public QObject {
    Q_OBJECT
public:
    // Bytes received so far and the total; the total is -1 while the backend has not said it.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit DownloadService(ApiService& api, QString folder = defaultFolder(), QObject* parent = nullptr);

    // "downloads" under the application's cache folder.
    static QString defaultFolder();
    const QString& folder() const { return folder_; }

    // One plain file name from a name given by someone else: only what follows the last "/" or
    // "\", no control characters, never "." or "..", at most 255 UTF-8 bytes keeping the extension;
    // nothing left gives "file_<fallbackId>".
    static QString cleanFileName(const QString& name, const QString& fallbackId);

    // Downloads a stored file by its id through the download address; gives the saved path.
    // Throws DownloadError ("未登录" without a token; otherwise a text that never holds the token).
    QCoro::Task<QString> downloadStoredFile(qint64 fileId, QString name, Progress onProgress = {});

private:
    QCoro::Task<QString> download(QUrl url, QString target, Progress onProgress);
    QString ensureFolder() const;

    ApiService& api_;
    QString folder_;
};
