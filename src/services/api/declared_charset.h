#pragma once
// Answers read in the charset their content type declares.

#include <QByteArray>
#include <QString>

// The body decoded by the charset its content type declares: UTF-8 for "application/json"
// without one, Latin-1 for any other type without one. An unknown charset counts as UTF-8.
QString decodeByDeclaredCharset(const QByteArray& body, const QByteArray& contentType);
