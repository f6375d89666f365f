/*
 * Keeps the gateway's scheduled notifications in step with the user's reminders. Each run except
 * suspendForForeground first takes a turn from RunQueue and holds a RunGuard, so runs happen one
 * at a time in the order they asked. A run loads the tracked map from the key-value store, plans
 * against the gateway's pending notifications with the reminder_schedule helpers, and hands every
 * change to applyScheduleChanges in one call. It then writes the tracked map, and the cache when
 * asked, in one store write. On a failure the written map reflects only what was done.
 */
#include "services/reminders/local_reminder_scheduler_service.h"

#include "async/owned_wait.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "services/log_service.h"
#include "services/notification_gateway.h"

#include <QCoroFuture>
#include <QtConcurrentRun>

#include <cstdlib>
#include <exception>
#include <stdexcept>

using namespace reminder_schedule;

namespace {
const QString kServerLabel = QStringLiteral("服务端提醒同步");
const QString kDetectedLabel = QStringLiteral("检测提醒追加同步");
// From this many reminders on, the list's text and its freeing are worth a pool thread.
constexpr std::size_t kLongList = 500;

QSet<qint64> idsOf(const QHash<qint64, QString>& pending) {
    QSet<qint64> ids;
    ids.reserve(pending.size());
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) ids.insert(it.key());
    return ids;
}
}  // namespace

bool LocalReminderSchedulerService::RunQueue::Turn::await_ready() const noexcept {
    // A free queue is taken without suspending; a busy one suspends the caller.
    if (queue->busy_) return false;
    queue->busy_ = true;
    return true;
}

void LocalReminderSchedulerService::RunQueue::Turn::await_suspend(std::coroutine_handle<> waiter) {
    // Each waiter is queued with its own gone flag, checked on resume.
    queue->waiting_.push_back({waiter, gone});
}

void LocalReminderSchedulerService::RunQueue::Turn::await_resume() const {
    // A waiter resumed by the queue's destructor throws OwnerGone instead of running its turn.
    if (*gone) throw OwnerGone{};
}

LocalReminderSchedulerService::RunQueue::~RunQueue() {
    // Every waiter is resumed with gone set, so none is left suspended forever.
    for (const Waiter& waiter : std::exchange(waiting_, {})) {
        *waiter.gone = true;
        waiter.handle.resume();
    }
}

void LocalReminderSchedulerService::RunQueue::release() {
    // With waiters, busy_ stays true, because the turn passes directly to the next one.
    if (waiting_.empty()) {
        busy_ = false;
        return;
    }
    // The turn passes straight to the next waiter; it resumes from the event loop, not from
    // inside the run that is just ending. Until then it stays queued, so that it still ends if
    // the service goes first.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            if (waiting_.empty()) return;
            const Waiter next = waiting_.front();
            waiting_.pop_front();
            next.handle.resume();
        },
        Qt::QueuedConnection);
}

class LocalReminderSchedulerService::RunGuard {
public:
    // The guard remembers the queue's context, so that when its coroutine frame is destroyed after
    // the service it does not release the dead queue.
    explicit RunGuard(RunQueue& queue) : queue_(queue), service_(queue.context()) {}
    ~RunGuard() {
        if (service_) queue_.release();
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    RunQueue& queue_;
    QPointer<QObject> service_;
};

LocalReminderSchedulerService::LocalReminderSchedulerService(NotificationGateway& notifications,
                                                             ReminderListSource fetchReminders, KeyValueStore& store,
                                                             Clock& clock, QTimeZone zone, QObject* parent)
    : QObject(parent), notifications_(notifications), fetchReminders_(std::move(fetchReminders)), store_(store),
      clock_(clock), zone_(std::move(zone)), queue_(this) {}

LocalReminderSchedulerService::~LocalReminderSchedulerService() = default;

QCoro::Task<> LocalReminderSchedulerService::syncFromServer() {
    // The guard releases the turn however the run ends, including on a throw.
    co_await queue_.next();
    RunGuard guard(queue_);
    co_await fetchAndApply();
}

QCoro::Task<> LocalReminderSchedulerService::syncPersistedReminders(Json list) {
    co_await queue_.next();
    RunGuard guard(queue_);
    co_await applyList(std::move(list), false);
}

QCoro::Task<> LocalReminderSchedulerService::scheduleDetectedReminders(QList<DetectedReminderInput> list) {
    co_await queue_.next();
    RunGuard guard(queue_);
    // Outside app mode detected reminders schedule nothing.
    if (!appMode()) co_return;
    const TrackedMap tracked = loadTracked();
    const QDateTime now = this->now();
    const CandidateSelection selection = detectedCandidates(list, tracked, now, zone_);
    const QHash<qint64, QString> pending = co_await notifications_.getPendingNotifications();
    ApplyPlan plan = planApply(selection, tracked, idsOf(pending), now, zone_);
    QList<qint64> untracked = untrackedReminders(pending, tracked);
    // A detected run passes no cache writes, so the server cache is not replaced.
    co_await applyPlan(std::move(plan), std::move(untracked), tracked, kDetectedLabel, int(list.size()), Writes());
}

QCoro::Task<> LocalReminderSchedulerService::restoreForBackground() {
    co_await queue_.next();
    RunGuard guard(queue_);
    // The server knows about reminders created or detected since the cache was written; the
    // cache is only the fallback for when it cannot be reached.
    Json list;
    std::exception_ptr fetchError;
    try {
        list = co_await fetchReminders_();
        // A non-array answer counts as a fetch failure, so the cache is used.
        if (!list.is_array()) throw std::runtime_error("reminder list is not a JSON array");
    } catch (const std::exception& e) {
        fetchError = std::current_exception();
        print(QStringLiteral("⚠️ [提醒同步] App 进入后台，从服务器获取提醒失败: ") +
              QString::fromUtf8(e.what()));
    }
    if (!fetchError) {
        co_await applyList(std::move(list), true);
        print(QStringLiteral("✅ [提醒同步] App 进入后台，已从服务器恢复本地通知"));
        co_return;
    }
    Json cached = loadCached();
    // With no usable cache, the fetch error itself propagates.
    if (cached.empty()) std::rethrow_exception(fetchError);
    // The cache is applied without being rewritten to the store.
    co_await applyList(std::move(cached), false);
    print(QStringLiteral("✅ [提醒同步] App 进入后台，已基于缓存恢复本地通知"));
}

QCoro::Task<> LocalReminderSchedulerService::suspendForForeground() {
    print(QStringLiteral("ℹ️ [提醒同步] App 在前台，保留已排程的本地系统通知"));
    co_return;
}

QCoro::Task<> LocalReminderSchedulerService::clearForSignOut() {
    co_await queue_.next();
    RunGuard guard(queue_);
    // Clearing the cached list goes into the same store write as the tracked map.
    Writes writes{{QString::fromLatin1(kCachedRemindersKey), std::nullopt}};
    TrackedMap tracked = loadTracked();
    co_await cancelAllTracked(std::move(tracked), std::move(writes));
    print(QStringLiteral("✅ [提醒同步] 已退出登录，已取消本地提醒通知并清除提醒缓存"));
}

bool LocalReminderSchedulerService::tracksReminder(qint64 reminderId) {
    const TrackedMap tracked = loadTracked();
    return std::any_of(tracked.cbegin(), tracked.cend(), [reminderId](const TrackedEntry& entry) {
        // A reminder's id is the payload's id when it has one, else the entry's id.
        return json::lenientId(entry.payload, "id").value_or(entry.id) == reminderId;
    });
}

bool LocalReminderSchedulerService::hasNotificationDueNow(qint64 reminderId) {
    constexpr qint64 kWithinSeconds = 60;
    const QDateTime current = now();
    const TrackedMap tracked = loadTracked();
    return std::any_of(tracked.cbegin(), tracked.cend(), [&](const TrackedEntry& entry) {
        if (json::lenientId(entry.payload, "id").value_or(entry.id) != reminderId) return false;
        const std::optional<QDateTime> at = parseDateTime(entry.payload.value("remind_time", Json()), zone_);
        // Due within 60 seconds either way: for a remind_time of 10:00:00, 09:59:30 gives 30 and
        // matches, while 10:01:01 gives 61 and does not. An unparseable remind_time never matches.
        return at && std::abs(current.secsTo(*at)) <= kWithinSeconds;
    });
}

QCoro::Task<> LocalReminderSchedulerService::fetchAndApply() {
    Json list = co_await fetchReminders_();
    // A non-array list throws before anything is planned or changed.
    if (!list.is_array()) throw std::runtime_error("reminder list is not a JSON array");
    co_await applyList(std::move(list), true);
}

QCoro::Task<> LocalReminderSchedulerService::applyList(Json list, bool cache) {
    // The text of a long list for the cache is made on a pool thread while the run plans (a
    // short one at once: the hand-over would cost more); it is written with the tracked map at
    // the end of the run: one settings write a run.
    auto shared = std::make_shared<const Json>(std::move(list));
    const bool longList = shared->is_array() && shared->size() >= kLongList;
    std::optional<QFuture<QString>> cachedText;
    // The shared pointer keeps the list alive for the pool thread while the run reads it too.
    if (cache && longList)
        cachedText = QtConcurrent::run([shared] { return json::dump(*shared); });
    else if (cache)
        cachedText = QtFuture::makeReadyFuture(json::dump(*shared));
    const TrackedMap tracked = loadTracked();
    // Outside app mode every tracked notification is cancelled, but the list is still cached.
    if (!appMode()) {
        Writes writes = co_await cacheWrites(std::move(cachedText));
        co_await cancelAllTracked(tracked, std::move(writes));
        print(QStringLiteral("⏭️ [提醒同步] 当前不是 App 提醒模式，已清理本地提醒通知"));
        co_return;
    }
    const QDateTime now = this->now();
    const CandidateSelection selection = serverCandidates(*shared, tracked, now, zone_);
    const QHash<qint64, QString> pending = co_await notifications_.getPendingNotifications();
    ApplyPlan plan = planApply(selection, tracked, idsOf(pending), now, zone_);
    QList<qint64> untracked = untrackedReminders(pending, tracked);
    // A non-array list counts as zero server reminders in the summary.
    const int serverCount = shared->is_array() ? int(shared->size()) : 0;
    // The cache text is awaited only after planning, so the dump overlaps the planning work.
    Writes writes = co_await cacheWrites(std::move(cachedText));
    co_await applyPlan(std::move(plan), std::move(untracked), tracked, kServerLabel, serverCount, std::move(writes));
}

QCoro::Task<LocalReminderSchedulerService::Writes> LocalReminderSchedulerService::cacheWrites(
    std::optional<QFuture<QString>> text) {
    if (!text) co_return Writes();
    const QPointer self(this);
    QString dumped = co_await *text;
    // If the service was destroyed while the text was made, the run ends with OwnerGone.
    if (!self) throw OwnerGone{};
    co_return Writes{{QString::fromLatin1(kCachedRemindersKey), std::move(dumped)}};
}

QCoro::Task<> LocalReminderSchedulerService::applyPlan(ApplyPlan plan, QList<qint64> untracked, TrackedMap tracked,
                                                       QString label, int serverCount, Writes writes) {
    const QString trackedKey = QString::fromLatin1(kTrackedKey);
    // What an interrupted run left scheduled without tracking it goes first.
    QList<ScheduleChange> changes;
    changes.reserve(untracked.size() + plan.actions.size());
    for (const qint64 id : std::as_const(untracked))
        changes.append({ScheduleChange::Kind::kCancel, id, {}, {}, {}, {}});
    for (const Action& action : std::as_const(plan.actions)) {
        if (action.kind == Action::Kind::kCancel) {
            changes.append({ScheduleChange::Kind::kCancel, action.id, {}, {}, {}, {}});
        } else {
            changes.append(
                {ScheduleChange::Kind::kSchedule, action.id, json::text(action.payload.value("title", Json())),
                 json::text(action.payload.value("content", Json())), action.at, json::dump(action.payload)});
        }
    }
    // On a failure the stored map still tells what was actually done before it.
    TrackedMap done = std::move(tracked);
    const int firstAction = int(untracked.size());
    const std::function<void(int)> made = [&](int i) {
        if (i >= firstAction) recordDone(done, plan.actions[i - firstAction]);
    };
    try {
        // keepGoing false stops the run at the first failed change.
        co_await notifications_.applyScheduleChanges(std::move(changes), false, made);
    } catch (const OwnerGone&) {
        // OwnerGone skips the store write, since the service may be gone.
        throw;
    } catch (...) {
        // On a failure the map of what was done is stored along with the cache, then the error is
        // rethrown.
        writes.append({trackedKey, serializeTracked(done)});
        store_.write(writes);
        throw;
    }
    // The settings are written only once the schedule file is in place, so an interrupted run
    // never tracks what is not scheduled.
    writes.append({trackedKey, serializeTracked(plan.desired)});
    store_.write(writes);
    if (!untracked.isEmpty())
        print(
            QStringLiteral("🧹 [提醒同步] 已取消 %1 条未跟踪的本地提醒通知").arg(untracked.size()));
    for (const QString& line : applySummary(plan, label, serverCount)) print(line);
}

QCoro::Task<> LocalReminderSchedulerService::cancelAllTracked(TrackedMap tracked, Writes writes) {
    const QHash<qint64, QString> pending = co_await notifications_.getPendingNotifications();
    QList<ScheduleChange> changes;
    // Tracked cancels come first, so change indices below tracked.size() line up with the
    // cancelled flags; later indices are untracked ids and are not recorded.
    for (const TrackedEntry& entry : std::as_const(tracked))
        changes.append({ScheduleChange::Kind::kCancel, entry.id, {}, {}, {}, {}});
    for (const qint64 id : untrackedReminders(pending, tracked))
        changes.append({ScheduleChange::Kind::kCancel, id, {}, {}, {}, {}});
    // Every id is tried; the ones that could not be cancelled stay tracked for the next run.
    QList<bool> cancelled(tracked.size(), false);
    std::exception_ptr error;
    const std::function<void(int)> made = [&](int i) {
        if (i < cancelled.size()) cancelled[i] = true;
    };
    try {
        // keepGoing true tries every id even after a failure.
        co_await notifications_.applyScheduleChanges(std::move(changes), true, made);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    TrackedMap remaining;
    for (int i = 0; i < tracked.size(); ++i)
        if (!cancelled[i]) remaining.append(tracked[i]);
    const QString trackedKey = QString::fromLatin1(kTrackedKey);
    // An empty remainder writes nullopt for the key instead of an empty map.
    writes.append({trackedKey, remaining.isEmpty() ? std::nullopt : std::optional(serializeTracked(remaining))});
    store_.write(writes);
    // The error is rethrown only after the remainder has been stored.
    if (error) std::rethrow_exception(error);
}

TrackedMap LocalReminderSchedulerService::loadTracked() {
    // A missing key is parsed as an empty string.
    TrackedLoad load = parseTracked(store_.getString(QString::fromLatin1(kTrackedKey)).value_or(QString()));
    for (const QString& line : load.problems) print(line);
    return std::move(load.map);
}

Json LocalReminderSchedulerService::loadCached() {
    CachedLoad load = parseCached(store_.getString(QString::fromLatin1(kCachedRemindersKey)).value_or(QString()));
    if (load.problem) print(*load.problem);
    return std::move(load.list);
}

bool LocalReminderSchedulerService::appMode() const {
    // The mode counts as "app" when the key is unset.
    return store_.getString(QString::fromLatin1(kModeKey)).value_or(QStringLiteral("app")) == u"app";
}

QDateTime LocalReminderSchedulerService::now() const { return clock_.now().toTimeZone(zone_); }
