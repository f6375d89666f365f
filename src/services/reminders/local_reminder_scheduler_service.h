#pragma once
// Keeps the scheduled local notifications in step with the user's reminders, so that they fire
// while the application is in the background. The schedule itself is computed by the pure
// functions of reminder_schedule.h; this service reads and writes the stored state around them
// and makes the notification calls, one run at a time.

#include "models/json.h"
#include "platform/key_value_store.h"
#include "services/reminders/reminder_schedule.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class NotificationGateway;

using DetectedReminderInput = reminder_schedule::DetectedReminderInput;

class LocalReminderSchedulerService : public QObject {
    Q_OBJECT
public:
    // Fetches the user's reminder list from the backend (a JSON array of reminder objects).
    using ReminderListSource = std::function<QCoro::Task<Json>()>;

    LocalReminderSchedulerService(NotificationGateway& notifications, ReminderListSource fetchReminders,
                                  KeyValueStore& store, Clock& clock, QTimeZone zone, QObject* parent = nullptr);
    ~LocalReminderSchedulerService() override;

    QCoro::Task<> syncFromServer();
    QCoro::Task<> syncPersistedReminders(Json list);
    QCoro::Task<> scheduleDetectedReminders(QList<DetectedReminderInput> list);
    QCoro::Task<> restoreForBackground();
    QCoro::Task<> suspendForForeground();
    // Cancels every tracked notification and forgets both the schedule and the cached list, so
    // nothing of this user fires for, or is rescheduled by, the next one.
    QCoro::Task<> clearForSignOut();
    // A scheduled notification of ours is kept for that reminder.
    bool tracksReminder(qint64 reminderId);
    // One of those falls due within a minute of now, before or after: it raises the reminder
    // itself, or just did. One for another time (the reminder moved since) does not count.
    bool hasNotificationDueNow(qint64 reminderId);

private:
    // Runs of the service wait here for each other, in call order.
    class RunQueue {
    public:
        explicit RunQueue(QObject* context) : context_(context) {}
        // Runs still waiting end with the service (OwnerGone).
        ~RunQueue();
        struct Turn {
            RunQueue* queue;
            std::shared_ptr<bool> gone = std::make_shared<bool>(false);
            bool await_ready() const noexcept;
            void await_suspend(std::coroutine_handle<> waiter);
            void await_resume() const;
        };
        Turn next() { return Turn{this}; }
        void release();
        // The service, while it lives: a run unwinding after it went touches nothing of it.
        const QPointer<QObject>& context() const { return context_; }

    private:
        struct Waiter {
            std::coroutine_handle<> handle;
            std::shared_ptr<bool> gone;
        };
        QPointer<QObject> context_;
        bool busy_ = false;
        std::deque<Waiter> waiting_;
    };
    class RunGuard;

    // The settings a run changes, written together at its end (or when it fails).
    using Writes = QList<KeyValueStore::Write>;

    QCoro::Task<> fetchAndApply();
    // cache: the list is also kept as the cached list, for when the server cannot be reached.
    QCoro::Task<> applyList(Json list, bool cache);
    QCoro::Task<Writes> cacheWrites(std::optional<QFuture<QString>> text);
    QCoro::Task<> applyPlan(reminder_schedule::ApplyPlan plan, QList<qint64> untracked,
                            reminder_schedule::TrackedMap tracked, QString label, int serverCount, Writes writes);
    QCoro::Task<> cancelAllTracked(reminder_schedule::TrackedMap tracked, Writes writes);
    reminder_schedule::TrackedMap loadTracked();
    Json loadCached();
    bool appMode() const;
    QDateTime now() const;

    NotificationGateway& notifications_;
    ReminderListSource fetchReminders_;
    KeyValueStore& store_;
    Clock& clock_;
    QTimeZone zone_;
    RunQueue queue_;
};
