#include "pages/chat/task_list_model.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace task_text {

namespace {

QString textOf(const Json& item, const char* key) {
    if (!item.is_object() || !item.contains(key)) return {};
    const Json& value = item.at(key);
    return value.is_string() ? json::text(value) : QString();
}

}  // namespace

QString baseText(const Json& item) {
    const QString title = textOf(item, "title");
    if (!title.trimmed().isEmpty()) return title;
    return textOf(item, "content");
}

bool isCompleted(const Json& item) { return textOf(item, "status") == QLatin1String("completed"); }

QString updatedTitle(const QString& baseText, bool urgent, bool important) {
    static const QRegularExpression leadingMarks(QStringLiteral("^(紧急|重要)+"));
    QString title = QString(baseText).remove(leadingMarks).trimmed();
    if (urgent) title.prepend(QStringLiteral("紧急"));
    if (important) title.prepend(QStringLiteral("重要"));
    return title;
}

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

QString deleteName(const Json& item) {
    const QString title = textOf(item, "title");
    if (!title.trimmed().isEmpty()) return title;
    const QString content = textOf(item, "content");
    return content.isEmpty() ? QStringLiteral("未命名") : content;
}

QString idKey(const Json& item) {
    if (!item.is_object() || !item.contains("id")) return QStringLiteral("null");
    return json::dump(item.at("id"));
}

}  // namespace task_text

void TaskListModel::setPlans(const Json& list) {
    QList<TaskRecord> loaded;
    if (list.is_array()) {
        loaded.reserve(qsizetype(list.size()));
        for (const Json& item : list)
            if (item.is_object()) loaded << std::make_shared<Json>(item);
    }
    plans_ = std::move(loaded);
    applyPending();
    updateFilteredPlans();
}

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
    std::stable_sort(ordered.begin(), ordered.end(), [](const TaskRecord& a, const TaskRecord& b) {
        return a->at("sort_order").get<qint64>() > b->at("sort_order").get<qint64>();
    });
    for (int n = 0; n < slots.size(); ++n) plans_[slots[n]] = ordered[n];
}

void TaskListModel::setFilter(Filter filter) {
    filter_ = filter;
    updateFilteredPlans();
}

int TaskListModel::count(Filter filter) const {
    if (filter == Filter::kAll) return int(plans_.size());
    const auto completed = std::count_if(plans_.begin(), plans_.end(),
                                         [](const TaskRecord& item) { return task_text::isCompleted(*item); });
    return int(filter == Filter::kCompleted ? completed : plans_.size() - completed);
}

void TaskListModel::updateFilteredPlans() {
    filtered_.clear();
    filtered_.reserve(plans_.size());
    for (const TaskRecord& item : std::as_const(plans_)) {
        const bool completed = task_text::isCompleted(*item);
        if (filter_ == Filter::kAll || (filter_ == Filter::kCompleted) == completed) filtered_ << item;
    }
    if (hasReordered_) return;
    auto rank = [](const TaskRecord& item) {
        const Json& j = *item;
        const QString title = j.contains("title") && j.at("title").is_string() ? json::text(j.at("title")) : QString();
        if (title.contains(QStringLiteral("紧急"))) return 0;
        if (title.contains(QStringLiteral("重要"))) return 1;
        return 2;
    };
    std::stable_sort(filtered_.begin(), filtered_.end(),
                     [&rank](const TaskRecord& a, const TaskRecord& b) { return rank(a) < rank(b); });
}

void TaskListModel::reorder(int oldIndex, int newIndex) {
    if (oldIndex < 0 || oldIndex >= filtered_.size()) return;
    if (oldIndex < newIndex) --newIndex;
    newIndex = std::clamp(newIndex, 0, int(filtered_.size()) - 1);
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
        if (from < target) --target;
        plans_.insert(target, moved);
    }

    const int length = int(filtered_.size());
    for (int i = 0; i < length; ++i) {
        (*filtered_[i])["sort_order"] = length - i;
        storeChange(filtered_[i]);
    }
}

void TaskListModel::storeChange(const TaskRecord& item) {
    const QString key = task_text::idKey(*item);
    const auto found = pendingIndex_.constFind(key);
    if (found != pendingIndex_.cend()) {
        pending_[*found].copy = *item;
        return;
    }
    pendingIndex_.insert(key, int(pending_.size()));
    pending_.append({key, *item});
}

void TaskListModel::dropChange(const Json& item) {
    const QString key = task_text::idKey(item);
    if (!pendingIndex_.contains(key)) return;
    QList<QString> keep;
    for (const PendingChange& change : std::as_const(pending_))
        if (change.key != key) keep << change.key;
    keepChanges(keep);
}

void TaskListModel::keepChanges(const QList<QString>& keys) {
    QList<PendingChange> kept;
    for (PendingChange& change : pending_)
        if (keys.contains(change.key)) kept.append(std::move(change));
    pending_ = std::move(kept);
    pendingIndex_.clear();
    for (int i = 0; i < pending_.size(); ++i) pendingIndex_.insert(pending_[i].key, i);
}
