#pragma once
// The pending items of each category, shared by every bubble of the assistant chat: one load per
// category and user, kept until a change refreshes it. Keyed by the user's id, "|" and the
// category name (12|工作). The category 工作 is the work tasks; any other name is a sub-category
// of records. Each signed-in session has its own, which goes with it, so nothing of one user
// reaches the next.

#include "models/json.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class ApiService;

class CategoryLists : public QObject {
    Q_OBJECT
public:
    static inline const QString kWorkCategory = QStringLiteral("工作");

    explicit CategoryLists(ApiService& api, QObject* parent = nullptr);

    // The user's id in decimal (0 without one), "|" and the category.
    static QString cacheKey(std::optional<qint64> userId, const QString& category);

    // The list the last successful load gave, when there is one.
    std::optional<Json> cachedList(const QString& key) const;
    bool hasCachedList(const QString& key) const { return lists_.contains(key); }
    // A load of the key is running; `loadFinished` tells when it ends.
    bool isLoading(const QString& key) const { return running_.contains(key); }
    // Starts the one shared load when the key has neither a list nor a running load.
    void ensureLoaded(std::optional<qint64> userId, const QString& category);
    // Loads again and yields the new list; a failure is thrown and the older list stays. Of two
    // refreshes of one key, the one started last is kept, whichever answer comes first.
    QCoro::Task<Json> refresh(std::optional<qint64> userId, QString category);
    // Forgets every list and every running load's answer.
    void clear();

Q_SIGNALS:
    // The newest load of the key ended; without a list, it failed.
    void loadFinished(const QString& key);

private:
    QCoro::Task<Json> load(std::optional<qint64> userId, QString category);
    void startSharedLoad(std::optional<qint64> userId, QString category);

    ApiService& api_;
    QHash<QString, Json> lists_;
    // The number of the newest load started for each key that is still running.
    QHash<QString, quint64> running_;
    quint64 nextLoad_ = 0;
};
