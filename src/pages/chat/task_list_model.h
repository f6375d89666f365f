#pragma once
// What the task list sheet holds, without a window: every item of a category as loaded, the
// items shown under the filter (the same objects), the urgency order until the first drag, the
// drag's mirror into the full list and its numbering, and the copies of changed items waiting
// for "保存". Also the texts of one row: its base text, its marks rewritten into the title and
// its dates.

#include "models/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One work task or record, held as the backend sent it; the sheet and its rows change some keys
// in place, and every list of the sheet shares the one object.
using TaskRecord = std::shared_ptr<Json>;

namespace task_text {

// The title when it is not blank (untrimmed), else the content, else the empty text.
QString baseText(const Json& item);
bool isCompleted(const Json& item);
// The base text without its leading run of 紧急 and 重要, trimmed, with the marks put back in
// front: 重要 before 紧急 when both are set.
QString updatedTitle(const QString& baseText, bool urgent, bool important);
// "M/d HH:mm" of an ISO 8601 date-time ("T" or a blank; a zone designator is read but not
// converted); the empty text for an empty text, another type, or a text that does not parse.
QString formatDate(const Json& value);
// The name a deletion asks about: the title when not blank, else the content, else "未命名".
QString deleteName(const Json& item);
// A key for an item's id as it came (an integer, or anything else the backend sent).
QString idKey(const Json& item);

}  // namespace task_text

class TaskListModel {
public:
    enum class Filter { kAll, kPending, kCompleted };

    // The loaded list. Pending copies show through: their titles, contents and order.
    void setPlans(const Json& list);
    void setFilter(Filter filter);
    Filter filter() const { return filter_; }

    const QList<TaskRecord>& plans() const { return plans_; }
    const QList<TaskRecord>& filteredPlans() const { return filtered_; }
    int count(Filter filter) const;
    bool hasReordered() const { return hasReordered_; }

    // A drag as the list reports it: the new position counted with the dragged row still in place.
    void reorder(int oldIndex, int newIndex);
    // A copy of the item, in its current state, waits for "保存" (a later change replaces it).
    void storeChange(const TaskRecord& item);
    // A deleted item is not saved again.
    void dropChange(const Json& item);

    struct PendingChange {
        QString key;
        Json copy;
    };
    const QList<PendingChange>& pendingChanges() const { return pending_; }
    bool hasPendingChanges() const { return !pending_.isEmpty(); }
    // Keeps only the changes whose keys are given (the ones that failed to save).
    void keepChanges(const QList<QString>& keys);

private:
    void updateFilteredPlans();
    void applyPending();

    QList<TaskRecord> plans_;
    QList<TaskRecord> filtered_;
    Filter filter_ = Filter::kPending;
    bool hasReordered_ = false;
    QList<PendingChange> pending_;
    QHash<QString, int> pendingIndex_;
};
