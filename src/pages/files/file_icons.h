#pragma once
// The file pages' own line icons; the shared ones are in widgets/icons.h.

#include "pages/files/file_entries.h"

#include <QColor>
#include <QIcon>

namespace file_icons {
// The icon of a file's kind (a picture, a video file, a PDF, a table, a zipped folder, ...).
QIcon forKind(file_entries::IconKind kind, const QColor& color);
QIcon checklist(const QColor& color);
QIcon selectAll(const QColor& color);
QIcon upload(const QColor& color);
QIcon chart(const QColor& color);
QIcon storage(const QColor& color);
QIcon share(const QColor& color);
QIcon search(const QColor& color);
QIcon openFolder(const QColor& color);
QIcon videoCamera(const QColor& color);
QIcon playCircle(const QColor& color);
QIcon cancel(const QColor& color);
}  // namespace file_icons
