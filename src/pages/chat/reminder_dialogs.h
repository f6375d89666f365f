#pragma once
// The chat page's reminder dialogs: "创建提醒" and what follows its save (the friends' reminders,
// the local schedule or the device's list, the snack bar), "全部提醒" of the reminders that have
// not fired, its deletion, and "编辑提醒". Every change is followed by a re-sync of the local
// schedule; a failed re-sync after a change that succeeded is logged, and the success shows.

#include "models/json.h"
#include "pages/chat/create_reminder_dialog.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <optional>

struct PageContext;
class ReminderForm;
class QPushButton;

class AllRemindersDialog : public QDialog {
    Q_OBJECT
public:
    AllRemindersDialog(QList<Json> items, QWidget* parent);
    const QList<Json>& items() const { return items_; }
    // What closes the list or acts on it besides a deletion: "关闭" and the cards.
    QList<QWidget*> waysOut() const;
    // The delete button last clicked.
    QAbstractButton* deletingButton() const { return deleting_; }

Q_SIGNALS:
    void editRequested(const Json& item);
    void deleteRequested(const Json& item);

private:
    QList<Json> items_;
    QWidget* body_ = nullptr;
    QPushButton* close_ = nullptr;
    QPointer<QAbstractButton> deleting_;
};

class EditReminderDialog : public QDialog {
    Q_OBJECT
public:
    EditReminderDialog(PageContext& context, Json item, QWidget* parent);
    ReminderForm* form() const { return form_; }
    QCoro::Task<> save();

private:
    PageContext& context_;
    Json item_;
    ReminderForm* form_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool saving_ = false;
};

class ReminderDialogs : public QObject {
    Q_OBJECT
public:
    // The controller of a page, made as its child on first use.
    static ReminderDialogs* of(PageContext& context, QWidget* page);
    ReminderDialogs(PageContext& context, QWidget* page);

    // Opens "创建提醒" with the text, or empty; returns at once.
    void showReminderDialog(std::optional<QString> prefilledContent = std::nullopt);
    QCoro::Task<> showAllRemindersDialog();
    void showEditReminderDialog(Json item);

private:
    QCoro::Task<> runCreate(QString prefilled);
    QCoro::Task<> finishCreate(CreateReminderDialog::Created created);
    QCoro::Task<> runList(QList<Json> items);
    QCoro::Task<> deleteReminder(Json item, QPointer<AllRemindersDialog> list);
    QCoro::Task<> runEdit(Json item);
    // Brings the local schedule up to date; a failure is only logged.
    QCoro::Task<> resync(QString after);

    PageContext& context_;
    QPointer<QWidget> page_;
    bool deleting_ = false;
    // The size of the dialog that "全部提醒" left, for the list that follows it.
    QSize listSize_;
};
