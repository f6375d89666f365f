#pragma once
// The device's reminders list behind a replaceable platform interface, and the facade that
// forwards to whichever platform is installed.

#include "device_reminders/reminder.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class RemindersPlatform {
public:
    virtual ~RemindersPlatform() = default;
    virtual QCoro::Task<bool> hasAccess() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<std::optional<RemList>> getDefaultList() = 0;
    virtual QCoro::Task<QList<RemList>> getAllLists() = 0;
    // The same reminder with the id the device gave it.
    virtual QCoro::Task<Reminder> saveReminder(Reminder reminder) = 0;
};

class Reminders {
public:
    // Without a platform: the method channel "reminders".
    explicit Reminders(std::shared_ptr<RemindersPlatform> platform = {});

    RemindersPlatform& platform() const { return *platform_; }
    void setPlatform(std::shared_ptr<RemindersPlatform> platform) { platform_ = std::move(platform); }

    QCoro::Task<bool> hasAccess();
    QCoro::Task<bool> requestPermission();
    QCoro::Task<std::optional<RemList>> getDefaultList();
    QCoro::Task<QList<RemList>> getAllLists();
    QCoro::Task<Reminder> saveReminder(Reminder reminder);

private:
    std::shared_ptr<RemindersPlatform> platform_;
};
