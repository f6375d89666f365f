/*
 * Converts device reminder records to and from JSON, and to console text. An absent optional text
 * becomes JSON null in toJson and the word "null" in toString.
 */
#include "device_reminders/reminder.h"

#include <stdexcept>

namespace {
QString orNull(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }
Json orNullJson(const std::optional<QString>& text) { return text ? Json(*text) : Json(nullptr); }
}  // namespace

RemList RemList::fromJson(const Json& object) {
    if (!object.is_object()) throw std::runtime_error("reminder list is not an object");
    // Throws when the key is missing or its value is not a string, naming that key. Braced
    // initialisation evaluates left to right, so title is checked before id.
    const auto text = [&](const char* key) {
        if (!object.contains(key) || !object.at(key).is_string())
            throw std::runtime_error(std::string("reminder list without a text ") + key);
        return object.at(key).get<QString>();
    };
    return RemList{text("title"), text("id")};
}

QString RemList::toString() const { return QStringLiteral("RemList(id: %1, title: %2)").arg(id, title); }

Json Reminder::toJson() const {
    Json j = Json::object();
    // Only the list's id goes out, not its title.
    j["list"] = list.id;
    j["id"] = orNullJson(id);
    j["title"] = title;
    const QDate d = dueDate.date();
    const QTime t = dueDate.time();
    // The due date is split into six numbers, and milliseconds are dropped. For example,
    // 2024-03-02 08:05:00 becomes year 2024, month 3, day 2, hour 8, minute 5, second 0.
    j["dueDate"] = Json{{"year", d.year()}, {"month", d.month()},   {"day", d.day()},
                        {"hour", t.hour()}, {"minute", t.minute()}, {"second", t.second()}};
    j["priority"] = priority;
    j["isCompleted"] = isCompleted;
    j["notes"] = orNullJson(notes);
    return j;
}

QString Reminder::toString() const {
    // Fields are tab-separated. An absent notes or id prints as "null".
    return QStringLiteral("List: ") + list.title + QStringLiteral("\tTitle: ") + title + QStringLiteral("\tdueDate: ") +
           reminderDateText(dueDate) + QStringLiteral("\tPriority: \n      ") + QString::number(priority) +
           QStringLiteral("\tisComplete: ") + (isCompleted ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("\tNotes: ") + orNull(notes) + QStringLiteral("\tID: ") + orNull(id);
}

QString reminderDateText(const QDateTime& t) {
    // An invalid date prints as "null" instead of an empty string.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QStringLiteral("null");
}
