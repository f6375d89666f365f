/*
 * A modal calendar dialog for picking one day between two bounds. The static pick() builds the
 * dialog, opens it without blocking and awaits its finished signal. It then reads the selected day
 * only when the dialog was accepted, and schedules the dialog's deletion on the way out.
 */
#include "widgets/date_picker_dialog.h"
#include "async/owned_wait.h"

#include <QCalendarWidget>
#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

DatePickerDialog::DatePickerDialog(QWidget* parent, QDate initial, QDate first, QDate last) : QDialog(parent) {
    setObjectName(QStringLiteral("datePickerDialog"));
    setWindowTitle(QStringLiteral("选择日期"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar_->setAccessibleName(QStringLiteral("日期"));
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setDateRange(first, last);
    // std::clamp needs first <= last. For example, with an initial day of 2 March in the range 5
    // March to 10 March, the calendar starts on 5 March.
    calendar_->setSelectedDate(std::clamp(initial, first, last));
    layout->addWidget(calendar_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("datePickerOk"));
    ok->setAccessibleName(QStringLiteral("确定"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click or Enter on a day accepts the dialog at once, as the OK button does.
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QDate DatePickerDialog::selectedDate() const { return calendar_->selectedDate(); }

QCoro::Task<std::optional<QDate>> DatePickerDialog::pick(QWidget* parent, QDate initial, QDate first, QDate last) {
    auto* raw = new DatePickerDialog(parent, initial, first, last);
    QPointer dialog(raw);
    dialog->open();
    // The dialog is watched through raw, so the wait can still end if dialog has been cleared by
    // then.
    const std::optional<int> result = co_await untilSignal(static_cast<QDialog*>(raw), &QDialog::finished);
    // The dialog was destroyed during the wait, for example with its parent window, so there is
    // nothing to read and nothing to delete.
    if (!dialog) co_return std::nullopt;
    // Deletion is deferred, so selectedDate() below still reads a live calendar.
    dialog->deleteLater();
    if (!result || *result != QDialog::Accepted) co_return std::nullopt;
    co_return dialog->selectedDate();
}
