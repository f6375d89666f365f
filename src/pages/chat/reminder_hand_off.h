#pragma once
// Puts reminders the assistant detected on this device: into the device's reminders list in
// mode "system", else into the local notification schedule, one after the other, and reports
// the counts in snack bars.

#include "models/chat_response.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class KeyValueStore;
class LocalReminderSchedulerService;
class ReminderService;

// An ISO-8601 date-time ("T" or a blank between date and time, optional seconds, fraction and
// zone), in local time; nullopt for anything else.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

struct ReminderHandOff {
    KeyValueStore& settings;
    ReminderService& deviceReminders;
    LocalReminderSchedulerService& scheduler;
    std::function<void(const QString&)> showSnackBar;
};

// Never throws for one reminder's failure: it counts as failed and the others go on.
QCoro::Task<> syncRemindersToSystem(ReminderHandOff handOff, QList<DetectedReminder> reminders);
