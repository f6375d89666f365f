/*
 * Implements the notification gateway on a desktop display and a persisted ScheduleStore.
 * Immediate notifications go straight to present, which maps our ids to the desktop's ids and
 * shows one notification at a time per id. Scheduled entries are stored and then checked by
 * checkDue, which armTimer runs at the earliest due time or after kRecheckInterval; showEntry
 * shows each due entry and removes it. Taps reach onNotificationTap only for desktop ids in
 * shownPayloads_. recentReminders_ lets a reminder raised again by the socket and the schedule
 * within kReminderRepeatWindow show only once. Initialization is lazy: the first call that needs
 * it runs ensureInitialized.
 */
#include "services/notification_service.h"

#include "async/async.h"
#include "models/display_text.h"
#include "models/json.h"
#include "models/notification_payload.h"
#include "platform/clock.h"
#include "platform/desktop_notifications.h"
#include "platform/schedule_store.h"
#include "services/api/api_service.h"
#include "services/log_service.h"

#include <QPointer>

#include <algorithm>

namespace {

QString fallbackPayload() { return notification_payload::text(notification_payload::fallback()); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

NotificationService::NotificationService(NotificationDisplay& display, ScheduleStore& schedule, ApiService& api,
                                         Clock& clock, QObject* parent)
    : QObject(parent), display_(display), schedule_(schedule), api_(api), clock_(clock) {
    // Actions on other applications' notifications are filtered out in onActionInvoked, using
    // shownPayloads_.
    QObject::connect(&display_, &NotificationDisplay::actionInvoked, this, &NotificationService::onActionInvoked);
    QObject::connect(&display_, &NotificationDisplay::notificationClosed, this,
                     [this](uint id, uint) { onClosed(id); });
    QObject::connect(&display_, &NotificationDisplay::serviceAvailable, this, [this] {
        // Before initialization nothing is checked, since ensureInitialized runs the first check
        // itself.
        if (!initialized_) return;
        // Entries that could not be shown get another chance at once.
        failedIds_.clear();
        recheckSchedule();
    });
}

NotificationService::~NotificationService() = default;

void NotificationService::ensureInitialized() {
    if (initialized_) return;
    // The flag is set before the work below because recheckSchedule does nothing while it is
    // false.
    initialized_ = true;
    if (!schedule_.loadError().isEmpty())
        logger().warn(QStringLiteral("提醒排程文件无法读取, 已另存为 ") + schedule_.filePath() +
                      QStringLiteral(".corrupt: ") + schedule_.loadError());
    print(QStringLiteral("✅ 通知服务已初始化"));
    // Runs before the recheck, so entries past the limit are removed instead of shown.
    dropLongOverdueEntries();
    // Whatever else fell due while the application was not running is shown now.
    recheckSchedule();
}

void NotificationService::dropLongOverdueEntries() {
    // The limit is now minus kOverdueLimit. At now 10:00 on day 2 the limit is 10:00 on day 1: an
    // entry at 09:59 on day 1 is dropped, and one at 10:00 on day 1 is kept and shown by the
    // recheck.
    const QDateTime limit = clock_.now().addSecs(-std::chrono::seconds(kOverdueLimit).count());
    int dropped = 0;
    for (const ScheduledEntry& entry : schedule_.dueAt(limit)) {
        // Only entries strictly earlier than the limit are dropped.
        if (entry.when >= limit) continue;
        ++dropped;
        // Counted as dropped even when the store cannot save the removal.
        try {
            schedule_.remove(entry.id);
        } catch (const std::exception& e) {
            // Gone from memory all the same: it is not shown in this process.
            logger().warn(QStringLiteral("提醒排程无法保存: ") + errorText(e));
        }
    }
    if (dropped > 0)
        print(QStringLiteral("⏭️ 已丢弃 %1 条过期超过 24 小时的定时提醒通知").arg(dropped));
}

QCoro::Task<> NotificationService::initialize() {
    ensureInitialized();
    co_return;
}

void NotificationService::onActionInvoked(uint serverId, const QString& actionKey) {
    // The desktop tells every listener about every application's notifications.
    const auto it = shownPayloads_.constFind(serverId);
    if (it == shownPayloads_.constEnd()) return;
    onNotificationTapped(actionKey, it.value());
}

void NotificationService::onClosed(uint serverId) {
    // shownIds_ is keyed by our id, so the desktop id is found by a scan; every entry holding that
    // desktop id is removed.
    shownPayloads_.remove(serverId);
    for (auto it = shownIds_.begin(); it != shownIds_.end();) {
        if (it.value() == serverId)
            it = shownIds_.erase(it);
        else
            ++it;
    }
}

void NotificationService::onNotificationTapped(const QString& actionId, QString payload) {
    // An empty payload is routed as the fallback payload.
    if (payload.isEmpty()) payload = fallbackPayload();
    print(QStringLiteral("📱 用户点击了通知: ") + payload);
    print(QStringLiteral("📱 操作ID: ") + actionId);
    // A dismiss neither raises the window nor reaches the tap callback.
    if (actionId == QLatin1String("dismiss_action")) {
        print(QStringLiteral("📱 用户选择关闭通知"));
        return;
    }
    Q_EMIT activationRequested();
    if (onNotificationTap) onNotificationTap(payload);
}

// One read of the sound settings; its waiters resume when it is done, whoever owns it by then.
class NotificationService::SoundRead : public QObject {
    Q_OBJECT
public:
    SoundSettings value;
Q_SIGNALS:
    void done();
};

QCoro::Task<NotificationService::SoundSettings> NotificationService::readSoundSettings() {
    const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(kSoundSettingsLifetime).count();
    // A cached value is served while it is younger than the lifetime. Read at 1000 ms with a 60000
    // ms lifetime, it is reused for calls until 61000 ms.
    if (sound_ && clock_.monotonicMs() - soundReadAtMs_ < lifetime) co_return *sound_;
    // A read is already in flight: its done signal is awaited and its value shared. The local
    // shared_ptr keeps it alive after soundRead_ is reset.
    if (const std::shared_ptr<SoundRead> pending = soundRead_) {
        co_await untilSignal(pending.get(), &SoundRead::done, this);
        co_return pending->value;
    }
    const auto pending = std::make_shared<SoundRead>();
    soundRead_ = pending;
    QPointer self(this);
    pending->value = co_await fetchSoundSettings();
    // If the service was destroyed during the fetch, its members are left untouched, but done is
    // still emitted so that the waiters resume.
    if (self) {
        sound_ = pending->value;
        soundReadAtMs_ = clock_.monotonicMs();
        soundRead_.reset();
    }
    Q_EMIT pending->done();
    co_return pending->value;
}

qint64 NotificationService::immediateId(const QString& payload) {
    // Two notifications within one second share an id: the later replaces the earlier.
    qint64 id = clock_.now().toSecsSinceEpoch();
    const auto tapped = notification_payload::tryRead(payload);
    // Only new-message payloads with a sender_id take part in sender replacement.
    if (!tapped || tapped->kind != notification_payload::Kind::kNewMessage || !tapped->data.contains("sender_id"))
        return id;
    const Json& decoded = tapped->data;
    const qint64 now = clock_.monotonicMs();
    const qint64 window = std::chrono::duration_cast<std::chrono::milliseconds>(kSenderReplaceWindow).count();
    // Stale senders are pruned only when there are more than 256 of them, which bounds the map
    // without scanning on every call.
    if (recentSenders_.size() > 256)
        recentSenders_.removeIf([&](const auto& it) { return now - it.value().shownAtMs >= window; });
    // The key is the JSON text of sender_id, so the number 5 and the string "5" are different
    // senders.
    const QString sender = json::dump(decoded.at("sender_id"));
    const auto recent = recentSenders_.constFind(sender);
    // A sender shown at 1000 ms under id X reuses X for a message at 2500 ms (window 2000 ms). The
    // insert below refreshes the time, so messages arriving every second keep X indefinitely; a
    // gap of 2000 ms or more takes a new id.
    if (recent != recentSenders_.constEnd() && now - recent->shownAtMs < window) id = recent->id;
    recentSenders_.insert(sender, RecentSender{id, now});
    return id;
}

bool NotificationService::takeReminderShowing(const QString& payload, QString* key) {
    // Non-reminder payloads leave the key empty, which forgetReminderShowing ignores.
    key->clear();
    const auto tapped = notification_payload::tryRead(payload);
    if (!tapped || tapped->kind != notification_payload::Kind::kReminder) return true;
    const Json& data = tapped->data;
    // The key is the lenient id if there is one, else the trimmed content. With neither, the
    // reminder is not deduplicated.
    if (const std::optional<qint64> id = json::lenientId(data, "id"))
        *key = QStringLiteral("id:") + QString::number(*id);
    else if (const QString content = json::text(data.value("content", Json())).trimmed(); !content.isEmpty())
        *key = QStringLiteral("content:") + content;
    else
        return true;
    const qint64 now = clock_.monotonicMs();
    const qint64 window = std::chrono::duration_cast<std::chrono::milliseconds>(kReminderRepeatWindow).count();
    recentReminders_.removeIf([&](const auto& it) { return now - it.value() >= window; });
    // The key is recorded when taken, not when shown, so a second path arriving while the first is
    // still presenting is refused as well.
    if (recentReminders_.contains(*key)) return false;
    recentReminders_.insert(*key, now);
    return true;
}

void NotificationService::forgetReminderShowing(const QString& key) {
    if (!key.isEmpty()) recentReminders_.remove(key);
}

QCoro::Task<NotificationService::SoundSettings> NotificationService::fetchSoundSettings() {
    QString type = QStringLiteral("default");
    double volume = 0.7;
    try {
        const Json result = co_await api_.getUserSettings();
        // Only a JSON boolean true counts as success; any other answer keeps the defaults without
        // logging.
        const bool success = result.is_object() && result.contains("success") && result.at("success").is_boolean() &&
                             result.at("success").get<bool>();
        if (success) {
            const Json settings = result.contains("settings") ? result.at("settings") : Json();
            const QString readType = json::string(settings, "reminder_sound_type", QStringLiteral("default"));
            const QString volumeText = json::string(settings, "reminder_sound_volume", QStringLiteral("0.7"));
            bool ok = false;
            const double readVolume = volumeText.trimmed().toDouble(&ok);
            // An unparseable volume goes to the catch below, so the type that was read is
            // discarded as well and both fall back to the defaults.
            if (!ok) throw std::invalid_argument("invalid reminder_sound_volume: " + volumeText.toStdString());
            type = readType;
            volume = readVolume;
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ 获取用户设置失败: ") + errorText(e));
        type = QStringLiteral("default");
        volume = 0.7;
    }
    co_return std::pair{type, volume};
}

QCoro::Task<uint> NotificationService::present(qint64 id, QString title, QString body, QString payload) {
    // A notification shows backend text as a widget would: capped.
    title = cappedForDisplay(title);
    body = cappedForDisplay(body);
    // A show for this id is already awaiting the desktop. The latest content overwrites any
    // earlier queued content, and the current desktop id is answered (0 if none yet).
    if (presenting_.contains(id)) {
        // Shown as soon as the one on its way is there, replacing it; a later one replaces this.
        queued_.insert(id, Shown{title, body, payload});
        co_return shownIds_.value(id, 0);
    }
    presenting_.insert(id);
    QPointer self(this);
    uint serverId = 0;
    for (;;) {
        // Passing the previous desktop id makes the desktop replace that notification instead of
        // adding another.
        const uint replaces = shownIds_.value(id, 0);
        try {
            serverId = co_await display_.show(title, body, replaces);
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            // On any other failure the id is released and its queued content dropped, so the next
            // call starts fresh.
            if (self) {
                presenting_.remove(id);
                queued_.remove(id);
            }
            throw;
        }
        if (!self) co_return serverId;
        // When the desktop answers a new id, the old id's payload is dropped so that taps on it
        // are ignored.
        if (replaces != 0 && replaces != serverId) shownPayloads_.remove(replaces);
        shownIds_.insert(id, serverId);
        shownPayloads_.insert(serverId, payload);
        // Queued content is shown in turn, each replacing the one before, until nothing is queued
        // for the id.
        const auto next = queued_.constFind(id);
        if (next == queued_.constEnd()) break;
        title = next->title;
        body = next->body;
        payload = next->payload;
        queued_.erase(next);
    }
    presenting_.remove(id);
    co_return serverId;
}

QCoro::Task<> NotificationService::showNotification(QString title, QString body, QString payload) {
    ensureInitialized();
    QPointer self(this);
    // The sound settings only feed the log line below, but they are awaited before showing.
    const auto [soundType, volume] = co_await readSoundSettings();
    if (!self) co_return;
    QString reminder;
    if (!takeReminderShowing(payload, &reminder)) {
        print(QStringLiteral("⏭️ 提醒通知刚刚已显示，跳过重复通知: ") + body);
        co_return;
    }
    const qint64 id = immediateId(payload);
    try {
        co_await present(id, title, body, payload);
    } catch (...) {
        // Not on the desktop: the next path that raises it may show it.
        if (self) forgetReminderShowing(reminder);
        throw;
    }
    print(QStringLiteral("✅ 已显示通知: ") + title + QStringLiteral(", 声音: ") + soundType +
          QStringLiteral(".aiff, 音量设置: ") + QString::number(volume) + QStringLiteral(" (由系统控制)"));
}

QCoro::Task<> NotificationService::scheduleNotification(qint64 id, QString title, QString body, QDateTime when,
                                                        QString payload) {
    ensureInitialized();
    // An invalid time is rejected before the store is touched.
    if (!when.isValid()) throw ScheduleStoreError("invalid notification time");
    schedule_.upsert(ScheduledEntry{id, cappedForDisplay(title), cappedForDisplay(body), when, payload});
    // Clearing the failure mark lets armTimer consider the entry again and lets a new failure be
    // logged.
    failedIds_.remove(id);
    recheckSchedule();
    co_return;
}

QCoro::Task<> NotificationService::cancelNotification(qint64 id) {
    // The desktop id is read before onClosed below erases it.
    const auto shown = shownIds_.constFind(id);
    const std::optional<uint> serverId =
        shown == shownIds_.constEnd() ? std::nullopt : std::optional<uint>(shown.value());
    failedIds_.remove(id);
    bool removed = false;
    try {
        removed = schedule_.remove(id);
    } catch (...) {
        // The timer is re-armed before the store's error propagates.
        if (initialized_) armTimer();
        throw;
    }
    // The timer is re-armed only when an entry was actually removed and the service is
    // initialized, so a cancel never starts the timer early.
    if (removed && initialized_) armTimer();
    if (!serverId) co_return;
    // The maps are cleared before awaiting the close, so a tap arriving meanwhile finds no payload
    // and is ignored.
    onClosed(*serverId);
    try {
        co_await display_.close(*serverId);
    } catch (const std::exception& e) {
        // Without a notification service there is nothing left on screen to close.
        logger().warn(QStringLiteral("关闭提醒通知失败: ") + errorText(e));
    }
}

QCoro::Task<QSet<qint64>> NotificationService::getPendingNotificationIds() {
    ensureInitialized();
    QSet<qint64> ids;
    for (const auto& e : schedule_.entries()) ids.insert(e.id);
    co_return ids;
}

QCoro::Task<QHash<qint64, QString>> NotificationService::getPendingNotifications() {
    ensureInitialized();
    QHash<qint64, QString> pending;
    // Unlike the gateway default, the stored payloads are answered.
    for (const auto& e : schedule_.entries()) pending.insert(e.id, e.payload);
    co_return pending;
}

// keepGoing is ignored because the whole batch is one store write that succeeds or fails as a
// unit.
QCoro::Task<> NotificationService::applyScheduleChanges(QList<ScheduleChange> changes, bool,
                                                        std::function<void(int)> made) {
    QList<ScheduleStore::Edit> edits;
    edits.reserve(changes.size());
    bool schedules = false;
    for (const ScheduleChange& c : changes) {
        if (c.kind == ScheduleChange::Kind::kCancel) {
            // A cancel edit carries only the id.
            edits.append({true, ScheduledEntry{c.id, {}, {}, {}, {}}});
            continue;
        }
        // One invalid time throws before any edit is applied or made is called.
        if (!c.when.isValid()) throw ScheduleStoreError("invalid notification time");
        edits.append({false, ScheduledEntry{c.id, c.title, c.body, c.when, c.payload}});
        schedules = true;
    }
    // A batch of cancels alone does not initialize the service.
    if (schedules) ensureInitialized();
    // One write for the whole run; when it fails nothing has changed.
    const QList<qint64> removed = schedule_.apply(edits);
    QList<uint> onScreen;
    for (int i = 0; i < changes.size(); ++i) {
        const qint64 id = changes[i].id;
        // Every id in the batch loses its failure mark.
        failedIds_.remove(id);
        if (changes[i].kind == ScheduleChange::Kind::kCancel) {
            const auto shown = shownIds_.constFind(id);
            if (shown != shownIds_.constEnd()) onScreen.append(shown.value());
        }
        // Once the write has succeeded, made is called for every change in order.
        if (made) made(i);
    }
    // A schedule rechecks, and the check re-arms the timer. A batch of cancels only re-arms, and
    // only if something was removed.
    if (schedules)
        recheckSchedule();
    else if (!removed.isEmpty() && initialized_)
        armTimer();
    // The maps are cleared now. The desktop closes run in the background, so this call does not
    // wait on the desktop.
    for (const uint serverId : std::as_const(onScreen)) onClosed(serverId);
    if (!onScreen.isEmpty()) fireAndForget(closeShown(onScreen));
    co_return;
}

QCoro::Task<> NotificationService::closeShown(QList<uint> serverIds) {
    QPointer self(this);
    for (const uint serverId : serverIds) {
        try {
            co_await display_.close(serverId);
        } catch (const std::exception& e) {
            // Without a notification service there is nothing left on screen to close.
            logger().warn(QStringLiteral("关闭提醒通知失败: ") + errorText(e));
        }
        // Stops closing once the service is destroyed.
        if (!self) co_return;
    }
}

QCoro::Task<std::optional<QString>> NotificationService::getNotificationAppLaunchDetails() {
    if (!launchPayload_) co_return std::nullopt;
    // An empty launch payload is answered as the fallback payload.
    const QString payload = launchPayload_->isEmpty() ? fallbackPayload() : *launchPayload_;
    print(QStringLiteral("📱 App由通知启动，payload: ") + payload);
    co_return payload;
}

void NotificationService::recheckSchedule() {
    if (!initialized_) return;
    fireAndForget(checkDue());
}

void NotificationService::armTimer() {
    // The timer is created on first use, and each timeout runs a check.
    if (!timer_) {
        timer_ = clock_.createTimer(this);
        QObject::connect(timer_.get(), &ClockTimer::timeout, this, [this] { fireAndForget(checkDue()); });
    }
    const auto& entries = schedule_.entries();
    if (entries.isEmpty()) {
        timer_->stop();
        return;
    }
    const QDateTime now = clock_.now();
    // The delay is the smaller of the recheck interval and the time to the earliest entry not
    // marked failed, floored at 0. At 10:00:00 an entry at 10:00:30 gives 30000 ms and an overdue
    // one gives 0; with only failed entries it stays 60000 ms.
    qint64 delay = std::chrono::milliseconds(kRecheckInterval).count();
    for (const auto& e : entries) {
        // An entry that failed to show waits for the next round instead of being retried at once.
        if (failedIds_.contains(e.id)) continue;
        delay = std::min(delay, std::max<qint64>(0, now.msecsTo(e.when)));
    }
    timer_->start(std::chrono::milliseconds(delay), true);
}

QCoro::Task<> NotificationService::checkDue() {
    // A check already running is asked to make another pass instead of starting a second loop.
    if (checking_) {
        checkAgain_ = true;
        co_return;
    }
    QPointer self(this);
    checking_ = true;
    do {
        checkAgain_ = false;
        // Each pass takes a fresh list of due entries, so one scheduled during a pass is seen on
        // the next.
        for (const ScheduledEntry& entry : schedule_.dueAt(clock_.now())) {
            co_await showEntry(entry);
            // A destroyed service ends the loop without touching checking_.
            if (!self) co_return;
        }
    } while (checkAgain_);
    checking_ = false;
    armTimer();
}

QCoro::Task<> NotificationService::showEntry(ScheduledEntry entry) {
    QPointer self(this);
    // Still scheduled as it was when the round began (it may have been cancelled or moved).
    const auto current = schedule_.find(entry.id);
    if (!current || !(*current == entry)) co_return;
    QString reminder;
    // A suppressed duplicate still falls through to removal below, as if it had been shown.
    const bool show = takeReminderShowing(entry.payload, &reminder);
    try {
        if (show)
            co_await present(entry.id, entry.title, entry.body, entry.payload);
        else
            print(QStringLiteral("⏭️ 提醒通知刚刚已显示，跳过重复通知: ") + entry.body);
    } catch (const std::exception& e) {
        if (!self) co_return;
        forgetReminderShowing(reminder);
        // A failure is logged only the first time for an id. The mark keeps armTimer from retrying
        // the entry at once, so it waits for the next recheck.
        if (!failedIds_.contains(entry.id))
            logger().warn(QStringLiteral("定时提醒通知显示失败, 稍后重试: ") + errorText(e));
        failedIds_.insert(entry.id);
        co_return;
    }
    if (!self) co_return;
    failedIds_.remove(entry.id);
    try {
        // Only the exact entry that was shown is removed, so one rescheduled during the show
        // remains.
        schedule_.removeIfUnchanged(entry);
    } catch (const std::exception& e) {
        logger().warn(QStringLiteral("提醒排程无法保存: ") + errorText(e));
    }
    print(QStringLiteral("✅ 已显示定时提醒通知: ") + entry.title);
}

#include "notification_service.moc"
