/*
 * Reads the file store's Json entries leniently and turns them into what the file views show. It
 * guesses a category and an icon kind from the mime type with prefix and substring tests, formats
 * sizes in three styles, and builds the filtered list for a chip and a search text. filter
 * lower-cases the search once and passes it to passes for each entry, so passes must be given
 * lower-cased text.
 */
#include "pages/files/file_entries.h"

#include "services/api/api_service.h"

namespace file_entries {

namespace {

// True when any of the words occurs anywhere in the text, so "text" matches "text/plain" and any
// other mime that contains it.
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word))) return true;
    return false;
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

const QStringList& categories() {
    static const QStringList list = {QStringLiteral("全部"), QStringLiteral("文档"), QStringLiteral("图片"),
                                     QStringLiteral("视频"), QStringLiteral("音频"), QStringLiteral("压缩包"),
                                     QStringLiteral("其他")};
    return list;
}

// The tests run in order and the first hit wins: the media prefixes, then the document words, then
// the archive words. For example, "application/zip" misses the first four tests and lands in 压缩包,
// and a mime that nothing matches, or an empty one, is 其他.
QString category(const QString& mime) {
    if (mime.startsWith(QLatin1String("image/"))) return QStringLiteral("图片");
    if (mime.startsWith(QLatin1String("video/"))) return QStringLiteral("视频");
    if (mime.startsWith(QLatin1String("audio/"))) return QStringLiteral("音频");
    if (containsAny(mime, {"pdf", "document", "text", "sheet", "word", "excel"})) return QStringLiteral("文档");
    if (containsAny(mime, {"zip", "rar", "7z", "tar"})) return QStringLiteral("压缩包");
    return QStringLiteral("其他");
}

IconKind iconKind(const QString& mime) {
    if (mime.startsWith(QLatin1String("image/"))) return IconKind::kImage;
    if (mime.startsWith(QLatin1String("video/"))) return IconKind::kVideo;
    if (mime.startsWith(QLatin1String("audio/"))) return IconKind::kAudio;
    // pdf is tested before the document words, so "application/pdf" gets kPdf.
    if (mime.contains(QLatin1String("pdf"))) return IconKind::kPdf;
    if (containsAny(mime, {"word", "document"})) return IconKind::kDocument;
    if (containsAny(mime, {"excel", "sheet"})) return IconKind::kTable;
    if (containsAny(mime, {"zip", "rar"})) return IconKind::kArchive;
    return IconKind::kFile;
}

QString text(const Json& entry, const char* key) { return json::lenientString(entry, key, QString()); }

QString mimeType(const Json& entry) { return text(entry, "mime_type"); }

bool isImage(const Json& entry) { return mimeType(entry).startsWith(QLatin1String("image/")); }

std::optional<qint64> id(const Json& entry) { return json::lenientId(entry, "id"); }

QString name(const Json& entry, const QString& fallback) {
    return json::lenientString(entry, "original_name", fallback);
}

// Only integers and numeric text count: "2048" gives 2048, while 3.5, "12a", null or an object
// give 0.
qint64 bytes(const Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (!value.is_string()) return 0;
    bool ok = false;
    const qint64 n = json::text(value).toLongLong(&ok);
    return ok ? n : 0;
}

qint64 bytes(const Json& entry, const char* key) { return json::has(entry, key) ? bytes(entry.at(key)) : 0; }

QString formatFileSize(qint64 n) {
    // The thresholds are powers of 1024. For example, 1536 is not below 1024 but is below 1048576,
    // so it shows as "1.5 KB".
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576) return oneDecimal(double(n) / 1024) + QStringLiteral(" KB");
    if (n < 1073741824) return oneDecimal(double(n) / 1048576) + QStringLiteral(" MB");
    return oneDecimal(double(n) / 1073741824) + QStringLiteral(" GB");
}

QString formatStorageSize(qint64 n) {
    // There is no byte step, so 500 bytes shows as "0.5 KB".
    if (n < 1048576) return oneDecimal(double(n) / 1024) + QStringLiteral(" KB");
    if (n < 1073741824) return oneDecimal(double(n) / 1048576) + QStringLiteral(" MB");
    return QString::number(double(n) / 1073741824, 'f', 2) + QStringLiteral(" GB");
}

QString formatViewerSize(qint64 n) {
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576) return oneDecimal(double(n) / 1024) + QStringLiteral(" KB");
    // Anything from 1048576 up stays in MB, so 2 GB shows as "2048.0 MB".
    return oneDecimal(double(n) / 1048576) + QStringLiteral(" MB");
}

bool passes(const Json& entry, const QString& category, const QString& lowerSearch) {
    // The first category, 全部, skips the type test; any other category must equal the one guessed
    // from the mime type.
    if (category != categories().first() && file_entries::category(mimeType(entry)) != category) return false;
    if (lowerSearch.isEmpty()) return true;
    return text(entry, "original_name").toLower().contains(lowerSearch) ||
           text(entry, "description").toLower().contains(lowerSearch);
}

Json filter(const Json& files, const QString& category, const QString& search) {
    Json shown = Json::array();
    // Anything other than an array yields an empty array instead of an error.
    if (!files.is_array()) return shown;
    const QString lower = search.toLower();
    for (const Json& entry : files)
        if (passes(entry, category, lower)) shown.push_back(entry);
    return shown;
}

QString pictureAddress(const ApiService& api, const QString& path) {
    // Any path that begins with "http", https included, is taken as a full address.
    if (path.startsWith(QLatin1String("http"))) return path;
    return api.buildProtectedFileUrl(path);
}

QSet<qint64> ids(const Json& files) {
    QSet<qint64> out;
    for (const Json& entry : files)
        if (const std::optional<qint64> value = id(entry)) out.insert(*value);
    return out;
}

}  // namespace file_entries
