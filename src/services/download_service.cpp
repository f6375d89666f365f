/*
 * Fetches files over HTTP into a private folder and, for pictures, on into the user's pictures
 * folder. Each public entry point cleans the given name, makes sure the private folder exists, and
 * passes an address and target path to download. download streams the reply into a QSaveFile and
 * commits it only after a reply with status 200. savePicture stages its fetch in the private
 * folder, adds a suffix sniffed from the content when the name has none, copies the file to a free
 * name with copyToFreeName, and then removes the stage.
 */
#include "services/download_service.h"

#include "async/owned_wait.h"
#include "platform/private_files.h"
#include "services/api/api_service.h"
#include "services/backend_network.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

namespace {

constexpr int kMaxNameBytes = 255;
// Longer "extensions" are parts of the name, not a type worth keeping.
constexpr int kMaxExtensionBytes = 32;

// Characters dropped from names: control and format characters (zero-width and direction marks,
// for instance) and the Unicode line and paragraph separators.
bool isUnwanted(QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// The longest start of text that fits in the given number of UTF-8 bytes, cut between characters.
QString fitBytes(const QString& text, int bytes) {
    QString out;
    // A surrogate pair is taken as one step so it is never split; a high surrogate at the very end
    // is taken alone. Example with 5 bytes: "ab中文" keeps "ab中" (2 + 3 bytes), since adding "文"
    // would make 8.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype step = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString piece = text.mid(i, step);
        if ((out + piece).toUtf8().size() > bytes) break;
        out += piece;
        i += step;
    }
    return out;
}

}  // namespace

DownloadService::DownloadService(ApiService& api, QString folder, QObject* parent)
    : QObject(parent), api_(api), folder_(std::move(folder)) {}

QString DownloadService::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/downloads");
}

std::optional<QString> DownloadService::defaultPicturesFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

QString DownloadService::cleanFileName(const QString& name, const QString& fallbackId) {
    // Cuts after whichever separator comes last; with neither, both searches give -1 and the whole
    // name is kept. Example: "a/b\c.txt" gives "c.txt".
    QString base = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    base.removeIf(isUnwanted);
    base = base.trimmed();
    // Trimming and removal can leave nothing, and "." or ".." would name a folder, so these fall
    // back to a name built from the id.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("file_") + fallbackId;
    if (base.toUtf8().size() <= kMaxNameBytes) return base;
    // A dot at position 0 (".profile") is not an extension. Example: a 300-byte stem with ".pdf"
    // keeps the extension and cuts the stem to 251 bytes, 255 in all; an extension over 32 bytes
    // is dropped and the whole name is cut instead.
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    QString extension = dot > 0 ? base.mid(dot) : QString();
    if (extension.toUtf8().size() > kMaxExtensionBytes) extension.clear();
    const QString stem = extension.isEmpty() ? base : base.left(dot);
    return fitBytes(stem, kMaxNameBytes - int(extension.toUtf8().size())) + extension;
}

QString DownloadService::ensureFolder() const {
    // Restricted every time: an older or hand-made folder may be wider.
    if (!private_files::makeFolder(folder_)) throw DownloadError(QStringLiteral("无法创建下载文件夹"));
    return folder_;
}

QCoro::Task<QString> DownloadService::downloadStoredFile(qint64 fileId, QString name, Progress onProgress) {
    // Checked before the folder or the file is touched, so a missing login leaves nothing on disk.
    if (!api_.token()) throw DownloadError(QStringLiteral("未登录"));
    const QString id = QString::number(fileId);
    const QString target = QDir(ensureFolder()).filePath(cleanFileName(name, id));
    const QUrl url(api_.fileDownloadUrl(id));
    co_return co_await download(url, target, std::move(onProgress));
}

QCoro::Task<QString> DownloadService::downloadAddress(QUrl url, QString name, Progress onProgress) {
    const QString target = QDir(ensureFolder()).filePath(cleanFileName(name, QStringLiteral("download")));
    co_return co_await download(url, target, std::move(onProgress));
}

QCoro::Task<QString> DownloadService::download(QUrl url, QString target, Progress onProgress) {
    // Qt names the address in its errors, and the address carries the token.
    auto clean = [this, url](QString text) {
        // Both the decoded and the fully encoded forms are replaced by the address without its
        // query, and any copy of the token still left is masked.
        text.replace(url.toString(), url.toString(QUrl::RemoveQuery));
        text.replace(url.toString(QUrl::FullyEncoded), url.toString(QUrl::RemoveQuery));
        if (const auto& token = api_.token(); token && !token->isEmpty()) text.replace(*token, QStringLiteral("***"));
        return text;
    };

    // QSaveFile writes to a temporary file: the target appears only on commit, and cancelWriting
    // discards the temporary. The readyRead handler holds its own share of the file.
    auto file = std::make_shared<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly)) throw DownloadError(QStringLiteral("无法写入文件: ") + file->errorString());
    file->setPermissions(private_files::kFile);

    QNetworkReply* reply = api_.http().get(QNetworkRequest(url));
    const ReplyRelease release(reply);
    // Set by the handler on the first short write; later chunks are read and dropped, and the
    // abort makes the reply finish, so the checks below see the write failure.
    auto writeFailed = std::make_shared<bool>(false);
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, file, writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (!*writeFailed && file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
        }
    });
    if (onProgress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [onProgress](qint64 received, qint64 total) { onProgress(received, total); });

    // Ends with the service too (OwnerGone): the unfinished file is then dropped, never committed.
    if (!reply->isFinished()) co_await untilSignal(reply, &QNetworkReply::finished, this);
    // Checked before the network error, because the abort above also leaves one; the failed write
    // is the real cause.
    if (*writeFailed) {
        file->cancelWriting();
        throw DownloadError(QStringLiteral("无法写入文件: ") + file->errorString());
    }
    if (reply->error() != QNetworkReply::NoError) {
        file->cancelWriting();
        throw DownloadError(clean(reply->errorString()));
    }
    // Only exactly 200 is accepted; any other code, including a missing status read as 0, drops
    // the file.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        file->cancelWriting();
        throw DownloadError(QStringLiteral("服务器返回状态码 %1").arg(status));
    }
    // Data not yet handed out by readyRead is written before the commit moves the temporary into
    // place; a commit also fails when an earlier write did.
    const QByteArray rest = reply->readAll();
    if (file->write(rest) != rest.size() || !file->commit())
        throw DownloadError(QStringLiteral("无法写入文件: ") + file->errorString());
    private_files::restrict(target);
    co_return target;
}

QCoro::Task<QString> DownloadService::savePicture(QUrl url) {
    if (!picturesFolder_ || picturesFolder_->isEmpty()) throw DownloadError(QStringLiteral("无法获取保存路径"));
    const QString folder = *picturesFolder_;
    // The user's own folder is left as it is; one we make is ours alone.
    if (!QFileInfo(folder).isDir() && !private_files::makeFolder(folder))
        throw DownloadError(QStringLiteral("无法获取保存路径"));
    // Fetched into the private folder first: the name's type comes from the bytes, and a failed
    // transfer leaves nothing in the pictures folder.
    const QString staged =
        QDir(ensureFolder())
            .filePath(QStringLiteral(".picture-%1").arg(QRandomGenerator::system()->generate64(), 0, 16));
    co_await download(url, staged, {});
    // The name is the address's decoded last path segment; an address without one gives
    // "file_picture".
    QString name = cleanFileName(url.fileName(QUrl::FullyDecoded), QStringLiteral("picture"));
    if (QFileInfo(name).suffix().isEmpty()) {
        // The type is sniffed from the staged bytes, not from the name. The longer name is cleaned
        // again so the added suffix still fits in 255 bytes. Example: "photo" read as PNG becomes
        // "photo.png".
        const QString suffix = QMimeDatabase().mimeTypeForFile(staged, QMimeDatabase::MatchContent).preferredSuffix();
        if (!suffix.isEmpty()) name = cleanFileName(name + QLatin1Char('.') + suffix, QStringLiteral("picture"));
    }
    const QString saved = copyToFreeName(staged, folder, name);
    QFile::remove(staged);
    if (saved.isEmpty()) throw DownloadError(QStringLiteral("无法写入文件: ") + QDir(folder).filePath(name));
    private_files::restrict(saved);
    co_return saved;
}

QString DownloadService::copyToFreeName(const QString& source, const QString& folder, const QString& name) {
    // Numbers go between stem and extension: "report.pdf" tries "report.pdf", then "report
    // (1).pdf", "report (2).pdf", and so on up to "report (999).pdf". The stem is cut so that each
    // candidate stays within 255 bytes.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QDir dir(folder);
    for (int n = 0; n < 1000; ++n) {
        const QString number = n == 0 ? QString() : QStringLiteral(" (%1)").arg(n);
        const QString candidate =
            fitBytes(stem, kMaxNameBytes - int((number + extension).toUtf8().size())) + number + extension;
        const QString path = dir.filePath(candidate);
        // A link of that name counts as taken, also when it points nowhere.
        const auto taken = [&path] { return QFileInfo(path).isSymLink() || QFileInfo::exists(path); };
        if (taken()) continue;
        // QFile::copy never replaces a file: one that appeared meanwhile sends us to the next name.
        if (QFile::copy(source, path)) return path;
        // A failed copy while the name is still free is a real write failure, so the search stops
        // with an empty result instead of trying other numbers.
        if (!taken()) return {};
    }
    return {};
}
