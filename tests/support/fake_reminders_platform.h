#pragma once
// The device's reminders list in memory: access, lists and saved reminders as a test sets them,
// a record of the calls, and on demand one method that fails.

#include "device_reminders/reminders_platform.h"

#include <QStringList>

class FakeRemindersPlatform : public RemindersPlatform {
public:
    bool access = true;
    bool grantOnRequest = true;
    std::optional<RemList> defaultList = RemList{QStringLiteral("提醒事项"), QStringLiteral("L1")};
    QList<RemList> lists;
    // A method named here throws instead of answering.
    QString failingMethod;

    QStringList calls;
    QList<Reminder> saved;

    QCoro::Task<bool> hasAccess() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<std::optional<RemList>> getDefaultList() override;
    QCoro::Task<QList<RemList>> getAllLists() override;
    QCoro::Task<Reminder> saveReminder(Reminder reminder) override;

private:
    void called(const QString& method);
};
