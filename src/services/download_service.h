#pragma once
// Files fetched from the backend into a private folder (0700) under the cache folder. Names from
// the backend are cleaned so a file never lands outside that folder; files are written whole
// through QSaveFile (0600) and never opened or run here.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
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
    // The platform's folder for saved pictures, when it has one.
    static std::optional<QString> defaultPicturesFolder();
    const std::optional<QString>& picturesFolder() const { return picturesFolder_; }
    void setPicturesFolder(std::optional<QString> folder) { picturesFolder_ = std::move(folder); }

    // One plain file name from a name given by someone else: only what follows the last "/" or
    // "\", no control characters, never "." or "..", at most 255 UTF-8 bytes keeping the extension;
    // nothing left gives "file_<fallbackId>".
    static QString cleanFileName(const QString& name, const QString& fallbackId);

    // Downloads a stored file by its id through the download address; gives the saved path.
    // Throws DownloadError ("未登录" without a token; otherwise a text that never holds the token).
    QCoro::Task<QString> downloadStoredFile(qint64 fileId, QString name, Progress onProgress = {});
    // Saves the picture at the address (fetched as it is, no token added) into the pictures
    // folder under the address's cleaned file name, numbered " (1)", " (2)", ... where that name
    // is taken: an existing file is never replaced. Gives the saved path. Throws DownloadError
    // ("无法获取保存路径" without a pictures folder).
    QCoro::Task<QString> savePicture(QUrl url);
    // Downloads the address as it is (no token added) into the private folder under the cleaned
    // name; gives the saved path. Throws DownloadError with a text that never holds the token.
    QCoro::Task<QString> downloadAddress(QUrl url, QString name, Progress onProgress = {});

    // Copies the file into the folder under the name, or the first free numbered form of it
    // ("report (1).pdf"): nothing there is replaced, and a symbolic link of that name is never
    // followed. Empty when it could not be written.
    static QString copyToFreeName(const QString& source, const QString& folder, const QString& name);

private:
    QCoro::Task<QString> download(QUrl url, QString target, Progress onProgress);
    QString ensureFolder() const;

    ApiService& api_;
    QString folder_;
    std::optional<QString> picturesFolder_ = defaultPicturesFolder();
};
