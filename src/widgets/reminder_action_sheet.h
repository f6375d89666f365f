#pragma once
// The action sheet of a due reminder, on a bottom sheet over the main window: who set it, the
// reminder text and its time, and four answers: "知道了" closes with "complete", "1小时后提醒"
// with "snooze_1h", "明天同一时间提醒" with "snooze_tomorrow", "关闭" with "dismiss". Any other
// way of closing (the barrier, Escape) counts as "dismiss".

#include "models/json.h"
#include "services/reminders/reminder_sheet_queue.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

// The two cards of the sheet; a click on an answer finishes the sheet with its result text.
class ReminderActionSheetContent : public QWidget {
    Q_OBJECT
public:
    explicit ReminderActionSheetContent(const Json& record, QWidget* parent = nullptr);

Q_SIGNALS:
    void answered(const QString& result);
};

// Opens the sheet on `window` (sheets opened meanwhile stack over it) and resumes once it has
// closed and the handler of its answer has been started.
QCoro::Task<> showReminderActionSheet(QWidget* window, ReminderSheetHandlers handlers, Json record);
