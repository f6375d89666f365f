#pragma once
// The fields that the reminder dialogs share: the text (up to 5,000 characters, with a counter),
// the "日期" and "时间" rows with their pickers, and the "循环类型" chips. Also the texts and
// readings of reminder times and repeat types that the dialogs and their tests use.

#include "models/json.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QTime>
#include <QWidget>

#include <optional>

class Clock;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

struct RepeatChoice {
    QString label;
    QString value;
};

namespace reminder_text {

inline constexpr int kMaxContent = 5000;

// The six repeat types of a reminder, from "单次" to "每年".
const QList<RepeatChoice>& repeatChoices();
// The five of a reminder made from a task: "每小时" is not offered there.
const QList<RepeatChoice>& taskRepeatChoices();
// The label of a repeat type; empty for a value that is none of the six.
QString repeatLabel(const QString& value);

// "yyyy-MM-dd HH:mm", as the backend takes a new or changed reminder's time.
QString remindTimeText(QDate date, QTime time);

// A stored reminder time read back for editing: "yyyy-MM-dd HH:mm", also with ":ss", with a blank
// or a "T" between the date and the time. Any other
// shape keeps both `now` values; a date read before a time part that is not a number is kept.
struct ReadTime {
    QDate date;
    QTime time;
};
ReadTime readStoredRemindTime(const Json& remindTime, QDate nowDate, QTime nowTime);

// A reminder of the backend's list that has not fired: `triggered` absent, false or 0.
bool isUntriggered(const Json& reminder);
// A reminder's id: an integer, else its text parsed strictly as a decimal integer; throws
// std::invalid_argument otherwise.
qint64 strictId(const Json& reminder);

}  // namespace reminder_text

class ReminderForm : public QWidget {
    Q_OBJECT
public:
    // objectPrefix names the controls ("createReminder" gives "createReminderContent", ...).
    ReminderForm(Clock& clock, const QString& objectPrefix, const QString& content, QDate date, QTime time,
                 QString repeatType, QList<RepeatChoice> choices, QWidget* parent = nullptr);

    QString content() const;
    QDate date() const { return date_; }
    QTime time() const { return time_; }
    QString repeatType() const { return repeatType_; }
    QPlainTextEdit* field() const { return field_; }
    QAbstractButton* chip(const QString& value) const;

    void setDate(QDate date);
    void setTime(QTime time);

    // The pickers; a cancelled pick changes nothing.
    QCoro::Task<> selectDate();
    QCoro::Task<> selectTime();

private:
    void showChoices();

    Clock& clock_;
    QDate date_;
    QTime time_;
    QString repeatType_;
    QPlainTextEdit* field_ = nullptr;
    QLabel* dateText_ = nullptr;
    QLabel* timeText_ = nullptr;
    QButtonGroup* chips_ = nullptr;
};

// A button row with an icon, a title and a value under it; a click anywhere on it acts.
QPushButton* pickerRow(const QString& name, const QIcon& icon, const QString& title, QLabel** value, QWidget* parent);
// The bold title line at the top of the reminder and task dialogs.
QLabel* dialogHeading(const QString& text, QWidget* parent);
// A frameless scroll area that scrolls only down, holding a column whose layout is returned.
QVBoxLayout* scrollColumn(const QString& name, QWidget* parent, QScrollArea** area);
// The small clock face drawn for the "时间" row and the alarm of a task.
QIcon clockIcon(const QColor& color);
QIcon alarmIcon(const QColor& color);

// A question with "取消" (no) and a confirming button (yes, red when destructive), opened with
// open() and awaited; any other way of closing answers no.
QCoro::Task<bool> askToConfirm(QWidget* parent, QString objectName, QString title, QString text, QString yes,
                               bool destructive);
