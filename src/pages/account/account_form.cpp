/*
 * Builds the pieces of the account pages: labelled line edits whose check shows a message below
 * them, ready-made email, code and password fields, and a countdown that gates resending a
 * verification code. It also provides a form that sends that code and submits, plus the white card
 * and style sheet around them. A FormField holds a check function: validate() runs it and shows
 * its message, and later typing only clears that message. EmailCodeForm ties the countdown and a
 * busy flag to the send and submit buttons. While a request runs, neither button acts, and sending
 * also waits until the countdown reaches zero.
 */
#include "pages/account/account_form.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "widgets/busy_button.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/icons.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"
#include "widgets/text_limit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {}

bool isValidEmail(const QString& text) {
    // The hyphen stands escaped: "[\w-\.]" is no valid class, and it is meant to admit "-".
    static const QRegularExpression pattern(QStringLiteral(R"(^[\w\-.]+@([\w-]+\.)+[\w-]{2,4}$)"));
    return pattern.match(text).hasMatch();
}

// Lays out a caption, then a row with the edit, then a hidden error label. The edit takes stretch
// 1, so widgets added beside it keep their own width. Object names derive from objectName: "email"
// gives emailRow, email and emailError.
FormField::FormField(const QString& objectName, const QString& label, const QIcon& icon, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName + QStringLiteral("Row"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(caption);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(objectName);
    edit_->setAccessibleName(label);
    edit_->setMinimumHeight(46);
    edit_->addAction(icon, QLineEdit::LeadingPosition);
    ChineseTextSelectionControls::install(edit_);
    caption->setBuddy(edit_);
    editRow_ = new QHBoxLayout;
    editRow_->setSpacing(12);
    editRow_->addWidget(edit_, 1);
    layout->addLayout(editRow_);
    error_ = new QLabel(this);
    error_->setObjectName(objectName + QStringLiteral("Error"));
    error_->setProperty("fieldError", true);
    error_->setTextFormat(Qt::PlainText);
    error_->hide();
    layout->addWidget(error_);
    // A message shown goes as soon as the text passes; typing never raises a new one.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // With no check set, any edit clears a shown message.
        if (!error_->isHidden() && (!check_ || check_(text).isEmpty())) {
            error_->clear();
            error_->hide();
        }
    });
}

QString FormField::text() const { return edit_->text(); }

void FormField::addBesideEdit(QWidget* widget) { editRow_->addWidget(widget); }

// An empty message means the text passes, and the label shows only otherwise. The return is true
// exactly when no message is shown.
bool FormField::validate() {
    const QString message = check_ ? check_(edit_->text()) : QString();
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
    return message.isEmpty();
}

QString FormField::error() const { return error_->text(); }

// Must run before setHiddenText, which writes to eye_. A secret field starts with its text hidden.
void FormField::makeSecret() {
    eye_ = edit_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye_->setObjectName(edit_->objectName() + QStringLiteral("Eye"));
    connect(eye_, &QAction::triggered, this, [this] { setHiddenText(!hidden_); });
    setHiddenText(true);
}

void FormField::setHiddenText(bool hidden) {
    hidden_ = hidden;
    edit_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setIcon(icons::eye(ui_colors::kFieldIcon, !hidden));
    const QString label = hidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码");
    eye_->setText(label);
    eye_->setToolTip(label);
}

FormField* makeEmailField(const QString& objectName, const QString& label, const QString& emptyMessage,
                          QWidget* parent) {
    auto* field = new FormField(objectName, label, icons::mail(ui_colors::kFieldIcon), parent);
    field->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    field->setCheck([emptyMessage](const QString& text) {
        const QString email = text.trimmed();
        if (email.isEmpty()) return emptyMessage;
        return isValidEmail(email) ? QString() : QStringLiteral("邮箱格式不正确");
    });
    return field;
}

FormField* makeCodeField(const QString& objectName, const QString& label, const QString& emptyMessage,
                         QWidget* parent) {
    auto* field = new FormField(objectName, label, icons::shield(ui_colors::kFieldIcon), parent);
    // The check counts characters after trimming, so "123" gives the six-digit message. The
    // digits-only setting is only a hint to the input method.
    limitTextLength(field->edit(), 6);
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setCheck([emptyMessage](const QString& text) {
        const QString code = text.trimmed();
        if (code.isEmpty()) return emptyMessage;
        return code.size() != 6 ? QStringLiteral("验证码为6位数字") : QString();
    });
    return field;
}

FormField* makeNewPasswordField(const QString& objectName, const QString& label, const QString& emptyMessage,
                                QWidget* parent) {
    // Starts from the secret field for its eye toggle, then replaces the emptiness check with one
    // that also wants six characters. The text is not trimmed, so spaces count toward the six.
    FormField* field = makeSecretField(objectName, label, emptyMessage, parent);
    field->setCheck([emptyMessage](const QString& text) {
        if (text.isEmpty()) return emptyMessage;
        return text.size() < 6 ? QStringLiteral("密码至少6个字符") : QString();
    });
    return field;
}

FormField* makeSecretField(const QString& objectName, const QString& label, const QString& emptyMessage,
                           QWidget* parent) {
    auto* field = new FormField(objectName, label, icons::lockOutline(ui_colors::kFieldIcon), parent);
    field->makeSecret();
    field->setCheck([emptyMessage](const QString& text) { return text.isEmpty() ? emptyMessage : QString(); });
    return field;
}

// validate() comes first in the &&, so every field runs and shows its message even after an
// earlier field failed.
bool validateAll(std::initializer_list<FormField*> fields) {
    bool ok = true;
    for (FormField* field : fields) ok = field->validate() && ok;
    return ok;
}

CodeCountdown::CodeCountdown(Clock& clock, QObject* parent) : QObject(parent), timer_(clock.createTimer(this)) {
    // Each timeout advances the count by one tick.
    connect(timer_.get(), &ClockTimer::timeout, this, &CodeCountdown::tick);
}

CodeCountdown::~CodeCountdown() = default;

// Announces the full count at once, so the button shows it before the first tick. Stopping first
// makes a restart begin a fresh second.
void CodeCountdown::start() {
    remaining_ = kSeconds;
    Q_EMIT changed(remaining_);
    timer_->stop();
    timer_->start(std::chrono::seconds(1), false);
}

void CodeCountdown::tick() {
    // One tick after reaching 0 the timer ends, as the count allows the next send.
    if (remaining_ < 1) {
        // Nothing is emitted here; 0 was already announced by the tick before.
        timer_->stop();
        return;
    }
    // The tick that emits 0 re-enables sending through updateSendButton.
    --remaining_;
    Q_EMIT changed(remaining_);
}

EmailCodeForm::EmailCodeForm(PageContext& context, QString suffix, QWidget* parent)
    : QWidget(parent), context_(context), suffix_(std::move(suffix)) {
    // The countdown belongs to the form, and each change relabels the send button.
    countdown_ = new CodeCountdown(context_.clock, this);
    connect(countdown_, &CodeCountdown::changed, this, &EmailCodeForm::updateSendButton);
}

// Call this before makeSubmit, so that code_ is set and Enter in the code field also submits.
// Sending is guarded twice: by the button's enabled state and by the busy and countdown test in
// the handler.
FormField* EmailCodeForm::withSendButton(FormField* code) {
    sendCode_ = new QPushButton(code);
    sendCode_->setObjectName(QStringLiteral("sendCodeButton"));
    sendCode_->setProperty("filled", true);
    sendCode_->setMinimumHeight(46);
    sendCode_->setMinimumWidth(112);
    sendCode_->setCursor(Qt::PointingHandCursor);
    connect(sendCode_, &QPushButton::clicked, this, [this] {
        if (!busy_ && countdown_->remaining() == 0) fireAndForget(sendCode());
    });
    // Level with the field, whatever message shows below it.
    code->addBesideEdit(sendCode_);
    // Tab moves from the code edit to the send button.
    QWidget::setTabOrder(code->edit(), sendCode_);
    code_ = code;
    updateSendButton();
    return code;
}

// Enter in the last field clicks submit. The code field gets the same link unless it is that last
// field; a second link there would click twice and submit twice.
BusyButton* EmailCodeForm::makeSubmit(const QString& label, const QString& objectName, QWidget* parent,
                                      FormField* last) {
    submit_ = new BusyButton(label, objectName, parent);
    submit_->setProperty("filled", true);
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (!busy_) fireAndForget(submit());
    });
    connect(last->edit(), &QLineEdit::returnPressed, submit_, &QPushButton::click);
    if (code_ && code_ != last) connect(code_->edit(), &QLineEdit::returnPressed, submit_, &QPushButton::click);
    return submit_;
}

// Both buttons follow the flag: the submit button shows it, and the send button disables itself.
void EmailCodeForm::setBusy(bool busy) {
    busy_ = busy;
    if (submit_) submit_->setBusy(busy);
    updateSendButton();
}

void EmailCodeForm::updateSendButton() {
    if (!sendCode_) return;
    const int remaining = countdown_->remaining();
    // While counting, the label is the remaining seconds followed by the suffix given to the
    // constructor.
    const QString label = remaining == 0 ? QStringLiteral("发送验证码") : QString::number(remaining) + suffix_;
    sendCode_->setText(label);
    sendCode_->setAccessibleName(label);
    sendCode_->setEnabled(remaining == 0 && !busy_);
}

QCoro::Task<> EmailCodeForm::requestCode(QString codeType, QString email, MessageFrom onSent, QString sentText,
                                         MessageFrom onRefused) {
    // The form may be gone when the answer arrives. Every use of it after the await is behind this
    // pointer, so nothing of a destroyed form is touched.
    QPointer self(this);
    setBusy(true);
    SnackBarHost& snackBars = context_.snackBars;
    ApiService& api = context_.api;
    try {
        const Json answer = co_await api.sendVerificationCode(codeType, email);
        if (self) {
            // Success starts the countdown, so the button stays off until it runs out. A refusal
            // leaves the button free for another try.
            if (successIsTrue(answer)) {
                snackBars.showMessage(answerMessage(answer, onSent, sentText));
                countdown_->start();
                // The mailed code is what the user types next.
                if (code_) code_->edit()->setFocus(Qt::OtherFocusReason);
            } else {
                snackBars.showMessage(answerMessage(answer, onRefused, QStringLiteral("发送验证码失败")));
            }
        }
    } catch (const std::exception& e) {
        // Thrown failures, such as network errors, show their display text after the fixed prefix.
        if (self) snackBars.showMessage(QStringLiteral("发送验证码失败: ") + errorDisplayText(e));
    }
    // Busy clears on every path, whether success, refusal or exception, provided the form still
    // exists.
    if (self) setBusy(false);
}

// Adds the card centred in the column with a stretch below it. It returns the card's inner layout,
// already holding the heading, the subtitle and a gap, for the caller's fields.
QVBoxLayout* addFormCard(QVBoxLayout* column, const QString& heading, const QString& subtitle, bool centred) {
    QWidget* host = column->parentWidget();
    auto* card = new QWidget(host);
    card->setObjectName(QStringLiteral("formCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(460);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred by stretches, not by an alignment: an aligned item's height is asked for the
    // column's whole width, and the card, narrower, then wraps its line into less room than
    // it needs and squeezes its fields.
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    // A stretch of 100 against 1 and 1 gives the card nearly all spare width until its 460
    // maximum. Past that, the side stretches take the rest.
    middle->addWidget(card, 100);
    middle->addStretch(1);
    column->addLayout(middle);
    column->addStretch();
    // The card is white in either scheme: its fields take the light pages' ink, and a
    // placeholder a grey that still reads (a style sheet's colour would halve it).
    QPalette ink = card->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        ink.setColor(role, ui_colors::kInk);
    ink.setColor(QPalette::PlaceholderText, ui_colors::kInkSecondary);
    card->setPalette(ink);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(heading, card);
    title->setObjectName(QStringLiteral("formHeading"));
    // Centred only when asked; otherwise the heading keeps the layout's default alignment.
    layout->addWidget(title, 0, centred ? Qt::AlignHCenter : Qt::Alignment());
    auto* line = new QLabel(subtitle, card);
    line->setObjectName(QStringLiteral("formSubtitle"));
    line->setWordWrap(true);
    if (centred) line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);
    layout->addSpacing(8);
    return layout;
}

// The filled and fieldError properties set on the widgets above select the button and error rules
// here. The object names set by addFormCard select the card, heading and subtitle rules.
QString accountFormStyleSheet() {
    return themedStyleSheet(QStringLiteral(
        "#formCard { background: white; border-radius: 20px; }"
        "#formHeading { color: @ink; font-size: 22px; font-weight: bold; }"
        "#formSubtitle { color: @inkSecondary; font-size: 14px; }"
        "#fieldLabel { color: @inkLabel; font-size: 13px; }"
        "QLabel[fieldError=\"true\"] { color: @errorText; font-size: 12px; }"
        "QLineEdit { background: @fieldBackground; border: 1px solid @fieldBorder; border-radius: 12px;"
        "  padding: 0 8px; font-size: 15px; }"
        "QLineEdit:focus { border: 2px solid @accent; }"
        "QPushButton[filled=\"true\"] { background: @accentFill; color: white; border: none; border-radius: 12px;"
        "  font-size: 16px; font-weight: bold; padding: 0 14px; }"
        "QPushButton[filled=\"true\"]:disabled { background: @accentDisabled; }"
        "#formNote { color: @inkSecondary; font-size: 12px; }"));
}
