#pragma once
// The file store's entries as the file manager and the picture viewer read them: categories,
// icons, size texts, the filter, and the addresses of pictures. FileEntry and FileStats stay the
// backend's Json objects; every reader here takes a missing or odd value without throwing.

#include "models/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

class ApiService;

namespace file_entries {

// The seven categories, in the order of the filter chips; the first is "全部".
const QStringList& categories();
QString category(const QString& mime);

enum class IconKind { kImage, kVideo, kAudio, kPdf, kDocument, kTable, kArchive, kFile };
IconKind iconKind(const QString& mime);

// A text member as it is; absent, null or of another type as the empty text.
QString text(const Json& entry, const char* key);
QString mimeType(const Json& entry);
bool isImage(const Json& entry);
// The entry's id, read leniently (a number or numeric text); nullopt when it has none.
std::optional<qint64> id(const Json& entry);
// "original_name", or the fallback when absent or not text.
QString name(const Json& entry, const QString& fallback);

// A size given as an integer, or as text holding one; anything else, and no value, is 0.
qint64 bytes(const Json& value);
qint64 bytes(const Json& entry, const char* key);
// A row's size: B, KB, MB, GB with one decimal.
QString formatFileSize(qint64 bytes);
// The storage card: KB and MB with one decimal, GB with two; no byte step.
QString formatStorageSize(qint64 bytes);
// The picture viewer's own: B, KB, MB with one decimal and no GB step.
QString formatViewerSize(qint64 bytes);

// The entries, in their order, of the category ("全部" passes all) whose name or description
// holds the search text (lower-cased, as typed, not trimmed).
Json filter(const Json& files, const QString& category, const QString& search);
bool passes(const Json& entry, const QString& category, const QString& lowerSearch);

// A server path or an "http" address made into the address a picture is loaded from: "http"
// addresses unchanged, others through the protected file address (which adds the token).
QString pictureAddress(const ApiService& api, const QString& path);

// The ids of the shown entries.
QSet<qint64> ids(const Json& files);

}  // namespace file_entries
