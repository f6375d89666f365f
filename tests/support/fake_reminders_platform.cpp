/*
 * Each platform call first goes through called(), which logs its name and throws when it matches
 * failingMethod. It then answers from the fields the test set.
 */
#include "support/fake_reminders_platform.h"

#include <stdexcept>

void FakeRemindersPlatform::called(const QString& method) {
    calls << method;
    if (method == failingMethod) throw std::runtime_error(("platform refused " + method).toStdString());
}

QCoro::Task<bool> FakeRemindersPlatform::hasAccess() {
    called(QStringLiteral("hasAccess"));
    co_return access;
}

QCoro::Task<bool> FakeRemindersPlatform::requestPermission() {
    called(QStringLiteral("requestPermission"));
    // The grant is stored in access, so a later hasAccess() reports it.
    access = grantOnRequest;
    co_return grantOnRequest;
}

QCoro::Task<std::optional<RemList>> FakeRemindersPlatform::getDefaultList() {
    called(QStringLiteral("getDefaultList"));
    co_return defaultList;
}

QCoro::Task<QList<RemList>> FakeRemindersPlatform::getAllLists() {
    called(QStringLiteral("getAllLists"));
    co_return lists;
}

QCoro::Task<Reminder> FakeRemindersPlatform::saveReminder(Reminder reminder) {
    called(QStringLiteral("saveReminder"));
    // Ids follow the count saved: the first save gets device-1, the second device-2.
    reminder.id = QStringLiteral("device-%1").arg(saved.size() + 1);
    saved.append(reminder);
    co_return reminder;
}
