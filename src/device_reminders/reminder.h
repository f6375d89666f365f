#pragma once
// The records of the device's reminders list: a list, and one reminder to save into it.

#include "models/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct RemList {
    QString title;
    QString id;

    // Both keys must be texts; anything else throws.
    static RemList fromJson(const Json& object);
    QString toString() const;
};

struct Reminder {
    RemList list;
    std::optional<QString> id;  // the device's id, set once saved
    QString title;
    QDateTime dueDate;
    int priority = 0;
    bool isCompleted = false;
    std::optional<QString> notes;

    // list (its id), id, title, dueDate (calendar parts), priority, isCompleted, notes.
    Json toJson() const;
    QString toString() const;
};

// "2024-03-02 08:05:00.000", as the console shows due dates.
QString reminderDateText(const QDateTime& t);
