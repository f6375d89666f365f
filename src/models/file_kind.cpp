/*
 * Maps a file name's extension or a MIME type to a FileKind, and maps a kind to the short mark
 * drawn on its icon. Names use one static lookup table, built on first use. MIME types go through
 * an ordered series of prefix and substring tests, so the first test that matches decides the
 * kind.
 */
#include "models/file_kind.h"

#include <QHash>

FileKind fileKindByName(const QString& name) {
    // Without a dot, lastIndexOf gives -1, so mid(0) takes the whole name. "README" looks up
    // "readme", and "a.tar.gz" looks up "gz".
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    static const QHash<QString, FileKind> kinds{
        {QStringLiteral("pdf"), FileKind::kPdf},       {QStringLiteral("doc"), FileKind::kDocument},
        {QStringLiteral("docx"), FileKind::kDocument}, {QStringLiteral("xls"), FileKind::kTable},
        {QStringLiteral("xlsx"), FileKind::kTable},    {QStringLiteral("ppt"), FileKind::kSlides},
        {QStringLiteral("pptx"), FileKind::kSlides},   {QStringLiteral("txt"), FileKind::kText},
        {QStringLiteral("zip"), FileKind::kArchive},   {QStringLiteral("rar"), FileKind::kArchive},
        {QStringLiteral("7z"), FileKind::kArchive},    {QStringLiteral("mp3"), FileKind::kAudio},
        {QStringLiteral("wav"), FileKind::kAudio},     {QStringLiteral("mp4"), FileKind::kVideo},
        {QStringLiteral("avi"), FileKind::kVideo},     {QStringLiteral("mov"), FileKind::kVideo},
        {QStringLiteral("jpg"), FileKind::kImage},     {QStringLiteral("jpeg"), FileKind::kImage},
        {QStringLiteral("png"), FileKind::kImage},     {QStringLiteral("gif"), FileKind::kImage}};
    // Any extension not in the table is kGeneric, including the empty one left by a trailing dot.
    return kinds.value(extension, FileKind::kGeneric);
}

FileKind fileKindOf(const std::optional<QString>& mimeType) {
    // A missing or empty MIME type cannot match any test below, so it returns the generic kind at
    // once.
    if (!mimeType || mimeType->isEmpty()) return FileKind::kGeneric;
    const QString& m = *mimeType;
    auto has = [&m](const char* part) { return m.contains(QLatin1String(part)); };
    // The three media prefixes are tested before any substring, so a type starting with one of
    // them keeps that media kind.
    if (m.startsWith(QLatin1String("image/"))) return FileKind::kImage;
    if (m.startsWith(QLatin1String("video/"))) return FileKind::kVideo;
    if (m.startsWith(QLatin1String("audio/"))) return FileKind::kAudio;
    // The remaining tests look for a substring anywhere in the MIME text, not only in its subtype.
    if (has("pdf")) return FileKind::kPdf;
    if (has("word") || has("document")) return FileKind::kDocument;
    if (has("excel") || has("spreadsheet")) return FileKind::kTable;
    if (has("powerpoint") || has("presentation")) return FileKind::kSlides;
    if (has("zip") || has("rar") || has("compressed")) return FileKind::kArchive;
    // Only the substring "text/" counts here. Because it comes last, it never overrides an earlier
    // match.
    if (has("text/")) return FileKind::kText;
    return FileKind::kGeneric;
}

QString fileKindMark(FileKind kind) {
    switch (kind) {
        case FileKind::kImage:
            return QStringLiteral("IMG");
        case FileKind::kVideo:
            return QStringLiteral("▶");
        case FileKind::kAudio:
            return QStringLiteral("♪");
        case FileKind::kPdf:
            return QStringLiteral("PDF");
        case FileKind::kDocument:
            return QStringLiteral("W");
        case FileKind::kTable:
            return QStringLiteral("X");
        case FileKind::kSlides:
            return QStringLiteral("P");
        case FileKind::kArchive:
            return QStringLiteral("ZIP");
        case FileKind::kText:
            return QStringLiteral("TXT");
        // kGeneric has no mark. It breaks out to the empty string, as a value outside the enum
        // would.
        case FileKind::kGeneric:
            break;
    }
    return {};
}
