#pragma once
// "创建提醒": a reminder made by hand, optionally for some friends too. The dialog creates the
// reminder itself and stays open with its content while that fails, so a retry never doubles
// it; once the reminder exists it closes and its opener does the rest (friends, schedule).

#include "models/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QList>

#include <optional>

struct PageContext;
class QCheckBox;
class QPushButton;
class QVBoxLayout;
class ReminderForm;

class CreateReminderDialog : public QDialog {
    Q_OBJECT
public:
    // Result codes besides Rejected: the reminder was created; "全部提醒" was clicked.
    static constexpr int kCreated = 1;
    static constexpr int kShowAll = 2;

    struct Created {
        std::optional<qint64> id;
        QString content;
        QDateTime time;
        QString timeText;
        QString repeatType;
        // The friends to remind too: empty unless "👥 同时提醒好友" is ticked.
        QList<qint64> friendIds;
    };

    CreateReminderDialog(PageContext& context, const QString& prefilledContent, QWidget* parent);

    ReminderForm* form() const { return form_; }
    const Created& created() const { return created_; }
    bool remindsFriends() const { return remindFriends_; }
    const QList<qint64>& selectedFriends() const { return selected_; }
    const QList<Json>& friends() const { return friends_; }
    bool isLoadingFriends() const { return friendsLoading_; }

    QCoro::Task<> loadFriends();
    QCoro::Task<> save();

private:
    QCoro::Task<> setRemindFriends(bool on);
    // Builds the panel anew: after a load, or the flag changed.
    void showFriends();
    // Shows the selection on the boxes and the header's button, building nothing.
    void showSelection();
    bool everyoneSelected() const;

    PageContext& context_;
    ReminderForm* form_ = nullptr;
    QCheckBox* remindBox_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* panelBody_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* toggleAll_ = nullptr;
    bool remindFriends_ = false;
    QList<Json> friends_;
    QList<qint64> selected_;
    bool friendsLoading_ = false;
    std::optional<QString> friendsError_;
    bool saving_ = false;
    Created created_;
};
