/*
 * Caches one pending-item list per key and numbers every load. Only the newest running load of a
 * key may store its list and emit loadFinished. ensureLoaded starts a background load whose errors
 * are dropped, while refresh awaits the same load and rethrows. clear empties both hashes, so
 * answers still on their way are ignored.
 */
#include "services/category_lists.h"

#include "async/async.h"
#include "services/api/api_service.h"

#include <QPointer>

#include <exception>

CategoryLists::CategoryLists(ApiService& api, QObject* parent) : QObject(parent), api_(api) {}

QString CategoryLists::cacheKey(std::optional<qint64> userId, const QString& category) {
    // Example: user 12 and category X give "12|X"; with no user the key is "0|X".
    return QString::number(userId.value_or(0)) + QLatin1Char('|') + category;
}

std::optional<Json> CategoryLists::cachedList(const QString& key) const {
    const auto it = lists_.constFind(key);
    if (it == lists_.constEnd()) return std::nullopt;
    return *it;
}

void CategoryLists::ensureLoaded(std::optional<qint64> userId, const QString& category) {
    const QString key = cacheKey(userId, category);
    // Either a stored list or a running load stops a second start, so bubbles asking at the same
    // time cause one request.
    if (lists_.contains(key) || running_.contains(key)) return;
    startSharedLoad(userId, category);
}

void CategoryLists::startSharedLoad(std::optional<qint64> userId, QString category) {
    // Its failure is told through loadFinished, not kept: the next bubble or refresh asks again.
    fireAndForget([](CategoryLists* self, std::optional<qint64> userId, QString category) -> QCoro::Task<> {
        // OwnerGone passes on so the guard of fireAndForget ends quietly. Every other failure is
        // dropped here, since load already emitted loadFinished for it when it was newest.
        try {
            co_await self->load(userId, std::move(category));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
        }
    }(this, userId, std::move(category)));
}

QCoro::Task<Json> CategoryLists::refresh(std::optional<qint64> userId, QString category) {
    co_return co_await load(userId, std::move(category));
}

QCoro::Task<Json> CategoryLists::load(std::optional<qint64> userId, QString category) {
    QPointer self(this);
    const QString key = cacheKey(userId, category);
    // Numbers start at 1 and only grow, so this number cannot match an entry left by an earlier
    // load.
    const quint64 number = ++nextLoad_;
    running_.insert(key, number);
    std::exception_ptr failure;
    Json list;
    try {
        if (category == kWorkCategory) {
            std::optional<QString> status = QStringLiteral("pending");
            list = co_await api_.getWorkTasks(std::move(status));
        } else {
            std::optional<QString> status = QStringLiteral("pending");
            list = co_await api_.getRecords(category, std::move(status));
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may have been deleted during the await, and touching members would then be
    // invalid, so the load ends with OwnerGone instead.
    if (!self) throw OwnerGone{};
    // Only the newest load of a key decides what it shows; an older answer, or one that came
    // after a clear, changes nothing.
    if (running_.value(key) == number) {
        running_.remove(key);
        // A failure keeps any earlier list, and the signal is emitted either way.
        if (!failure) lists_.insert(key, list);
        Q_EMIT loadFinished(key);
    }
    // The failure is rethrown even when a newer load took over the key, so a refresh caller still
    // sees its own error.
    if (failure) std::rethrow_exception(failure);
    co_return list;
}

void CategoryLists::clear() {
    lists_.clear();
    // With running_ empty, no load in flight matches its number, so its answer is neither stored
    // nor signalled.
    running_.clear();
}
