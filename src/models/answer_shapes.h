#pragma once
// The shapes the backend's answers carry their records in: lists of objects (bare or under a
// key), counts, names. The records themselves stay plain Json objects that the pages read.
// Every reader throws Json::exception when the answer has another shape, which the client
// turns into its "网络错误: " failure; a missing or null key gives the empty value.

#include "models/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace answer {

// Throws the Json type error that marks an answer of an unexpected shape.
[[noreturn]] void unexpected(const std::string& what, const Json& at);

const Json& requireObject(const Json& j, const char* what);

// j itself as a list of objects; null gives an empty list.
Json objectList(const Json& j);
// The list of objects under key; absent or null gives an empty list.
Json objectList(const Json& obj, const char* key);
// The same, moved out of an answer that is not needed afterwards: a long list is not copied.
Json objectList(Json&& obj, const char* key);
// A bare list of objects, or an object holding one under key (null there: empty list);
// nullopt for any other shape.
std::optional<Json> bareOrWrappedList(const Json& j, const char* key);

// The list of texts under key; absent or null gives an empty list.
QStringList textList(const Json& obj, const char* key);
// The integer under key; absent or null gives 0.
qint64 count(const Json& obj, const char* key);
// The object under key; absent or null gives an empty object.
Json objectOrEmpty(const Json& obj, const char* key);
// Each item's name mapped to its count; a later item with the same name wins.
// The list itself must be there.
QMap<QString, qint64> namedCounts(const Json& obj, const char* listKey, const char* nameKey, const char* countKey);

}  // namespace answer
