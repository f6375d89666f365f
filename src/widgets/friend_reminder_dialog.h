#pragma once
// A one-time reminder that the backend delivers to a friend: content (up to 200 characters),
// a day from today to a year ahead and an hour and minute, proposed an hour from now.

#include <QCoroTask>
#include <QDate>
#include <QDialog>
#include <QTime>

#include <memory>

class ApiService;
class Clock;
class ProgressRing;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SavingGuard;
class SnackBarHost;

class FriendReminderDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxContent = 200;

    FriendReminderDialog(ApiService& api, SnackBarHost& snackBars, Clock& clock, qint64 friendId, QString friendName,
                         QWidget* parent = nullptr);
    ~FriendReminderDialog() override;

    // Shows the dialog until it closes; true once a reminder was created. The dialog deletes
    // itself afterwards.
    QCoro::Task<bool> run();

    QDate chosenDate() const { return date_; }
    QTime chosenTime() const { return time_; }
    bool isLoading() const { return loading_; }
    // The reminder's time as the backend takes it: "yyyy-MM-dd HH:mm:00".
    QString remindTimeText() const;

    QCoro::Task<> selectDate();
    QCoro::Task<> selectTime();
    QCoro::Task<> createReminder();

private:
    void setLoading(bool loading);
    void showChoices();

    ApiService& api_;
    SnackBarHost& snackBars_;
    Clock& clock_;
    qint64 friendId_;
    QDate date_;
    QTime time_;
    bool loading_ = false;
    QPlainTextEdit* content_;
    QLabel* counter_;
    QLabel* dateText_;
    QLabel* timeText_;
    QPushButton* cancel_;
    QPushButton* create_;
    ProgressRing* spinner_;
    std::unique_ptr<SavingGuard> guard_;
};
