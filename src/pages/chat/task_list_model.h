#pragma once
// What the task list sheet holds, without a window: every item of a category as loaded, the
// items shown under the filter (the same objects), the urgency order until the first drag, the
// drag's mirror into the full list and its numbering, the marks each item's row shows, and the
// copies of changed items waiting for "保存". Also the texts of one row: its base text, its
// marks rewritten into the title and its dates.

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

// The title when it is not blank (untrimmed), else the content, else the empty text; a member
// of another type reads as absent.
QString baseText(const Json& item);
// The base text as a row shows it: line feeds as spaces, without the leading run of 紧急 and
// 重要 that the marks beside it already show (all of it when nothing else is left).
QString shownText(const Json& item);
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
// Why "保存" can never send this copy (an id that is not an integer, a sort order that is not
// an integer, a title of another type, or for records none at all); nothing when it can.
std::optional<QString> unsavableReason(const Json& copy, bool workTasks);

}  // namespace task_text

class TaskListModel {
public:
    enum class Filter { kAll, kPending, kCompleted };

    // The row's two marks; read from the text when the item is loaded.
    struct Marks {
        bool urgent = false;
        bool important = false;
        bool operator==(const Marks&) const = default;
    };

    // The loaded list. Pending copies show through: their titles, contents and order.
    void setPlans(Json list);
    void setFilter(Filter filter);
    Filter filter() const { return filter_; }

    const QList<TaskRecord>& plans() const { return plans_; }
    const QList<TaskRecord>& filteredPlans() const { return filtered_; }
    int count(Filter filter) const;
    bool hasReordered() const { return hasReordered_; }
    // The shown item with that id key, or null.
    TaskRecord findShown(const QString& key) const;
    TaskRecord find(const QString& key) const;

    // The marks of an item's row: as set by the row since the last load, else read from its text.
    Marks marks(const TaskRecord& item) const;
    void setMarks(const TaskRecord& item, Marks marks);

    // A drag as the list reports it: the new position counted with the dragged row still in place.
    // A drop where the drag started changes nothing and answers false.
    bool reorder(int oldIndex, int newIndex);
    // A copy of the item, in its current state, waits for "保存" (a later change replaces it).
    void storeChange(const TaskRecord& item);
    // A deleted item is not saved again.
    void dropChange(const Json& item);

    struct PendingChange {
        QString key;
        Json copy;
        // Counts the changes, so that a save takes off only what it sent.
        quint64 revision = 0;
        // It can never be saved and was reported so; not sent again until it changes.
        bool refused = false;
    };
    const QList<PendingChange>& pendingChanges() const { return pending_; }
    bool hasPendingChanges() const { return !pending_.isEmpty(); }
    // Keeps only the changes whose keys are given.
    void keepChanges(const QList<QString>& keys);
    // After a save: the copies sent and saved go unless the item changed again meanwhile; the
    // refused ones stay, marked, unless they changed meanwhile.
    struct Sent {
        QString key;
        quint64 revision = 0;
    };
    void settleSave(const QList<Sent>& saved, const QList<Sent>& refused);

private:
    void updateFilteredPlans();
    void applyPending();
    void reindexPending();

    QList<TaskRecord> plans_;
    QList<TaskRecord> filtered_;
    Filter filter_ = Filter::kPending;
    bool hasReordered_ = false;
    QList<PendingChange> pending_;
    QHash<QString, int> pendingIndex_;
    quint64 revision_ = 0;
    // Marks changed by a row since the last load, by the item they belong to.
    QHash<const Json*, Marks> marks_;
};
