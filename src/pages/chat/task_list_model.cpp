/*
 * Reads and rewrites the task items that the sheet works with, and holds the sheet's list state.
 * The task_text helpers derive what a row shows and sends: its text, completed status, marked
 * title, short date, id key and save check. TaskListModel keeps every loaded item in plans_, the
 * items shown under the current filter in filtered_, row marks keyed by record address in marks_,
 * and edits waiting for "保存" in pending_. pending_ is indexed by key in pendingIndex_ and stamped
 * with a rising revision. A load reapplies the waiting edits before filtering, a reorder renumbers
 * the shown items and stores each one, and settleSave clears or flags edits according to the
 * server's answer.
 */
#include "pages/chat/task_list_model.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace task_text {

namespace {

// The key's text, with an empty string as the default.
QString textOf(const Json& item, const char* key) { return json::lenientString(item, key, QString()); }

// Compiled once and shared. It matches any run of leading marks, so "紧急重要买菜" loses "紧急重要".
const QRegularExpression& leadingMarks() {
    static const QRegularExpression pattern(QStringLiteral("^(紧急|重要)+"));
    return pattern;
}

}  // namespace

// A title made only of spaces counts as absent, and the content is used instead.
QString baseText(const Json& item) {
    const QString title = textOf(item, "title");
    if (!title.trimmed().isEmpty()) return title;
    return textOf(item, "content");
}

// Newlines become spaces for the clamped label. If stripping the leading marks leaves nothing (a
// title that is just "紧急"), the marked text is shown rather than a blank.
QString shownText(const Json& item) {
    QString text = baseText(item);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString rest = QString(text).remove(leadingMarks()).trimmed();
    return rest.isEmpty() ? text : rest;
}

// Only a status that is exactly the string "completed" counts; a non-object, a missing status or
// any other type is open.
bool isCompleted(const Json& item) {
    if (!item.is_object()) return false;
    const auto found = item.find("status");
    return found != item.end() && found->is_string() && found->get_ref<const std::string&>() == "completed";
}

// Old marks are stripped and the remainder is trimmed, so "紧急 买菜" with only important set becomes
// "重要买菜". With both flags set, "重要" ends up in front: "重要紧急买菜".
QString updatedTitle(const QString& baseText, bool urgent, bool important) {
    QString title = QString(baseText).remove(leadingMarks()).trimmed();
    if (urgent) title.prepend(QStringLiteral("紧急"));
    if (important) title.prepend(QStringLiteral("重要"));
    return title;
}

// Returns empty for a non-string, blank or unparsable value. A space at index 10 between date and
// time is treated as the ISO "T". The output is the month and day without zero padding, followed
// by the time as HH:mm.
QString formatDate(const Json& value) {
    if (!value.is_string()) return {};
    QString text = json::text(value).trimmed();
    if (text.isEmpty()) return {};
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) return {};
    // An offset is read as the parser reads it, into UTC; a plain or UTC time keeps its fields.
    if (parsed.timeSpec() == Qt::OffsetFromUTC) parsed = parsed.toUTC();
    return QStringLiteral("%1/%2 %3")
        .arg(parsed.date().month())
        .arg(parsed.date().day())
        .arg(parsed.time().toString(QStringLiteral("HH:mm")));
}

// The title unless blank, then the content, then "未命名" when the content is empty too.
QString deleteName(const Json& item) {
    const QString title = textOf(item, "title");
    if (!title.trimmed().isEmpty()) return title;
    const QString content = textOf(item, "content");
    return content.isEmpty() ? QStringLiteral("未命名") : content;
}

// The key is the id's JSON text, so a number 7 gives "7" and a string id keeps its quotes; a
// missing id gives "null".
QString idKey(const Json& item) {
    if (!item.is_object() || !item.contains("id")) return QStringLiteral("null");
    return json::dump(item.at("id"));
}

// The checks run in order and the first failure is returned. An integer id is always required;
// sort_order and title may be absent but must have the right type when present, and only work
// tasks may lack a title.
std::optional<QString> unsavableReason(const Json& copy, bool workTasks) {
    if (!copy.is_object() || !copy.contains("id") || !copy.at("id").is_number_integer())
        return QStringLiteral("ID 无效");
    const bool hasOrder = json::has(copy, "sort_order");
    if (hasOrder && !copy.at("sort_order").is_number_integer()) return QStringLiteral("排序号不是整数");
    const bool hasTitle = json::has(copy, "title");
    if (hasTitle && !copy.at("title").is_string()) return QStringLiteral("标题不是文字");
    if (!workTasks && !hasTitle) return QStringLiteral("没有标题");
    return std::nullopt;
}

}  // namespace task_text

// A non-array gives an empty list, and non-object entries are dropped. Marks are cleared, then
// waiting edits are reapplied, and only then is the list filtered, so the shown list already
// includes unsaved titles and order.
void TaskListModel::setPlans(Json list) {
    QList<TaskRecord> loaded;
    if (list.is_array()) {
        loaded.reserve(qsizetype(list.size()));
        for (Json& item : list)
            if (item.is_object()) loaded << std::make_shared<Json>(std::move(item));
    }
    plans_ = std::move(loaded);
    // Rows are made afresh for a load: their marks are read again from the loaded texts.
    marks_.clear();
    applyPending();
    updateFilteredPlans();
}

// Only items with a waiting edit are touched. Each gets the edit's title, content and sort_order.
// Those that then have an integer sort_order are re-sorted among their own positions, highest
// first, and all other items stay put. For example, waiting A (order 1), unrelated B, waiting C
// (order 3) gives C, B, A.
void TaskListModel::applyPending() {
    if (pending_.isEmpty()) return;
    // What shows is what "保存" will send: the waiting titles, and the waiting order among the
    // rows that have one.
    QList<int> slots;
    for (int i = 0; i < plans_.size(); ++i) {
        const auto found = pendingIndex_.constFind(task_text::idKey(*plans_[i]));
        if (found == pendingIndex_.cend()) continue;
        const Json& copy = pending_[*found].copy;
        Json& item = *plans_[i];
        for (const char* key : {"title", "content", "sort_order"}) {
            if (copy.contains(key)) item[key] = copy.at(key);
        }
        if (item.contains("sort_order") && item.at("sort_order").is_number_integer()) slots << i;
    }
    QList<TaskRecord> ordered;
    for (const int i : std::as_const(slots)) ordered << plans_[i];
    // Stable, so equal orders keep their loaded sequence. Descending, because reorder numbers the
    // top row highest.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TaskRecord& a, const TaskRecord& b) {
        return a->at("sort_order").get<qint64>() > b->at("sort_order").get<qint64>();
    });
    for (int n = 0; n < slots.size(); ++n) plans_[slots[n]] = ordered[n];
}

void TaskListModel::setFilter(Filter filter) {
    filter_ = filter;
    updateFilteredPlans();
}

// Counts over the whole list, not the shown one; the open count is the total minus the completed
// ones.
int TaskListModel::count(Filter filter) const {
    if (filter == Filter::kAll) return int(plans_.size());
    const auto completed = std::count_if(plans_.begin(), plans_.end(),
                                         [](const TaskRecord& item) { return task_text::isCompleted(*item); });
    return int(filter == Filter::kCompleted ? completed : plans_.size() - completed);
}

// A linear scan of the shown items; returns the first match, or null when none matches.
TaskRecord TaskListModel::findShown(const QString& key) const {
    for (const TaskRecord& item : filtered_)
        if (task_text::idKey(*item) == key) return item;
    return nullptr;
}

// Same as findShown, but over every loaded item, including those hidden by the filter.
TaskRecord TaskListModel::find(const QString& key) const {
    for (const TaskRecord& item : plans_)
        if (task_text::idKey(*item) == key) return item;
    return nullptr;
}

// Stored marks win. Otherwise the marks are read from the base text, as a new row would read them.
TaskListModel::Marks TaskListModel::marks(const TaskRecord& item) const {
    if (const auto found = marks_.constFind(item.get()); found != marks_.cend()) return *found;
    const QString base = task_text::baseText(*item);
    return {base.contains(QStringLiteral("紧急")), base.contains(QStringLiteral("重要"))};
}

void TaskListModel::setMarks(const TaskRecord& item, Marks marks) { marks_.insert(item.get(), marks); }

// The filter keeps the loaded order. After the user has reordered the list, that order stands and
// no ranking is applied.
void TaskListModel::updateFilteredPlans() {
    filtered_.clear();
    filtered_.reserve(plans_.size());
    for (const TaskRecord& item : std::as_const(plans_)) {
        const bool completed = task_text::isCompleted(*item);
        if (filter_ == Filter::kAll || (filter_ == Filter::kCompleted) == completed) filtered_ << item;
    }
    if (hasReordered_) return;
    // 紧急 first, and of those the ones also 重要; then 重要; then the rest. Each title is read
    // once, not at every comparison.
    const auto rank = [](const TaskRecord& item) {
        const QString title = json::lenientString(*item, "title", QString());
        const bool urgent = title.contains(QStringLiteral("紧急"));
        const bool important = title.contains(QStringLiteral("重要"));
        if (urgent) return important ? 0 : 1;
        return important ? 2 : 3;
    };
    std::vector<std::pair<int, TaskRecord>> ranked;
    ranked.reserve(size_t(filtered_.size()));
    for (const TaskRecord& item : std::as_const(filtered_)) ranked.emplace_back(rank(item), item);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < filtered_.size(); ++i) filtered_[i] = std::move(ranked[size_t(i)].second);
}

// newIndex is a drop position counted before removal, so moving down shifts it by one. In five
// rows, moving row 1 to 4 gives 3: the item lands between the old rows 3 and 4. It is clamped to
// the last row, and an invalid or unchanged move returns false.
bool TaskListModel::reorder(int oldIndex, int newIndex) {
    if (oldIndex < 0 || oldIndex >= filtered_.size()) return false;
    if (oldIndex < newIndex) --newIndex;
    newIndex = std::clamp(newIndex, 0, int(filtered_.size()) - 1);
    if (newIndex == oldIndex) return false;
    const TaskRecord moved = filtered_.takeAt(oldIndex);
    filtered_.insert(newIndex, moved);
    hasReordered_ = true;

    // The full list follows: the item lands right after the shown item now before it.
    const qsizetype from = plans_.indexOf(moved);
    if (from >= 0) {
        qsizetype target = 0;
        if (newIndex > 0) {
            const qsizetype before = plans_.indexOf(filtered_[newIndex - 1]);
            target = before >= 0 ? before + 1 : 0;
        }
        plans_.removeAt(from);
        // Removing the item first shifts every later position down by one.
        if (from < target) --target;
        plans_.insert(target, moved);
    }

    // The shown rows are renumbered from length down to 1, top first, and every shown row is
    // stored as waiting, even if only its number changed. Items hidden by the filter keep their
    // numbers.
    const int length = int(filtered_.size());
    for (int i = 0; i < length; ++i) {
        (*filtered_[i])["sort_order"] = length - i;
        storeChange(filtered_[i]);
    }
    return true;
}

// Stores a snapshot of the item's JSON now. A new revision on each store lets a save already in
// flight tell that the item changed after it was sent; a fresh edit also clears the refused flag.
void TaskListModel::storeChange(const TaskRecord& item) {
    const QString key = task_text::idKey(*item);
    const auto found = pendingIndex_.constFind(key);
    if (found != pendingIndex_.cend()) {
        PendingChange& change = pending_[*found];
        change.copy = *item;
        change.revision = ++revision_;
        change.refused = false;
        return;
    }
    pendingIndex_.insert(key, int(pending_.size()));
    pending_.append({key, *item, ++revision_, false});
}

// Removing an entry shifts the later indices, so the whole index is rebuilt.
void TaskListModel::dropChange(const Json& item) {
    const QString key = task_text::idKey(item);
    if (!pendingIndex_.contains(key)) return;
    pending_.removeAt(pendingIndex_.value(key));
    reindexPending();
}

// Keeps, in their order, only the changes whose keys are listed; the rest are discarded.
void TaskListModel::keepChanges(const QList<QString>& keys) {
    QList<PendingChange> kept;
    for (PendingChange& change : pending_)
        if (keys.contains(change.key)) kept.append(std::move(change));
    pending_ = std::move(kept);
    reindexPending();
}

// A sent change counts only if its entry still carries the revision that was sent. An item edited
// during the save stays waiting and is not flagged. Refused entries are flagged through pointers
// before anything is removed, so the pointers stay valid.
void TaskListModel::settleSave(const QList<Sent>& saved, const QList<Sent>& refused) {
    const auto unchanged = [this](const Sent& sent) -> PendingChange* {
        const auto found = pendingIndex_.constFind(sent.key);
        if (found == pendingIndex_.cend() || pending_[*found].revision != sent.revision) return nullptr;
        return &pending_[*found];
    };
    for (const Sent& sent : refused)
        if (PendingChange* change = unchanged(sent)) change->refused = true;
    QSet<QString> done;
    for (const Sent& sent : saved)
        if (unchanged(sent)) done.insert(sent.key);
    if (done.isEmpty()) return;
    pending_.removeIf([&done](const PendingChange& change) { return done.contains(change.key); });
    reindexPending();
}

// Must run after any removal from pending_, since pendingIndex_ stores list positions.
void TaskListModel::reindexPending() {
    pendingIndex_.clear();
    for (int i = 0; i < pending_.size(); ++i) pendingIndex_.insert(pending_[i].key, i);
}
