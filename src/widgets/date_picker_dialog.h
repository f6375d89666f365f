#pragma once
// A Chinese calendar for choosing one day within a range, opened with open() and awaited.

#include <QCoroTask>
#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    // initial is held inside [first, last].
    DatePickerDialog(QWidget* parent, QDate initial, QDate first, QDate last);

    QDate selectedDate() const;
    QCalendarWidget* calendar() const { return calendar_; }

    // The picked day, or nullopt when the user cancelled.
    static QCoro::Task<std::optional<QDate>> pick(QWidget* parent, QDate initial, QDate first, QDate last);

private:
    QCalendarWidget* calendar_;
};
