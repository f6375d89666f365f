#pragma once
// A lazy list of backend records (friends, friend requests, search results): one row widget per
// record in or near the sight, made by the owner's factory. New records are compared with the
// ones shown: a record that is unchanged keeps its row, a changed one gets its row built again,
// records added or gone take or give up their places; a list that comes back the same changes
// nothing.

#include "models/json.h"
#include "widgets/lazy_row_list.h"

#include <functional>
#include <vector>

class RecordRowList : public LazyRowList {
    Q_OBJECT
public:
    // The row of a record, a child of parent.
    using RowFactory = std::function<QWidget*(const Json& record, QWidget* parent)>;

    // endRoom: space below the last row, for a floating button over the list.
    RecordRowList(RowFactory factory, int rowHeight, QWidget* parent = nullptr, int endRoom = 0);

    // The list's objects (anything else is left out), in order.
    void setRecords(const Json& records);
    const std::vector<Json>& records() const { return records_; }
    // Every built row made again (the theme changed); the others are made anew when they come near.
    void rebuildAll();
    // The built row of a record, or null.
    QWidget* builtRow(int index) const { return rowAt(index); }
    // Rows made since the list was made.
    int rowsBuilt() const { return rowsBuilt_; }

Q_SIGNALS:
    // After the rows were laid out for new records.
    void recordsShown();

protected:
    QWidget* createRow(int index, QWidget* parent) override;
    int estimatedHeight(int index) const override;

private:
    RowFactory factory_;
    int rowHeight_;
    std::vector<Json> records_;
    int rowsBuilt_ = 0;
};
