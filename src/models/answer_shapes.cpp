/*
 * Reads the shapes of backend answers. Each reader first requires an object, and it looks keys up
 * with json::has, so an absent or null key falls through to the empty value. Any other shape
 * throws through unexpected. objectsUnder is the shared check for keyed lists of objects, and both
 * keyed objectList overloads use it, so namedCounts and bareOrWrappedList get the same checks.
 */
#include "models/answer_shapes.h"

namespace answer {

// The offending value is passed as the error's context, so the failure points at the part of the
// answer that had the wrong shape.
void unexpected(const std::string& what, const Json& at) { throw Json::type_error::create(302, what, &at); }

const Json& requireObject(const Json& j, const char* what) {
    if (!j.is_object()) unexpected(std::string(what) + " is not an object", j);
    return j;
}

namespace {
void requireObjects(const Json& list) {
    for (const Json& item : list)
        if (!item.is_object()) unexpected("a list item is not an object", item);
}

// The list under key, checked to hold objects only; null when the key is absent or null.
const Json* objectsUnder(const Json& obj, const char* key) {
    requireObject(obj, "the answer");
    // json::has is false for both a missing key and an explicit null, so both read as "no list"
    // rather than as a shape error.
    if (!json::has(obj, key)) return nullptr;
    const Json& list = obj.at(key);
    if (!list.is_array()) unexpected(std::string(key) + " is not a list", list);
    requireObjects(list);
    return &list;
}
}  // namespace

Json objectList(const Json& j) {
    // A whole answer of null reads as an empty list, like an absent key in the keyed overloads.
    if (j.is_null()) return Json::array();
    if (!j.is_array()) unexpected("the answer is not a list", j);
    requireObjects(j);
    return j;
}

Json objectList(const Json& obj, const char* key) {
    const Json* list = objectsUnder(obj, key);
    return list ? *list : Json::array();
}

Json objectList(Json&& obj, const char* key) {
    // objectsUnder has checked the list, so obj[key] only finds the existing member and never
    // inserts a new one.
    if (!objectsUnder(obj, key)) return Json::array();
    return std::move(obj[key]);
}

std::optional<Json> bareOrWrappedList(const Json& j, const char* key) {
    if (j.is_array()) return objectList(j);
    // An object that lacks key, and any scalar, reaches nullopt. An object whose key holds null
    // reaches objectList and gives an empty list.
    if (j.is_object() && j.contains(key)) return objectList(j, key);
    return std::nullopt;
}

QStringList textList(const Json& obj, const char* key) {
    requireObject(obj, "the answer");
    QStringList texts;
    if (!json::has(obj, key)) return texts;
    const Json& list = obj.at(key);
    if (!list.is_array()) unexpected(std::string(key) + " is not a list", list);
    // Each item must be a string, because get<QString> throws otherwise. For example, ["a", 1]
    // fails at 1.
    for (const Json& item : list) texts.append(item.get<QString>());
    return texts;
}

qint64 count(const Json& obj, const char* key) {
    requireObject(obj, "the answer");
    if (!json::has(obj, key)) return 0;
    const Json& value = obj.at(key);
    if (!value.is_number_integer()) unexpected(std::string(key) + " is not an integer", value);
    return value.get<qint64>();
}

Json objectOrEmpty(const Json& obj, const char* key) {
    requireObject(obj, "the answer");
    if (!json::has(obj, key)) return Json::object();
    return requireObject(obj.at(key), key);
}

QMap<QString, qint64> namedCounts(const Json& obj, const char* listKey, const char* nameKey, const char* countKey) {
    requireObject(obj, "the answer");
    // Unlike the other readers, an absent or null list is an error here, not an empty map.
    if (!json::has(obj, listKey)) unexpected(std::string(listKey) + " is missing", obj);
    QMap<QString, qint64> counts;
    for (const Json& item : objectList(obj, listKey)) {
        // A missing count is read as null, so it fails the integer check below with the same
        // message as a count of the wrong type.
        const Json& n = item.contains(countKey) ? item.at(countKey) : Json();
        if (!n.is_number_integer()) unexpected(std::string(countKey) + " is not an integer", n);
        // insert replaces an earlier entry with the same name, so [{name:a,n:1},{name:a,n:2}] maps
        // a to 2. A missing or non-string name throws from at or get.
        counts.insert(item.at(nameKey).get<QString>(), n.get<qint64>());
    }
    return counts;
}

}  // namespace answer
