#pragma once
// The text of a settings file in the INI form QSettings writes: QSettings reads it back as the
// same values, and the bytes are those it would write itself for them. QSettings stays the
// reader; this only spares the write its per-character cost on the long cached texts.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace ini_text {

// Keys as QSettings lists them ("key" or "group/key"), values as QSettings reads them.
QByteArray encode(const QMap<QString, QVariant>& values);

}  // namespace ini_text
