#pragma once
// The session's queue of reminder action sheets: one sheet on screen at a time, records waiting
// in arrival order, duplicates dropped (by the process-wide register and by what this queue
// showed in the last five minutes), and the answers: confirm, or snooze with a throttled
// re-sync of the local schedule. The sheet itself is opened by the presenter the shell sets.

#include "models/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiService;
class Clock;
class ClockTimer;
class ExpiringKeys;
class LocalReminderSchedulerService;
class ReminderPresentationRegister;

// What the four answers of an action sheet do; each is started, not awaited.
struct ReminderSheetHandlers {
    std::function<void()> complete;
    std::function<void()> dismiss;
    std::function<void()> snoozeOneHour;
    std::function<void()> snoozeTomorrow;
};

// Opens the action sheet of a record; resumes once it has closed and its handler has started.
using ReminderSheetPresenter = std::function<QCoro::Task<>(Json record, ReminderSheetHandlers handlers)>;
// Shows a short message to the user (a snack bar) for the given time.
using ReminderMessageSink = std::function<void(QString message, std::optional<std::chrono::milliseconds> duration)>;

class ReminderSheetQueue : public QObject {
    Q_OBJECT
public:
    // At most one start of the local re-sync in this time.
    static constexpr std::chrono::milliseconds kResyncThrottle{8000};
    static constexpr std::chrono::milliseconds kMissingIdMessageDuration{4000};

    ReminderSheetQueue(ReminderPresentationRegister& presented, ApiService& api,
                       LocalReminderSchedulerService& scheduler, Clock& clock, QObject* parent = nullptr);
    ~ReminderSheetQueue() override;

    void setPresenter(ReminderSheetPresenter presenter) { presenter_ = std::move(presenter); }
    void setMessageSink(ReminderMessageSink sink) { messages_ = std::move(sink); }

    // A record from the reminder stream: queued after the next frame.
    void acceptStreamRecord(const Json& record);
    // Queues a record unless it is a duplicate, and shows it when no sheet is up.
    void enqueue(const Json& record);
    // The records waiting behind the sheet on screen.
    const QList<Json>& queued() const { return queue_; }
    bool isShowingSheet() const { return showing_; }

    // The owner has gone: waiting records are dropped; nothing more is shown.
    void close();

    // The snooze answer of a sheet: acknowledgement, snooze, throttled re-sync, then a message.
    QCoro::Task<> handleReminderSnooze(Json id, QString snoozeType);

Q_SIGNALS:
    // A sheet of the queue has closed (its answer has been started).
    void sheetFinished();
    // A re-sync of the local schedule has ended (run or skipped).
    void resyncFinished();

private:
    void drain();
    void drainAfterNextFrame();
    QCoro::Task<> showReminderDialog(Json record);
    QCoro::Task<> syncLocalReminderSchedule();
    // A skipped re-sync runs once the throttle and a running one allow it.
    void rememberResync();
    void message(const QString& text, std::optional<std::chrono::milliseconds> duration = std::nullopt);

    ReminderPresentationRegister& presented_;
    ApiService& api_;
    LocalReminderSchedulerService& scheduler_;
    Clock& clock_;
    ReminderSheetPresenter presenter_;
    ReminderMessageSink messages_;
    QList<Json> queue_;
    bool showing_ = false;
    bool closed_ = false;
    ExpiringKeys* shownIds_ = nullptr;
    ExpiringKeys* shownContents_ = nullptr;
    bool resyncBusy_ = false;
    bool resyncWanted_ = false;
    std::optional<qint64> lastResyncStartMs_;
    std::unique_ptr<ClockTimer> resyncTimer_;
};
