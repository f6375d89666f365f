#pragma once
// The reminders list over the platform channel "reminders".

#include "device_reminders/reminders_platform.h"
#include "platform/method_channel.h"

#include <memory>

class MethodChannelReminders : public RemindersPlatform {
public:
    // Without a channel: the desktop's channel "reminders", which has no native side.
    explicit MethodChannelReminders(std::shared_ptr<MethodChannel> channel = {});

    const MethodChannel& channel() const { return *channel_; }

    QCoro::Task<bool> hasAccess() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<std::optional<RemList>> getDefaultList() override;
    QCoro::Task<QList<RemList>> getAllLists() override;
    QCoro::Task<Reminder> saveReminder(Reminder reminder) override;

private:
    QCoro::Task<bool> askBool(QString method);

    std::shared_ptr<MethodChannel> channel_;
};
