/*
 * Each call is forwarded to the installed platform. Without one, the method-channel platform is
 * used, so platform() never dereferences null after construction.
 */
#include "device_reminders/reminders_platform.h"

#include "device_reminders/method_channel_reminders.h"

// Each call holds its platform, so replacing the platform meanwhile cannot pull it away.

Reminders::Reminders(std::shared_ptr<RemindersPlatform> platform)
    : platform_(platform ? std::move(platform) : std::make_shared<MethodChannelReminders>()) {}

QCoro::Task<bool> Reminders::hasAccess() {
    // The copy is taken before the first suspension, so the whole call uses the platform that was
    // installed when it began.
    const auto platform = platform_;
    co_return co_await platform->hasAccess();
}

QCoro::Task<bool> Reminders::requestPermission() {
    const auto platform = platform_;
    co_return co_await platform->requestPermission();
}

QCoro::Task<std::optional<RemList>> Reminders::getDefaultList() {
    const auto platform = platform_;
    co_return co_await platform->getDefaultList();
}

QCoro::Task<QList<RemList>> Reminders::getAllLists() {
    const auto platform = platform_;
    co_return co_await platform->getAllLists();
}

QCoro::Task<Reminder> Reminders::saveReminder(Reminder reminder) {
    const auto platform = platform_;
    co_return co_await platform->saveReminder(std::move(reminder));
}
