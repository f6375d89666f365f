/*
 * Builds the reminder editor that the reminder dialogs share, plus the helpers around it: fixed
 * repeat-type lists, time text, strict parsing of stored times and ids, picker rows, drawn icons
 * and an awaited confirm box. ReminderForm keeps the chosen date, minute-precision time and repeat
 * value in its own members. The text field, picker rows and chips only feed those members, and
 * showChoices copies date and time back into the row labels. The date and time pickers are
 * coroutines started from row clicks. Each checks through a QPointer that the form still exists
 * before it writes the pick back.
 */
#include "pages/chat/reminder_form.h"

#include "async/async.h"
#include "pages/social/flow_layout.h"
#include "platform/clock.h"
#include "services/log_service.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/scheme_style.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"
#include "widgets/time_wheel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace reminder_text {

// Built once on the first call and returned by reference, so callers may keep the reference. The
// order here is the order in which the chips appear.
const QList<RepeatChoice>& repeatChoices() {
    static const QList<RepeatChoice> choices{
        {QStringLiteral("单次"), QStringLiteral("once")},    {QStringLiteral("每小时"), QStringLiteral("hourly")},
        {QStringLiteral("每天"), QStringLiteral("daily")},   {QStringLiteral("每周"), QStringLiteral("weekly")},
        {QStringLiteral("每月"), QStringLiteral("monthly")}, {QStringLiteral("每年"), QStringLiteral("yearly")}};
    return choices;
}

// Same order as repeatChoices without "hourly", so the chips of a reminder made from a task cannot
// choose an hourly repeat.
const QList<RepeatChoice>& taskRepeatChoices() {
    static const QList<RepeatChoice> choices{{QStringLiteral("单次"), QStringLiteral("once")},
                                             {QStringLiteral("每天"), QStringLiteral("daily")},
                                             {QStringLiteral("每周"), QStringLiteral("weekly")},
                                             {QStringLiteral("每月"), QStringLiteral("monthly")},
                                             {QStringLiteral("每年"), QStringLiteral("yearly")}};
    return choices;
}

// Searches the full list of six. Every value of taskRepeatChoices is also in it, so those values
// resolve too; an unknown or empty value gives an empty string.
QString repeatLabel(const QString& value) {
    for (const RepeatChoice& choice : repeatChoices())
        if (choice.value == value) return choice.label;
    return {};
}

// The time is rebuilt from hour and minute, so seconds and milliseconds never reach the text:
// 08:30:45 is written as "08:30".
QString remindTimeText(QDate date, QTime time) {
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           QTime(time.hour(), time.minute()).toString(QStringLiteral("HH:mm"));
}

namespace {

// Digits only, as a strict decimal reading takes them.
int strictNumber(const QString& part) {
    // Only a non-empty run of ASCII digits is passed to toInt, so "+5", " 5" and "-1" throw even
    // where toInt alone would accept them. A digit run too long for an int makes toInt fail, and
    // that throws as well.
    bool ok = !part.isEmpty();
    for (const QChar c : part) ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int value = ok ? part.toInt(&ok) : 0;
    if (!ok)
        throw std::invalid_argument("FormatException: Invalid radix-10 number (at character 1)\n" + part.toStdString());
    return value;
}

}  // namespace

// Starts from the given now values and replaces each part only after it parsed, so every exit
// returns usable values. A non-string or empty value, or a wrong count of parts or fields, returns
// both now values without logging.
ReadTime readStoredRemindTime(const Json& remindTime, QDate nowDate, QTime nowTime) {
    ReadTime read{nowDate, nowTime};
    if (!remindTime.is_string()) return read;
    const QString text = json::text(remindTime);
    if (text.isEmpty()) return read;
    // "2024-05-01 08:30" as the dialogs send it, or the ISO form "2024-05-01T08:30:00" as the
    // task sheet does: a blank or a "T" between the date and the time.
    static const QRegularExpression kBetween(QStringLiteral("[ T]"));
    // A text with two blanks, or with both a blank and a "T", splits into more than two parts and
    // keeps both now values.
    const QStringList parts = text.split(kBetween);
    if (parts.size() != 2) return read;
    const QStringList day = parts[0].split(QLatin1Char('-'));
    const QStringList clock = parts[1].split(QLatin1Char(':'));
    // A stored time with seconds reads too, so saving an edited text never moves it to now.
    if (day.size() != 3 || (clock.size() != 2 && clock.size() != 3)) return read;
    try {
        // A month of 13 or a day of 32 still builds a QDate, but an invalid one, which the next
        // line turns into an error. The date is stored before the time is read, so a bad time
        // keeps the parsed date with the now time.
        const QDate date(strictNumber(day[0]), strictNumber(day[1]), strictNumber(day[2]));
        if (!date.isValid()) throw std::invalid_argument("Invalid date " + parts[0].toStdString());
        read.date = date;
        // Built from hour and minute only, so "08:30:59" reads as 08:30.
        const QTime time(strictNumber(clock[0]), strictNumber(clock[1]));
        // Seconds, also with a fraction ("00.000"), are read and dropped: the dialogs set minutes.
        if (clock.size() == 3) strictNumber(clock[2].section(QLatin1Char('.'), 0, 0));
        if (!time.isValid()) throw std::invalid_argument("Invalid time " + parts[1].toStdString());
        read.time = time;
    } catch (const std::invalid_argument& e) {
        // Only std::invalid_argument is caught here, so both the strictNumber failures and the
        // invalid date and time checks end in this log line.
        print(QStringLiteral("❌ [DEBUG] 解析提醒时间失败: ") + QString::fromStdString(e.what()));
    }
    return read;
}

// A value that is not an object, or has no "triggered" key, counts as not fired. For a present
// key, null, false and a numeric zero (0 or 0.0) count as not fired. True, any nonzero number, a
// string, an array and an object count as fired.
bool isUntriggered(const Json& reminder) {
    if (!reminder.is_object() || !reminder.contains("triggered")) return true;
    const Json& triggered = reminder.at("triggered");
    if (triggered.is_null()) return true;
    if (triggered.is_boolean()) return !triggered.get<bool>();
    if (triggered.is_number()) return triggered.get<double>() == 0;
    return false;
}

// An integer JSON id returns at once. Any other id, including a missing one and a floating value,
// goes through json::text and a character check that allows only digits and '-'. A '-' that does
// not lead passes that check but makes toLongLong fail, so "1-2" throws, as does a value past the
// qint64 range.
qint64 strictId(const Json& reminder) {
    const Json id = reminder.is_object() && reminder.contains("id") ? reminder.at("id") : Json();
    if (id.is_number_integer()) return id.get<qint64>();
    const QString text = json::text(id);
    bool ok = !text.isEmpty();
    for (const QChar c : text) ok = ok && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'));
    const qint64 value = ok ? text.toLongLong(&ok) : 0;
    if (!ok) throw std::invalid_argument("FormatException: Invalid radix-10 number\n" + text.toStdString());
    return value;
}

}  // namespace reminder_text

// The icon and both labels are transparent for the mouse, so a click anywhere on the row reaches
// the button. The value label goes back through the out-parameter for later updates. Its object
// name, name + "Value", is what the "#%1Value" rule targets. Every widget here is a child of row
// and is deleted with it.
QPushButton* pickerRow(const QString& name, const QIcon& icon, const QString& title, QLabel** value, QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setAccessibleName(title);
    row->setCursor(Qt::PointingHandCursor);
    // Its texts follow the desktop's scheme with the dialog.
    setSchemeStyleSheet(row, QStringLiteral("QPushButton#%1 { text-align: left; border: none;"
                                            " border-radius: 8px; background: transparent; min-height: 48px; }"
                                            "QPushButton#%1:hover { background: @schemeHover; }"
                                            "QLabel { background: transparent; }"
                                            "#%1Value { color: @schemeTextMuted; font-size: 13px; }")
                                 .arg(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(14);
    auto* mark = new QLabel(row);
    mark->setPixmap(icon.pixmap(22, 22));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(mark);
    // Created without a parent; the row's layout takes it over in the addLayout call below.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* heading = new QLabel(title, row);
    heading->setStyleSheet(QStringLiteral("font-size: 15px;"));
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    *value = new QLabel(row);
    (*value)->setObjectName(name + QStringLiteral("Value"));
    (*value)->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(heading);
    texts->addWidget(*value);
    layout->addLayout(texts, 1);
    return row;
}

QLabel* dialogHeading(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    return title;
}

// setWidget gives the body widget to the scroll area, and setWidgetResizable stretches it to the
// viewport width. The area goes back through the out-parameter for the caller to place, and the
// returned column is where content is added.
QVBoxLayout* scrollColumn(const QString& name, QWidget* parent, QScrollArea** area) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 4, 0);
    scroll->setWidget(body);
    *area = scroll;
    return column;
}

// Drawn around the centre (24, 24): a circle of radius 17, one hand straight up and one toward the
// lower right.
QIcon clockIcon(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        p.drawEllipse(QPointF(24, 24), 17, 17);
        p.drawLine(QPointF(24, 24), QPointF(24, 13));
        p.drawLine(QPointF(24, 24), QPointF(31, 28));
    });
}

// The same face moved down to (24, 26), with two bell arcs in the top corners and two feet below.
// Arc angles are in sixteenths of a degree as QPainter takes them, so 90 * 16 is a quarter turn.
QIcon alarmIcon(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        p.drawEllipse(QPointF(24, 26), 15, 15);
        p.drawLine(QPointF(24, 26), QPointF(24, 17));
        p.drawLine(QPointF(24, 26), QPointF(30, 30));
        p.drawArc(QRectF(5, 5, 14, 14), 90 * 16, 90 * 16);
        p.drawArc(QRectF(29, 5, 14, 14), 0, 90 * 16);
        p.drawLine(QPointF(14, 39), QPointF(11, 43));
        p.drawLine(QPointF(34, 39), QPointF(37, 43));
    });
}

// The time is cut to whole minutes here as in setTime, so time() never carries seconds. The
// choices and repeatType are independent. A repeatType that no choice offers leaves every chip
// unchecked, yet repeatType() still returns it until a chip is clicked.
ReminderForm::ReminderForm(Clock& clock, const QString& objectPrefix, const QString& content, QDate date, QTime time,
                           QString repeatType, QList<RepeatChoice> choices, QWidget* parent)
    : QWidget(parent), clock_(clock), date_(date), time_(QTime(time.hour(), time.minute())),
      repeatType_(std::move(repeatType)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    field_ = new QPlainTextEdit(this);
    field_->setObjectName(objectPrefix + QStringLiteral("Content"));
    field_->setAccessibleName(QStringLiteral("提醒内容"));
    field_->setPlaceholderText(QStringLiteral("请输入提醒内容（最多5000字）"));
    // Three text lines plus 18 pixels: with a line spacing of 20 the field is 78 pixels high.
    field_->setFixedHeight(field_->fontMetrics().lineSpacing() * 3 + 18);
    field_->setTabChangesFocus(true);
    ChineseTextSelectionControls::install(field_);
    field_->setPlainText(content);
    layout->addWidget(field_);
    auto* counter = new QLabel(this);
    counter->setObjectName(objectPrefix + QStringLiteral("Counter"));
    counter->setAlignment(Qt::AlignRight);
    setSchemeStyleSheet(counter, QStringLiteral("color: @schemeTextMuted; font-size: 12px;"));
    // Ties the field to kMaxContent and to the counter label. The initial content was set just
    // before this call.
    limitTextLength(field_, reminder_text::kMaxContent, counter);
    layout->addWidget(counter);

    // The icon colour is chosen once, against the scheme's ground at construction.
    const QColor icon = iconColorOn(schemeColorsOf(this).ground);
    QPushButton* dateRow = pickerRow(objectPrefix + QStringLiteral("Date"), icons::calendar(icon),
                                     QStringLiteral("日期"), &dateText_, this);
    QPushButton* timeRow = pickerRow(objectPrefix + QStringLiteral("Time"), clockIcon(icon),
                                     QStringLiteral("时间"), &timeText_, this);
    // The picker coroutines run detached. Each checks the form through a QPointer, so the form may
    // be closed while a picker is open.
    connect(dateRow, &QPushButton::clicked, this, [this] { fireAndForget(selectDate()); });
    connect(timeRow, &QPushButton::clicked, this, [this] { fireAndForget(selectTime()); });
    layout->addWidget(dateRow);
    layout->addWidget(timeRow);

    auto* heading = new QLabel(QStringLiteral("循环类型"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; margin-top: 6px;"));
    layout->addWidget(heading);
    // One row that wraps: six chips do not fit beside each other in a narrow window.
    auto* chipBox = new QWidget(this);
    chipBox->setObjectName(objectPrefix + QStringLiteral("RepeatChips"));
    auto* row = new FlowLayout(chipBox, 6);
    row->setContentsMargins(0, 0, 0, 0);
    // The exclusive group keeps at most one chip checked. repeatType_ changes only in each chip's
    // clicked handler, not through the group.
    chips_ = new QButtonGroup(this);
    chips_->setExclusive(true);
    for (const RepeatChoice& choice : choices) {
        auto* chip = new QPushButton(choice.label, chipBox);
        chip->setObjectName(objectPrefix + QStringLiteral("Repeat_") + choice.value);
        chip->setAccessibleName(choice.label);
        chip->setCheckable(true);
        chip->setChecked(choice.value == repeatType_);
        chip->setCursor(Qt::PointingHandCursor);
        setSchemeStyleSheet(
            chip, QStringLiteral("QPushButton { border: 1px solid @schemeFieldBorder; border-radius: 14px;"
                                 " padding: 4px 10px; background: @schemeSurface; color: @schemeText; }"
                                 "QPushButton:checked { background: @accentWash; border-color: @accent;"
                                 " color: @schemeAccentText; font-weight: 600; }"));
        chips_->addButton(chip);
        row->addWidget(chip);
        // Copied out of the loop variable so that each lambda owns its own value.
        const QString value = choice.value;
        connect(chip, &QPushButton::clicked, this, [this, value] { repeatType_ = value; });
    }
    // With a repeat type none of the chips offers, no chip is selected; the group keeps one
    // selected only once the user chose.
    layout->addWidget(chipBox);
    // Fills the date and time labels, which pickerRow created empty.
    showChoices();
}

QString ReminderForm::content() const { return field_->toPlainText(); }

// Matches by the object-name suffix, so the lookup takes a value such as "daily", not a label.
// Returns nullptr when no chip offers the value.
QAbstractButton* ReminderForm::chip(const QString& value) const {
    for (QAbstractButton* button : chips_->buttons())
        if (button->objectName().endsWith(QStringLiteral("Repeat_") + value)) return button;
    return nullptr;
}

void ReminderForm::setDate(QDate date) {
    date_ = date;
    showChoices();
}

void ReminderForm::setTime(QTime time) {
    time_ = QTime(time.hour(), time.minute());
    showChoices();
}

// Refreshes only the two value labels; the chips and the text field are left as they are.
void ReminderForm::showChoices() {
    dateText_->setText(date_.toString(QStringLiteral("yyyy-MM-dd")));
    timeText_->setText(time_.toString(QStringLiteral("HH:mm")));
}

// The range runs from today in local time, taken from the injected clock, to 365 days of seconds
// later, not one calendar year. The current date_ is offered as the starting pick. After the wait,
// a deleted form or a cancelled pick leaves the date unchanged.
QCoro::Task<> ReminderForm::selectDate() {
    QPointer self(this);
    const QDateTime now = clock_.now().toLocalTime();
    const QDate first = now.date();
    const QDate last = now.addSecs(365LL * 86400).date();
    const std::optional<QDate> picked = co_await DatePickerDialog::pick(window(), date_, first, last);
    if (!self || !picked) co_return;
    setDate(*picked);
}

// setTime strips any seconds the sheet returns; a cancelled pick or a deleted form changes
// nothing.
QCoro::Task<> ReminderForm::selectTime() {
    QPointer self(this);
    const std::optional<QTime> picked = co_await pickTimeFromSheet(window(), time_);
    if (!self || !picked) co_return;
    setTime(*picked);
}

// The QPointer turns a box destroyed during the wait into a false answer instead of an access to
// freed memory. Only a click on the confirm button answers true. The box is released with
// deleteLater after finished is emitted.
QCoro::Task<bool> askToConfirm(QWidget* parent, QString objectName, QString title, QString text, QString yes,
                               bool destructive) {
    QPointer box(new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent));
    box->setObjectName(objectName);
    // Plain text, so markup in the question is shown as typed.
    box->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(objectName + QStringLiteral("Cancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    QPushButton* confirm = box->addButton(yes, QMessageBox::AcceptRole);
    confirm->setObjectName(objectName + QStringLiteral("Yes"));
    confirm->setAccessibleName(yes);
    // Red on a button's neutral ground; the confirming action is the default, never "取消".
    if (destructive) confirm->setProperty("destructive", true);
    // Makes Enter trigger the confirming button.
    box->setDefaultButton(confirm);
    closeWithPage(box, parent);
    box->open();
    co_await untilSignal(static_cast<QDialog*>(box.data()), &QDialog::finished);
    const bool answered = box && box->clickedButton() == confirm;
    if (box) box->deleteLater();
    co_return answered;
}
