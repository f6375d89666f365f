#pragma once
// One row of the task list sheet: the urgent and important marks, the item's text and dates,
// and "完成"/"恢复", the alarm and "删除". Ticking a mark rewrites the item's title and content
// in place and tells the sheet, which keeps a copy for "保存"; a click on the text asks the
// sheet for "编辑任务". Also the sheet's filter chips. Rows come by the dozen as the list
// scrolls: they paint their grounds and take fonts and palettes, no style sheet of their own.

#include "pages/chat/task_list_model.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include <optional>

class ClampedLabel;
class QLabel;

// A small square box with a label, ticked or not, in one colour.
class MarkToggle : public QAbstractButton {
    Q_OBJECT
public:
    MarkToggle(const QString& label, QColor color, int labelSize, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int labelSize_;
};

// A small rounded label that acts as a button, painted in its own colours.
class PillButton : public QPushButton {
    Q_OBJECT
public:
    PillButton(const QString& text, qreal radius, QWidget* parent);
    void setLook(const QColor& ink, const QColor& fill, int px, QFont::Weight weight);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    QColor ink_;
    QColor fill_;
    QMargins padding_{10, 3, 10, 3};
};

class TaskItem : public QWidget {
    Q_OBJECT
public:
    // The marks are read from the item's text unless given (the sheet keeps them for the row).
    TaskItem(TaskRecord task, std::optional<QString> theme, QWidget* parent = nullptr,
             std::optional<TaskListModel::Marks> marks = std::nullopt);

    const TaskRecord& task() const { return task_; }
    bool isUrgent() const { return urgent_; }
    bool isImportant() const { return important_; }
    TaskListModel::Marks marks() const { return {urgent_, important_}; }
    QWidget* dragHandle() const { return handle_; }

    void toggleUrgent();
    void toggleImportant();
    // The row shows this item (a reloaded copy of the one it showed) with these marks; drawn again
    // only when what it shows differs.
    void showTask(TaskRecord task, TaskListModel::Marks marks);
    // Its item changed in place (an edit): drawn again with these marks.
    void refresh(TaskListModel::Marks marks);

Q_SIGNALS:
    void toggleRequested();
    void deleteRequested();
    void changed();
    void createReminderRequested();
    void editRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTitle();
    void redraw();

    TaskRecord task_;
    bool urgent_ = false;
    bool important_ = false;
    MarkToggle* urgentMark_ = nullptr;
    MarkToggle* importantMark_ = nullptr;
    QWidget* textColumn_ = nullptr;
    ClampedLabel* text_ = nullptr;
    QLabel* completedDate_ = nullptr;
    QLabel* createdDate_ = nullptr;
    PillButton* toggle_ = nullptr;
    QWidget* handle_ = nullptr;
};

// A pill: "label (count)", filled when selected; its accessible name is its text.
class FilterChip : public QPushButton {
    Q_OBJECT
public:
    FilterChip(QString label, QWidget* parent = nullptr);
    void setState(bool selected, int count);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool selected_ = false;
};
