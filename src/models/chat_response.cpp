/*
 * Parses the chat answer strictly. Typed members go through json::string, optString and optBool,
 * which throw on a wrong type, so one bad field rejects the whole answer. Nested plan and reminder
 * lists are read item by item through each type's fromJson. Only the reminder id and the two
 * exactlyTrue flags are read leniently.
 */
#include "models/chat_response.h"

namespace {

std::optional<bool> optBool(const Json& j, const char* key) {
    if (!json::has(j, key)) return std::nullopt;
    // A present value that is not a JSON boolean throws from get<bool>, so both "yes" and 1 fail.
    return j.at(key).get<bool>();
}

// Only the JSON boolean true counts; any other value is false, not an error.
bool exactlyTrue(const Json& j, const char* key) {
    return j.contains(key) && j.at(key).is_boolean() && j.at(key).get<bool>();
}

// A list of objects, or none when the key is absent or null.
template <typename T>
std::optional<QList<T>> optObjectList(const Json& j, const char* key) {
    if (!json::has(j, key)) return std::nullopt;
    const Json& list = j.at(key);
    if (!list.is_array()) throw Json::type_error::create(302, std::string(key) + " is not a list", &list);
    QList<T> items;
    // size() is unsigned, and the cast matches QList's signed size type.
    items.reserve(static_cast<qsizetype>(list.size()));
    // Each item's fromJson throws on a non-object, so a single bad item fails the whole list.
    for (const Json& item : list) items.append(T::fromJson(item));
    return items;
}

void requireObject(const Json& j, const char* what) {
    if (!j.is_object()) throw Json::type_error::create(302, std::string(what) + " is not an object", &j);
}

}  // namespace

DetectedPlan DetectedPlan::fromJson(const Json& j) {
    requireObject(j, "plan");
    return DetectedPlan{
        json::string(j, "title"),
        json::optString(j, "content"),
        json::optString(j, "priority"),
        json::optString(j, "due_date"),
    };
}

DetectedReminder DetectedReminder::fromJson(const Json& j) {
    requireObject(j, "reminder");
    DetectedReminder r;
    r.content = json::string(j, "content");
    r.remindTime = json::string(j, "remind_time");
    r.recurrence = json::optString(j, "recurrence");
    // Only the id is lenient: 5 and "5" both give 5, while 5.5 or "x" give none instead of
    // throwing.
    r.id = json::lenientId(j, "id");
    return r;
}

ChatResponse ChatResponse::fromJson(const Json& j) {
    requireObject(j, "answer");
    ChatResponse r;
    r.response = json::string(j, "response");
    r.detectedPlans = optObjectList<DetectedPlan>(j, "detected_plans");
    r.detectedReminders = optObjectList<DetectedReminder>(j, "detected_reminders");
    // Only the shape is checked here; nothing from this list is stored in the result.
    if (json::has(j, "completed_plans")) {
        // Not kept, but an answer whose list is not one of integers cannot be trusted.
        const Json& done = j.at("completed_plans");
        if (!done.is_array()) throw Json::type_error::create(302, "completed_plans is not a list", &done);
        for (const Json& id : done)
            if (!id.is_number_integer())
                throw Json::type_error::create(302, "completed_plans holds a non-integer", &id);
    }
    r.emptyList = optBool(j, "empty_list");
    r.subcategoryName = json::optString(j, "subcategory_name");
    r.addAction = optBool(j, "add_action");
    // These two flags default to false, so a text "true" or the number 1 leaves them off.
    r.needsVerification = exactlyTrue(j, "needs_verification");
    r.securityAction = json::optString(j, "security_action");
    r.resetAvailable = exactlyTrue(j, "reset_available");
    return r;
}

QString toString(QuickButtonState state) {
    switch (state) {
        case QuickButtonState::kHidden:
            return QStringLiteral("QuickButtonState.hidden");
        case QuickButtonState::kVisible:
            return QStringLiteral("QuickButtonState.visible");
        case QuickButtonState::kCollapsed:
            return QStringLiteral("QuickButtonState.collapsed");
    }
    // This is reached only for a value outside the enum's three names, and such a value gives an
    // empty string.
    return {};
}
