#pragma once
// The editor of one category's items in the edit sheet of a bubble's list: every item, completed
// ones too, under the filters 全部, 未完成 and 已完成; rows dragged into a new order, marked,
// edited, completed or reopened, deleted or made into a reminder; the title and order changes
// sent by "保存". 工作 means the work tasks (changed through the plan endpoints), any other
// name a sub-category of records.
//
// The rows stand on the kit's lazy row list: a row is built as it comes near the sight and let
// go far from it, so a category of ten thousand items opens as fast as one of ten. A row holds
// buttons and marks a screen reader and the keyboard reach one by one, which a painting
// delegate would not give. A change to one item draws that row again; a drag moves one row.

#include "pages/chat/task_list_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

struct PageContext;
class FilterChip;
class LazyRowList;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class TaskItem;
class TaskRowList;

class TaskListWidget : public QWidget {
    Q_OBJECT
public:
    TaskListWidget(PageContext& context, QString category, std::optional<QString> theme, QWidget* parent = nullptr);
    ~TaskListWidget() override;

    const QString& category() const { return category_; }
    TaskListModel& model() { return model_; }
    bool isLoading() const { return loading_; }
    // The rows built now, in the order shown (rows far from the sight are not built).
    QList<TaskItem*> rows() const;
    LazyRowList* rowList() const;
    // The row of the shown item at that place, built when it was not.
    TaskItem* rowAt(int index);
    // What the sheet did to the backend: a completion, a restore, a deletion or a saved item.
    bool hasChangedBackend() const { return changedBackend_; }

    QCoro::Task<> loadPlans();
    void setFilter(TaskListModel::Filter filter);
    // A drag: the new position counted with the dragged row still in place.
    void reorder(int oldIndex, int newIndex);
    QCoro::Task<> togglePlanStatus(TaskRecord item);
    QCoro::Task<> deletePlan(TaskRecord item);
    QCoro::Task<> saveAllChanges();
    QCoro::Task<> createReminderFromTask(TaskRecord item);
    // "编辑任务" for the item; the dialog belongs to the sheet, so a reload does not end it, and
    // its text goes to the item of that id as it is then.
    QCoro::Task<> editTask(TaskRecord item);

Q_SIGNALS:
    // A save without failures was confirmed: the sheet closes with true.
    void saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeRow(int index, QWidget* parent);
    void rebuild(bool toTop = false);
    void showRows(bool toTop);
    void showCounts();
    void redrawRow(const TaskRecord& item);
    int dropIndexAt(int containerY) const;
    void showDropLine(int index);
    void dragTo(const QPoint& global);
    void endDrag();
    void changeBackend() { changedBackend_ = true; }

    PageContext& context_;
    QString category_;
    std::optional<QString> theme_;
    TaskListModel model_;
    bool loading_ = true;
    int loadGeneration_ = 0;
    bool changedBackend_ = false;
    FilterChip* chips_[3] = {};
    QPushButton* save_ = nullptr;
    QStackedWidget* area_ = nullptr;
    TaskRowList* list_ = nullptr;
    QWidget* dropLine_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QSet<QString> editing_;
    // The drag in progress: the handle pressed, the row's place, where the pointer is.
    QPointer<QWidget> dragHandle_;
    int dragRow_ = -1;
    int dragStartY_ = 0;
    bool dragging_ = false;
    QPoint dragGlobal_;
    int autoScrollStep_ = 0;
    QTimer* autoScroll_ = nullptr;
};

// The edit sheet: a header with the category and a close button over the list, 0.8 of the
// window high, dragged between 0.5 and 0.95. True when a save without failures closed it.
// `onChanged` runs when the sheet closes in any other way after it changed what the backend
// holds (a completion, a restore, a deletion, a save whose box was dismissed), so that the
// lists showing the category can load it again. The sheet closes with the page of `owner`.
QCoro::Task<bool> showTaskListSheet(PageContext& context, QWidget* host, QString category,
                                    std::optional<QString> theme, std::function<void()> onChanged = {},
                                    QWidget* owner = nullptr);
