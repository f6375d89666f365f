#pragma once
// Hands one reminder to the device's reminders list: access, a list, the save. Answers whether
// it was saved and never throws; every step is written to the console.

#include "device_reminders/reminders_platform.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <memory>

class ReminderService : public QObject {
    Q_OBJECT
public:
    explicit ReminderService(QObject* parent = nullptr);
    ~ReminderService() override;

    // Made on first use, over the method channel.
    Reminders& reminders();

    // The repeat type is only reported: the saved reminder does not repeat.
    QCoro::Task<bool> addSystemReminder(QDateTime dueDate, QString repeatType, QString title);

private:
    std::unique_ptr<Reminders> reminders_;
};
