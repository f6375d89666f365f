#pragma once
// What kind of file a name or a MIME type stands for, to pick its icon and label.

#include <QString>

#include <optional>

enum class FileKind { kGeneric, kImage, kVideo, kAudio, kPdf, kDocument, kTable, kSlides, kArchive, kText };

// By the lower-cased text after the last "." (the whole name without one).
// The short mark drawn on a file icon of that kind ("PDF", "W", ...); empty for any other file.
QString fileKindMark(FileKind kind);
FileKind fileKindByName(const QString& name);
// Tests on the MIME text as it is (no lower-casing), first match wins.
FileKind fileKindOf(const std::optional<QString>& mimeType);
