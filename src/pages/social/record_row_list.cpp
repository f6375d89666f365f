/*
 * Holds the object records of a backend list and maps them onto the rows of a LazyRowList.
 * setRecords finds the shortest middle stretch that differs between the old and new records. It
 * then has the base rebuild rows in that stretch, or remove and insert them, and calls the factory
 * through createRow only when a row is needed. Every row is estimated at the fixed rowHeight.
 */
#include "pages/social/record_row_list.h"

#include <utility>

RecordRowList::RecordRowList(RowFactory factory, int rowHeight, QWidget* parent, int endRoom)
    : LazyRowList({.verticalMargin = 4, .sideMargin = 0, .maxBuilt = 120, .followsEnd = false, .endRoom = endRoom},
                  parent),
      factory_(std::move(factory)),
      rowHeight_(rowHeight) {}

int RecordRowList::estimatedHeight(int) const { return rowHeight_; }

QWidget* RecordRowList::createRow(int index, QWidget* parent) {
    // Counts every row built, including rows built again later.
    ++rowsBuilt_;
    return factory_(records_.at(size_t(index)), parent);
}

void RecordRowList::setRecords(const Json& records) {
    std::vector<Json> next;
    if (records.is_array()) {
        next.reserve(records.size());
        for (const Json& record : records)
            if (record.is_object()) next.push_back(record);
    }
    // What stayed the same at both ends keeps its rows; only the middle changes.
    const size_t oldCount = records_.size(), newCount = next.size();
    size_t front = 0;
    while (front < oldCount && front < newCount && records_[front] == next[front]) ++front;
    size_t back = 0;
    // The bound oldCount - front stops the back match from overlapping the front one. Example: old
    // [A,B,C] and new [A,C] give front 1 and back 1, so the old middle has 1 record and the new
    // middle 0, and removeRows(1, 1) runs.
    while (back < oldCount - front && back < newCount - front &&
           records_[oldCount - 1 - back] == next[newCount - 1 - back])
        ++back;
    const int at = int(front);
    const int oldMiddle = int(oldCount - front - back), newMiddle = int(newCount - front - back);
    const std::vector<Json> old = std::exchange(records_, std::move(next));
    // With equal middles, such as [A,B,C] to [A,X,C], only row 1 is rebuilt. An identical list
    // gives two empty middles, so nothing is rebuilt and no relayout happens, though recordsShown
    // is still emitted.
    if (oldMiddle == newMiddle) {
        // The same places: each changed record's row is built again where it stands.
        for (int i = at; i < at + newMiddle; ++i)
            if (old[size_t(i)] != records_[size_t(i)]) rebuildRow(i);
    } else {
        removeRows(at, oldMiddle);
        insertRows(at, newMiddle);
    }
    if (oldMiddle > 0 || newMiddle > 0) relayout(false);
    Q_EMIT recordsShown();
}

void RecordRowList::rebuildAll() {
    for (int i = 0; i < rowCount(); ++i)
        if (rowAt(i)) rebuildRow(i);
    // Relays out even when no row was built, since rebuilt rows may have new heights.
    relayout(false);
}
