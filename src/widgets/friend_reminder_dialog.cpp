/*
 * Collects a reminder's content, date and time and sends them in one create request for the friend
 * given at construction. The date and time rows open pickers in coroutines that check the dialog
 * still exists before storing a choice. The create coroutine puts the dialog into a loading state,
 * in which a SavingGuard holds the cancel button and the create button shows a spinner instead of
 * its text. A reply with a true boolean "success" accepts the dialog; run() opens it without
 * blocking, waits for finished and then deletes it.
 */
#include "widgets/friend_reminder_dialog.h"

#include "async/async.h"
#include "models/display_text.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/progress_ring.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"
#include "widgets/time_wheel.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A row with a label and its value under it; a click anywhere on it acts.
QPushButton* choiceRow(const QString& name, const QString& label, QLabel** value, QWidget* parent) {
    // The whole row is one button; its two labels let mouse events through so that a click on
    // either still triggers clicked.
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setAccessibleName(label);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(
        themedStyleSheet(QStringLiteral("QPushButton { text-align: left; border: 1px solid @hairline;"
                                        " border-radius: 8px; background: white; min-height: 52px; }"
                                        "QPushButton:hover { background: @listHover; }")));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(14, 6, 14, 6);
    layout->setSpacing(2);
    auto* title = new QLabel(label, row);
    title->setStyleSheet(
        themedStyleSheet(QStringLiteral("color: @subtleText; font-size: 13px; background: transparent;")));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    *value = new QLabel(row);
    (*value)->setObjectName(name + QStringLiteral("Value"));
    (*value)->setStyleSheet(QStringLiteral("font-size: 15px; background: transparent;"));
    (*value)->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(title);
    layout->addWidget(*value);
    return row;
}

}  // namespace

FriendReminderDialog::FriendReminderDialog(ApiService& api, SnackBarHost& snackBars, Clock& clock, qint64 friendId,
                                           QString friendName, QWidget* parent)
    : QDialog(parent), api_(api), snackBars_(snackBars), clock_(clock), friendId_(friendId) {
    setObjectName(QStringLiteral("friendReminderDialog"));
    // The name is passed through cappedForDisplay with 100 before it goes into the title; the same
    // string serves as the window title and the heading.
    const QString title = QStringLiteral("给 ") + cappedForDisplay(friendName, 100) + QStringLiteral(" 设置提醒");
    setWindowTitle(title);
    setModal(true);
    setMinimumSize(380, 440);
    // An hour from now: at 23:30 that is tomorrow's date and 00:30.
    const QDateTime inAnHour = clock_.now().toLocalTime().addSecs(3600);
    date_ = inAnHour.date();
    // Seconds are dropped from the start: a clock at 14:37:52 proposes 14:37 on the hour after.
    time_ = QTime(inAnHour.time().hour(), inAnHour.time().minute());

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("friendReminderTitle"));
    // Plain text, so a friend's name is never read as rich-text markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("提醒内容"), this));
    content_ = new QPlainTextEdit(this);
    content_->setObjectName(QStringLiteral("friendReminderContent"));
    content_->setAccessibleName(QStringLiteral("提醒内容"));
    content_->setPlaceholderText(QStringLiteral("例如：记得明天开会"));
    // Three lines of the field's font, plus 18 px for the frame and margins.
    content_->setFixedHeight(content_->fontMetrics().lineSpacing() * 3 + 18);
    ChineseTextSelectionControls::install(content_);
    layout->addWidget(content_);
    // Starts at "0/200"; limitTextLength keeps the counter in step from then on.
    counter_ = new QLabel(QStringLiteral("0/%1").arg(kMaxContent), this);
    counter_->setObjectName(QStringLiteral("friendReminderCounter"));
    counter_->setAlignment(Qt::AlignRight);
    counter_->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 12px;")));
    layout->addWidget(counter_);
    limitTextLength(content_, kMaxContent, counter_);

    QPushButton* dateRow = choiceRow(QStringLiteral("friendReminderDate"), QStringLiteral("日期"), &dateText_, this);
    QPushButton* timeRow = choiceRow(QStringLiteral("friendReminderTime"), QStringLiteral("时间"), &timeText_, this);
    // Each click starts its picker coroutine and returns at once; the coroutine outlives the click
    // handler.
    connect(dateRow, &QPushButton::clicked, this, [this] { fireAndForget(selectDate()); });
    connect(timeRow, &QPushButton::clicked, this, [this] { fireAndForget(selectTime()); });
    layout->addWidget(dateRow);
    layout->addWidget(timeRow);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("friendReminderCancel"));
    cancel_->setAccessibleName(QStringLiteral("取消"));
    create_ = new QPushButton(QStringLiteral("创建"), this);
    create_->setObjectName(QStringLiteral("friendReminderCreate"));
    create_->setAccessibleName(QStringLiteral("创建"));
    create_->setMinimumWidth(80);
    // A child of the create button, so it is drawn over the button and moved in its coordinates by
    // setLoading.
    spinner_ = new ProgressRing(ui_colors::kSubtleText, create_);
    spinner_->setObjectName(QStringLiteral("friendReminderSpinner"));
    spinner_->setFixedSize(18, 18);
    spinner_->hide();
    buttons->addWidget(cancel_);
    buttons->addWidget(create_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, [this] { fireAndForget(createReminder()); });
    // The labels are filled from the proposed date and time before the dialog is first shown.
    showChoices();
}

void FriendReminderDialog::showChoices() {
    dateText_->setText(date_.toString(QStringLiteral("yyyy-MM-dd")));
    timeText_->setText(time_.toString(QStringLiteral("HH:mm")));
}

QString FriendReminderDialog::remindTimeText() const {
    // Seconds are always written as 00, whatever time_ holds.
    return QDateTime(date_, QTime(time_.hour(), time_.minute(), 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void FriendReminderDialog::setLoading(bool loading) {
    loading_ = loading;
    // While the request runs "取消", Escape and the window's close button do nothing: closed
    // mid-request, the friend's reminder would be made without a word.
    if (loading)
        guard_ = std::make_unique<SavingGuard>(this, create_, QList<QWidget*>{cancel_}, QStringLiteral("创建中..."));
    else
        guard_.reset();
    // The button's text is emptied while loading so that only the spinner shows on it.
    create_->setText(loading ? QString() : QStringLiteral("创建"));
    // Centred on the button: an 80 by 30 button with an 18 px ring puts it at (31, 6).
    spinner_->move((create_->width() - spinner_->width()) / 2, (create_->height() - spinner_->height()) / 2);
    spinner_->setVisible(loading);
}

FriendReminderDialog::~FriendReminderDialog() = default;

QCoro::Task<> FriendReminderDialog::selectDate() {
    // The picker is awaited, and the dialog may be destroyed meanwhile; the QPointer tells whether
    // it still exists when the coroutine resumes.
    QPointer self(this);
    const QDateTime now = clock_.now().toLocalTime();
    const QDate first = now.date();
    // The last choosable day is 365 days of seconds ahead, so across a 29 February it falls one
    // day short of the same calendar date.
    const QDate last = now.addSecs(365LL * 86400).date();
    const std::optional<QDate> picked = co_await DatePickerDialog::pick(this, date_, first, last);
    // A cancelled picker returns no value and leaves the current choice unchanged.
    if (!self || !picked) co_return;
    date_ = *picked;
    showChoices();
}

QCoro::Task<> FriendReminderDialog::selectTime() {
    QPointer self(this);
    const std::optional<QTime> picked = co_await pickTimeFromSheet(this, time_);
    if (!self || !picked) co_return;
    time_ = *picked;
    showChoices();
}

QCoro::Task<> FriendReminderDialog::createReminder() {
    // A second press of "创建" while a request runs starts nothing.
    if (loading_) co_return;
    const QString content = content_->toPlainText().trimmed();
    // Content made only of whitespace counts as empty, and no request is sent.
    if (content.isEmpty()) {
        SnackBarHost::of(this, snackBars_).showMessage(QStringLiteral("请输入提醒内容"));
        co_return;
    }
    QPointer self(this);
    setLoading(true);
    // The time is read before the request, so choices made while it runs do not change what is
    // sent.
    const QString when = remindTimeText();
    try {
        const Json result = co_await api_.createFriendReminder(content, friendId_, when);
        // If the dialog was destroyed during the request, nothing further is touched.
        if (!self) co_return;
        setLoading(false);
        // Only a JSON object whose "success" is a boolean true counts; a string "true", the number
        // 1 or a missing key all take the failure branch.
        if (result.is_object() && result.contains("success") && result.at("success").is_boolean() &&
            result.at("success").get<bool>()) {
            // Accepting ends run()'s wait; the confirmation goes to the given host and not to one
            // looked up from the dialog, which is now closing.
            accept();
            snackBars_.showMessage(QStringLiteral("好友提醒已创建"));
        } else {
            // The backend's own message is shown when it has one; otherwise "创建失败" is shown.
            const QString message = json::lenientString(result, "message", QString());
            SnackBarHost::of(this, snackBars_).showMessage(message.isEmpty() ? QStringLiteral("创建失败") : message);
        }
    } catch (const std::exception& e) {
        // After a thrown error, the loading state is also left before the message shows, so the
        // user can try again.
        if (!self) co_return;
        setLoading(false);
        SnackBarHost::of(this, snackBars_).showMessage(QStringLiteral("创建失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<bool> FriendReminderDialog::run() {
    QPointer self(this);
    // open(), not exec(): the dialog is window-modal without a nested event loop, and the
    // coroutine waits for finished instead.
    open();
    // Ends with the dialog, should it be destroyed unanswered.
    const int result = co_await untilSignal(static_cast<QDialog*>(this), &QDialog::finished);
    // Deleted only if still alive; finished with Accepted comes only from accept() in
    // createReminder, while cancel and close reject.
    if (self) deleteLater();
    co_return result == QDialog::Accepted;
}
