/*
 * Shows reminder records one sheet at a time. Stream records are deferred one event-loop turn and
 * then passed to enqueue, which drops duplicates using the shared presentation register, the id
 * and content sets of recently shown records, and the records already waiting. drain hands the
 * head of the queue to showReminderDialog, and the showing_ flag blocks any second sheet until the
 * current one ends. Snooze answers call the API and then the re-sync, which starts at most once
 * per kResyncThrottle window; a skipped request is replayed later through rememberResync.
 */
#include "services/reminders/reminder_sheet_queue.h"

#include "async/async.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/reminders/reminder_presentation.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

using namespace reminder_presentation;

// Both expiring sets use the same clock and memory span. The re-sync timer only starts a fresh
// sync attempt, and that attempt applies the busy and throttle checks again.
ReminderSheetQueue::ReminderSheetQueue(ReminderPresentationRegister& presented, ApiService& api,
                                       LocalReminderSchedulerService& scheduler, Clock& clock, QObject* parent)
    : QObject(parent), presented_(presented), api_(api), scheduler_(scheduler), clock_(clock),
      shownIds_(new ExpiringKeys(clock, kPresentationMemory, this)),
      shownContents_(new ExpiringKeys(clock, kPresentationMemory, this)), resyncTimer_(clock.createTimer(this)) {
    // The sync task is started but not awaited; its failures are logged inside
    // syncLocalReminderSchedule.
    connect(resyncTimer_.get(), &ClockTimer::timeout, this, [this] { fireAndForget(syncLocalReminderSchedule()); });
}

ReminderSheetQueue::~ReminderSheetQueue() = default;

// A sheet already on screen is left to finish. From here on, drain, the deferred enqueue and
// message all return early because of closed_.
void ReminderSheetQueue::close() {
    closed_ = true;
    queue_.clear();
}

void ReminderSheetQueue::message(const QString& text, std::optional<std::chrono::milliseconds> duration) {
    if (!closed_ && messages_) messages_(text, duration);
}

// The zero-delay timer pushes enqueue to a later event-loop turn. closed_ is checked again there
// because close may run in between.
void ReminderSheetQueue::acceptStreamRecord(const Json& record) {
    if (closed_) return;
    print(QStringLiteral("📢 [MainPage] 收到WebSocket提醒事件，准备弹窗: ") + textOf(record, "content"));
    QTimer::singleShot(0, this, [this, record] {
        if (!closed_) enqueue(record);
    });
}

// A non-object record becomes an empty object, so every field lookup below reads its default. If
// the register refuses the record, it is dropped before any of this queue's own duplicate checks.
void ReminderSheetQueue::enqueue(const Json& record) {
    const Json copy = record.is_object() ? record : Json::object();
    const QString content = textOf(copy, "content");
    if (!presented_.registerPresentation(copy)) {
        logger().warn(QStringLiteral("跳过跨入口重复弹窗: id=") + textOf(copy, "id") + QStringLiteral(", content=") +
                      content);
        return;
    }
    // A record with a numeric id is matched by id against the shown set and the waiting records. A
    // record without one is matched by content. A record with neither an id nor content is never
    // deduplicated here. For example, two records reading "drink water" with no id: the second is
    // dropped while the first waits or is remembered.
    const std::optional<qint64> id = recordId(copy);
    if (id) {
        const bool waiting =
            std::any_of(queue_.cbegin(), queue_.cend(), [&](const Json& queued) { return recordId(queued) == id; });
        if (shownIds_->contains(QString::number(*id)) || waiting) {
            logger().warn(QStringLiteral("跳过重复入队弹窗: id=") + QString::number(*id));
            return;
        }
    } else if (!content.isEmpty()) {
        const bool waiting = std::any_of(queue_.cbegin(), queue_.cend(),
                                         [&](const Json& queued) { return textOf(queued, "content") == content; });
        if (shownContents_->contains(content) || waiting) {
            logger().warn(QStringLiteral("跳过重复入队弹窗: content=") + content);
            return;
        }
    }
    queue_.append(copy);
    drain();
}

void ReminderSheetQueue::drain() {
    // showing_ is set before the coroutine starts, so any drain call made while a sheet is up
    // returns at once.
    if (closed_ || showing_ || queue_.isEmpty()) return;
    showing_ = true;
    fireAndForget(showReminderDialog(queue_.takeFirst()));
}

void ReminderSheetQueue::drainAfterNextFrame() {
    // The next sheet starts on a later event-loop turn, after the current call stack has unwound.
    QTimer::singleShot(0, this, [this] { drain(); });
}

// The id is checked again when the sheet is about to show. On a hit, the sheet is skipped,
// showing_ is cleared and the queue moves on. The placeholder text replaces empty content both for
// display and for the content memory.
QCoro::Task<> ReminderSheetQueue::showReminderDialog(Json record) {
    QPointer self(this);
    QString content = textOf(record, "content");
    if (content.isEmpty()) content = QStringLiteral("您有一个新提醒");
    const int type = reminderType(record);
    const std::optional<qint64> id = recordId(record);
    const QString idText = textOf(record, "id");
    if (id) {
        if (shownIds_->contains(QString::number(*id))) {
            logger().warn(QStringLiteral("跳过重复弹窗: id=") + idText);
            showing_ = false;
            drainAfterNextFrame();
            co_return;
        }
        shownIds_->insert(QString::number(*id));
    } else if (!json::has(record, "id")) {
        shownContents_->insert(content);
    }
    logger().info(kLogTag, QStringLiteral("显示提醒弹窗: id=") + idText + QStringLiteral(", content=") + content);

    ApiService& api = api_;
    // Both complete and dismiss run this confirm. It does nothing when the id did not parse.
    const auto confirm = [&api, type, id] {
        if (id) fireAndForget(confirmReminderByType(api, type, *id));
    };
    const Json rawId = record.value("id", Json());
    // The snooze captures a QPointer, so an answer given after the queue is destroyed is dropped.
    // It passes the raw id so handleReminderSnooze can report a missing one.
    const auto snooze = [self, rawId](QString snoozeType) {
        if (self) fireAndForget(self->handleReminderSnooze(rawId, snoozeType));
    };
    ReminderSheetHandlers handlers{confirm, confirm, [snooze] { snooze(kSnoozeMinutes); },
                                   [snooze] { snooze(kSnoozeTomorrow); }};
    try {
        if (presenter_) {
            // The local copy keeps the callable alive for the whole await, even if setPresenter
            // replaces presenter_ meanwhile. With no presenter set, the sheet counts as finished
            // at once.
            ReminderSheetPresenter presenter = presenter_;
            co_await presenter(record, std::move(handlers));
        }
    } catch (const std::exception& e) {
        logger().error(kLogTag, QStringLiteral("提醒弹窗失败: ") + errorDisplayText(e));
    }
    // If the queue was destroyed during the await, no member may be touched.
    if (!self) co_return;
    showing_ = false;
    Q_EMIT sheetFinished();
    drainAfterNextFrame();
}

QCoro::Task<> ReminderSheetQueue::handleReminderSnooze(Json id, QString snoozeType) {
    QPointer self(this);
    // A null id shows the short error message for kMissingIdMessageDuration and contacts the
    // server not at all.
    if (id.is_null()) {
        message(QStringLiteral("无法延迟提醒：提醒ID不存在"), kMissingIdMessageDuration);
        co_return;
    }
    logger().info(kLogTag, QStringLiteral("snooze: id=") + json::text(id) + QStringLiteral(", type=") + snoozeType +
                               QStringLiteral(", minutes=60"));
    ApiService& api = api_;
    // The steps run in order: acknowledgement, snooze, re-sync, message. Any throw skips the
    // remaining steps and shows the error instead. A skipped re-sync returns immediately, so the
    // message does not wait for it.
    try {
        const std::optional<qint64> reminderId = parseReminderId(id);
        // An id that does not parse is thrown into the shared catch, so the user sees the failure
        // text.
        if (!reminderId) throw std::invalid_argument("提醒ID无效: " + json::text(id).toStdString());
        co_await api.recordReminderAck(*reminderId);
        const Json answer = co_await api.snoozeReminderV2(*reminderId, snoozeType);
        if (!self) co_return;
        co_await syncLocalReminderSchedule();
        if (!self) co_return;
        // A string "message" from the server is preferred. Otherwise the text is chosen by snooze
        // type.
        if (answer.is_object() && answer.contains("message") && answer.at("message").is_string())
            message(json::text(answer.at("message")));
        else
            message(snoozeType == kSnoozeTomorrow ? QStringLiteral("已设置明天同一时间再次提醒")
                                                  : QStringLiteral("已设置60分钟后再次提醒"));
    } catch (const std::exception& e) {
        const QString error = errorDisplayText(e);
        logger().error(kLogTag, QStringLiteral("snooze失败: ") + error);
        // The self check guards against the queue being destroyed while a request was in flight.
        if (self) self->message(QStringLiteral("延迟提醒失败: ") + error);
    }
}

// While a sync is running, only the flag is set, and the running sync replays the request when it
// ends. Otherwise the wait is the time left in the throttle window. For example, a sync started at
// 10000 ms and now is 13000 ms gives 10000 + 8000 − 13000 = 5000 ms on a one-shot timer.
void ReminderSheetQueue::rememberResync() {
    resyncWanted_ = true;
    if (resyncBusy_ || !lastResyncStartMs_) return;
    const qint64 waitMs = *lastResyncStartMs_ + kResyncThrottle.count() - clock_.monotonicMs();
    if (waitMs > 0)
        resyncTimer_->start(std::chrono::milliseconds(waitMs), true);
    else
        QTimer::singleShot(0, this, [this] { fireAndForget(syncLocalReminderSchedule()); });
}

// Each skip still emits resyncFinished. The start time is stamped before the await, so the
// throttle counts from when a sync starts, not when it ends.
QCoro::Task<> ReminderSheetQueue::syncLocalReminderSchedule() {
    QPointer self(this);
    const qint64 nowMs = clock_.monotonicMs();
    if (resyncBusy_) {
        print(QStringLiteral("⏭️ [提醒同步] 已有同步任务在执行，跳过重复触发"));
        rememberResync();
        Q_EMIT resyncFinished();
        co_return;
    }
    if (lastResyncStartMs_ && nowMs - *lastResyncStartMs_ < kResyncThrottle.count()) {
        print(QStringLiteral("⏭️ [提醒同步] 距离上次同步过近，跳过重复触发"));
        rememberResync();
        Q_EMIT resyncFinished();
        co_return;
    }
    resyncBusy_ = true;
    // Clearing the flag here means only requests arriving during this run trigger the replay at
    // its end.
    resyncWanted_ = false;
    lastResyncStartMs_ = nowMs;
    LocalReminderSchedulerService& scheduler = scheduler_;
    try {
        print(QStringLiteral("🔄 [提醒同步] 开始同步本地提醒排程: 延后提醒"));
        co_await scheduler.syncFromServer();
        print(QStringLiteral("✅ [提醒同步] 本地提醒排程同步完成"));
    } catch (const std::exception& e) {
        const QString error = errorDisplayText(e);
        const QString lower = error.toLower();
        if (lower.contains(QStringLiteral("handshakeexception")) ||
            lower.contains(QStringLiteral("connection terminated during handshake")))
            print(QStringLiteral("⚠️ [提醒同步] 网络握手波动，本次保持现有本地提醒不变: ") +
                  error);
        else
            print(QStringLiteral("❌ [提醒同步] 同步本地提醒排程失败: ") + error);
    }
    if (!self) co_return;
    resyncBusy_ = false;
    // The replay goes back through rememberResync, so it still waits out the remainder of the
    // throttle window.
    if (resyncWanted_) rememberResync();
    Q_EMIT resyncFinished();
}
