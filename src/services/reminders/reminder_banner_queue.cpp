/*
 * Keeps one active banner and a sorted waiting list of unconfirmed reminders, fed by enqueue and
 * by a replay that fetches the personal and friend lists together. enqueue drops any record
 * already active, already waiting here or waiting in the sheet queue, re-sorts by remind time, and
 * lets drain promote the first waiting record when no banner is active. dismissActive and
 * openActive clear the active banner at once and promote the next one only on a later event-loop
 * pass. close stops all of this for good.
 */
#include "services/reminders/reminder_banner_queue.h"

#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "services/reminders/reminder_presentation.h"
#include "services/reminders/reminder_sheet_queue.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

using namespace reminder_presentation;

ReminderBannerQueue::ReminderBannerQueue(ApiService& api, ReminderSheetQueue& sheets, QObject* parent)
    : QObject(parent), api_(api), sheets_(sheets) {}

QCoro::Task<> ReminderBannerQueue::replayPendingRemindersAsTopBanners(QString reason) {
    QPointer self(this);
    // A call that arrives while a replay is still fetching returns without fetching again.
    if (loading_) {
        print(QStringLiteral("⏭️ [MainPage] 顶部补提醒正在加载，跳过重复触发"));
        co_return;
    }
    loading_ = true;
    print(QStringLiteral("🔔 [MainPage] 开始补发顶部提醒: ") + reason);
    ApiService& api = api_;
    try {
        // Both requests are on the wire before either is awaited.
        QCoro::Task<Json> personalTask = api.getUnconfirmedPersonalReminders();
        QCoro::Task<Json> friendTask = api.getUnconfirmedFriendReminders();
        const Json personal = co_await std::move(personalTask);
        const Json friends = co_await std::move(friendTask);
        // The object may have been deleted while this coroutine was suspended, so only self is
        // checked after the awaits.
        if (!self) co_return;
        QList<Json> records;
        // Personal records are gathered before friend ones, and each is marked with its source;
        // lists that are not arrays and items that are not objects are skipped.
        for (const auto& [list, isFriend] : {std::pair{&personal, false}, std::pair{&friends, true}})
            if (list->is_array())
                for (const Json& item : *list)
                    if (item.is_object()) records.append(normalizeReminderForBanner(item, isFriend));
        if (closed_ || records.isEmpty()) {
            print(QStringLiteral("ℹ️ [MainPage] 当前没有需要补发的未确认提醒"));
        } else {
            // stable_sort keeps personal records ahead of friend ones when their times are equal
            // or unparseable.
            std::stable_sort(records.begin(), records.end(), compareReminderBanners);
            for (const Json& record : std::as_const(records)) enqueue(record);
            print(QStringLiteral("✅ [MainPage] 已加入顶部补提醒队列: %1 条").arg(records.size()));
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 顶部补提醒失败: ") + errorDisplayText(e));
    }
    // loading_ is cleared after both success and a caught std::exception, but only if the object
    // still exists.
    if (self) loading_ = false;
}

bool ReminderBannerQueue::isKnown(const Json& record) const {
    const auto same = [&record](const Json& other) { return isSameReminderBanner(record, other); };
    return std::any_of(queue_.cbegin(), queue_.cend(), same) ||
           std::any_of(sheets_.queued().cbegin(), sheets_.queued().cend(), same) || (active_ && same(*active_));
}

void ReminderBannerQueue::enqueue(const Json& record) {
    // A duplicate is a record with an equal id when both have one, or else the same trimmed
    // content and friend flag.
    if (closed_ || isKnown(record)) return;
    queue_.append(record);
    std::stable_sort(queue_.begin(), queue_.end(), compareReminderBanners);
    Q_EMIT changed();
    drain();
}

void ReminderBannerQueue::drain() {
    if (closed_ || active_ || queue_.isEmpty()) return;
    active_ = queue_.takeFirst();
    Q_EMIT changed();
}

void ReminderBannerQueue::dismissActive() {
    if (closed_ || !active_) return;
    active_.reset();
    Q_EMIT changed();
    // changed() is emitted with no active banner first, and the next banner is promoted only on a
    // later event-loop pass.
    QTimer::singleShot(0, this, [this] { drain(); });
}

void ReminderBannerQueue::openActive() {
    if (closed_ || !active_) return;
    const Json record = *std::exchange(active_, std::nullopt);
    Q_EMIT changed();
    // The record is captured by value because active_ is already empty. If close() runs before the
    // timer fires, the record is dropped and never reaches the sheet queue.
    QTimer::singleShot(0, this, [this, record] {
        if (closed_) return;
        sheets_.enqueue(record);
        drain();
    });
}

void ReminderBannerQueue::close() {
    // closed_ is never reset, so every later enqueue, drain, dismiss or open does nothing.
    closed_ = true;
    queue_.clear();
    if (active_) {
        active_.reset();
        Q_EMIT changed();
    }
}
