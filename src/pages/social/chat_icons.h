#pragma once
// The one-to-one chat's own line icons.

#include "models/file_kind.h"

#include <QColor>
#include <QIcon>

namespace chat_icons {
QIcon photos(const QColor& color);
QIcon paperclip(const QColor& color);
QIcon copy(const QColor& color);
QIcon text(const QColor& color);
QIcon flag(const QColor& color);
QIcon block(const QColor& color);
QIcon close(const QColor& color);
QIcon alarmAdd(const QColor& color);
QIcon send(const QColor& color);
QIcon microphone(const QColor& color, bool filled);
QIcon download(const QColor& color);
QIcon brokenPicture(const QColor& color);
QIcon calendar(const QColor& color);
QIcon clock(const QColor& color);
// A page with the kind's short label (PDF, DOC, ...); a plain page for the generic kind.
QIcon file(FileKind kind, const QColor& color);
}  // namespace chat_icons
