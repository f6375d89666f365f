#pragma once
// One row of the task list sheet: the urgent and important marks, the item's text and dates,
// and "完成"/"恢复", the alarm and "删除". Ticking a mark or editing the text rewrites the item's
// title and content in place and tells the sheet, which keeps a copy for "保存". Also the
// sheet's filter chips.

#include "pages/chat/task_list_model.h"

#include <QAbstractButton>
#include <QCoroTask>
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

class TaskItem : public QWidget {
    Q_OBJECT
public:
    TaskItem(TaskRecord task, std::optional<QString> theme, QWidget* parent = nullptr);

    const TaskRecord& task() const { return task_; }
    bool isUrgent() const { return urgent_; }
    bool isImportant() const { return important_; }
    QWidget* dragHandle() const { return handle_; }

    void toggleUrgent();
    void toggleImportant();
    // "编辑任务"; "确定" with a text not blank writes it and reports the change.
    QCoro::Task<> showEditDialog();

Q_SIGNALS:
    void toggleRequested();
    void deleteRequested();
    void changed();
    void createReminderRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    QPushButton* toggle_ = nullptr;
    QWidget* handle_ = nullptr;
    bool editing_ = false;
};

// A pill: "label (count)", filled when selected.
class FilterChip : public QPushButton {
    Q_OBJECT
public:
    FilterChip(QString label, QWidget* parent = nullptr);
    void setState(bool selected, int count);
    bool isSelected() const { return selected_; }

private:
    QString label_;
    bool selected_ = false;
};
