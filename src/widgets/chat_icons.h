#pragma once
// Line icons of the chats, the file store and the guide; the kit's basic ones are in widgets/icons.h.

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
QIcon download(const QColor& color);
}  // namespace chat_icons
