#pragma once
// The editor of one category's items in the edit sheet of a bubble's list: every item, completed
// ones too, under the filters 全部, 未完成 and 已完成; rows dragged into a new order, marked,
// edited, completed or reopened, deleted or made into a reminder; the title and order changes
// sent by "保存". 工作 means the work tasks (changed through the plan endpoints), any other
// name a sub-category of records.

#include "pages/chat/task_list_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

struct PageContext;
class FilterChip;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TaskItem;

class TaskListWidget : public QWidget {
    Q_OBJECT
public:
    TaskListWidget(PageContext& context, QString category, std::optional<QString> theme, QWidget* parent = nullptr);

    const QString& category() const { return category_; }
    TaskListModel& model() { return model_; }
    bool isLoading() const { return loading_; }
    QList<TaskItem*> rows() const { return rows_; }

    QCoro::Task<> loadPlans();
    void setFilter(TaskListModel::Filter filter);
    // A drag: the new position counted with the dragged row still in place.
    void reorder(int oldIndex, int newIndex);
    QCoro::Task<> togglePlanStatus(TaskRecord item);
    QCoro::Task<> deletePlan(TaskRecord item);
    QCoro::Task<> saveAllChanges();
    QCoro::Task<> createReminderFromTask(TaskRecord item);

Q_SIGNALS:
    // A save without failures was confirmed: the sheet closes with true.
    void saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildRows();
    void showCounts();
    int rowAt(int y) const;
    void showDropLine(int index);

    PageContext& context_;
    QString category_;
    std::optional<QString> theme_;
    TaskListModel model_;
    bool loading_ = true;
    int loadGeneration_ = 0;
    FilterChip* chips_[3] = {};
    QPushButton* save_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listBody_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* dropLine_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QList<TaskItem*> rows_;
    int dragRow_ = -1;
    int dragStartY_ = 0;
    bool dragging_ = false;
};

// The edit sheet: a header with the category and a close button over the list, 0.8 of the
// window high, dragged between 0.5 and 0.95. True when a save without failures closed it.
QCoro::Task<bool> showTaskListSheet(PageContext& context, QWidget* host, QString category,
                                    std::optional<QString> theme);
