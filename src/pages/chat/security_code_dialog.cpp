/*
 * Asks for a security code in one of three modes: verify, create, or reset with a mailed code. The
 * input is checked locally, then sent to the API, and the chat answer the server resumes with is
 * kept. The free functions chain the dialogs: presentSecurityDialog picks create or verify, a
 * verify dialog closed with the reset result starts the reset flow, and each accepted dialog
 * passes its answer to flow.handleAnswer. While a request runs, submitting_ blocks further
 * submits, reject and any close other than accept. The per-mode tables are indexed by int(mode)
 * and follow the order of Mode.
 */
#include "pages/chat/security_code_dialog.h"

#include "async/async.h"
#include "async/attempt.h"
#include "async/owned_wait.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "widgets/busy_button.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/page_owned.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace security_code {

namespace {
// An empty text passes, since all_of over an empty range is true, so callers check the length
// themselves. Only ASCII digits count.
bool allDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
}  // namespace

// Verification only requires a non-empty code; its format is left to the server.
std::optional<QString> checkVerify(const QString& code) {
    if (code.isEmpty()) return QStringLiteral("请输入安全验证码");
    return std::nullopt;
}

// The code is checked before the confirmation: "12345" fails on length, while "123456" confirmed
// as "123465" fails on the mismatch.
std::optional<QString> checkCreate(const QString& code, const QString& confirmation) {
    if (code.size() < 6 || !allDigits(code)) return QStringLiteral("请输入6位数及以上纯数字验证码");
    if (confirmation != code) return QStringLiteral("两次输入的验证码不一致");
    return std::nullopt;
}

// The mail code must be exactly six digits and the new code six or more. The checks run in the
// order of the fields, so the first failing field names the error.
std::optional<QString> checkReset(const QString& mailCode, const QString& newCode, const QString& confirmation) {
    if (mailCode.size() != 6 || !allDigits(mailCode)) return QStringLiteral("请输入邮箱中的6位验证码");
    if (newCode.size() < 6 || !allDigits(newCode)) return QStringLiteral("新安全验证码需为6位数及以上纯数字");
    if (confirmation != newCode) return QStringLiteral("两次输入的新安全验证码不一致");
    return std::nullopt;
}

// Removes the first "Exception: " wherever it occurs, the 11 characters of that marker:
// "Exception: wrong code" becomes "wrong code". A text without it is returned unchanged.
QString errorText(const std::exception_ptr& error) {
    QString text = errorDisplayText(error);
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    if (at >= 0) text.remove(at, 11);
    return text;
}

}  // namespace security_code

SecurityCodeDialog::SecurityCodeDialog(Mode mode, ApiService& api, const QString& message, bool resetAvailable,
                                       QWidget* parent)
    : QDialog(parent), mode_(mode), api_(api) {
    static const char* const kNames[] = {"verifySecurityCodeDialog", "createSecurityCodeDialog",
                                         "resetSecurityCodeDialog"};
    static const char* const kTitles[] = {"输入安全验证码", "创建安全验证码", "重置安全验证码"};
    setObjectName(QString::fromLatin1(kNames[int(mode)]));
    setWindowTitle(QString::fromUtf8(kTitles[int(mode)]));
    setAccessibleName(windowTitle());
    setModal(true);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    // Reset mode always shows its fixed instruction and ignores message. The other modes show
    // message, and an empty one adds no label.
    const QString intro =
        mode == Mode::kReset ? QStringLiteral("请查看绑定邮箱中的重置验证码，然后输入两次新的安全验证码。") : message;
    if (!intro.isEmpty()) {
        auto* text = new QLabel(intro, this);
        text->setObjectName(QStringLiteral("securityMessage"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long answer scrolls inside the dialog instead of pushing its buttons off the screen.
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(text);
        // Caps the text area at 160 pixels; AdjustToContents lets a shorter text take less room.
        scroll->setMaximumHeight(160);
        scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        layout->addWidget(scroll);
    }

    // submit reads the fields by index in this creation order: create is new then confirm, and
    // reset is mail, new, confirm. The two must stay in step.
    switch (mode) {
        case Mode::kVerify:
            addField(QStringLiteral("securityCodeField"), QStringLiteral("安全验证码"), true);
            break;
        case Mode::kCreate:
            addField(QStringLiteral("newCodeField"), QStringLiteral("请输入新验证码"), true,
                     QStringLiteral("至少6位数字"));
            addField(QStringLiteral("confirmCodeField"), QStringLiteral("请再次输入验证码"), true);
            break;
        case Mode::kReset:
            addField(QStringLiteral("mailCodeField"), QStringLiteral("邮箱验证码"), false);
            addField(QStringLiteral("newCodeField"), QStringLiteral("新安全验证码"), true);
            addField(QStringLiteral("confirmCodeField"), QStringLiteral("确认新安全验证码"), true);
            break;
    }

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("securityError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setStyleSheet(themedStyleSheet(QStringLiteral("color: @errorText;")));
    error_->hide();
    layout->addWidget(error_);

    // The reset button closes with kResetRequested. done lets that through only while no request
    // runs, and setSubmitting also disables the button.
    if (mode == Mode::kVerify && resetAvailable) {
        reset_ = new QPushButton(QStringLiteral("重置验证码"), this);
        reset_->setObjectName(QStringLiteral("resetCodeButton"));
        reset_->setAccessibleName(reset_->text());
        reset_->setFlat(true);
        reset_->setStyleSheet(themedStyleSheet(QStringLiteral("QPushButton { color: @link; }")));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(reset_);
        layout->addLayout(row);
        connect(reset_, &QPushButton::clicked, this, [this] { done(kResetRequested); });
    }

    static const char* const kCancel[] = {"取消", "稍后再说", "取消"};
    static const char* const kMain[] = {"验证", "创建并查看", "保存并继续"};
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QString::fromUtf8(kCancel[int(mode)]), this);
    cancel_->setObjectName(QStringLiteral("securityCancel"));
    cancel_->setAccessibleName(cancel_->text());
    // Only the main button is the default, so Enter never triggers cancel.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    main_ = new BusyButton(QString::fromUtf8(kMain[int(mode)]), QStringLiteral("securitySubmit"), this);
    main_->setMinimumHeight(34);
    main_->setMinimumWidth(110);
    main_->setStyleSheet(themedStyleSheet(
        QStringLiteral("QPushButton { background: @accent; color: white; border: none; border-radius: 6px; "
                       "padding: 6px 16px; } QPushButton:disabled { background: @accentDisabled; }")));
    main_->setDefault(true);
    buttons->addWidget(main_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &SecurityCodeDialog::reject);
    connect(main_, &QPushButton::clicked, this, [this] { fireAndForget(submit()); });
    if (!fields_.isEmpty()) fields_.first()->setFocus();
}

SecurityCodeDialog::~SecurityCodeDialog() = default;

// Every field asks the input method for digits. A masked field also echoes as a password and is
// marked sensitive. Return submits unless a request is already running. Fields are appended to
// fields_ in creation order, which submit relies on.
QLineEdit* SecurityCodeDialog::addField(const QString& objectName, const QString& label, bool masked,
                                        const QString& hint) {
    auto* caption = new QLabel(label, this);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    layout()->addWidget(caption);
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    field->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    field->setInputMethodHints(Qt::ImhDigitsOnly |
                               (masked ? Qt::ImhSensitiveData | Qt::ImhNoPredictiveText : Qt::ImhNoPredictiveText));
    caption->setBuddy(field);
    if (!masked) ChineseTextSelectionControls::install(field);
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (!submitting_) fireAndForget(submit());
    });
    layout()->addWidget(field);
    fields_ << field;
    return field;
}

QString SecurityCodeDialog::errorText() const { return error_->text(); }

// nullopt clears and hides the label; any value shows it.
void SecurityCodeDialog::setError(const std::optional<QString>& error) {
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
}

// Disabling cancel and reset matches the guards in reject and done, so a running request cannot be
// closed from the dialog.
void SecurityCodeDialog::setSubmitting(bool submitting) {
    submitting_ = submitting;
    main_->setBusy(submitting);
    cancel_->setEnabled(!submitting);
    if (reset_) reset_->setEnabled(!submitting);
}

void SecurityCodeDialog::reject() {
    // While a request runs nothing closes the dialog, Escape included.
    if (!submitting_) QDialog::reject();
}

// While submitting, only Accepted passes. Every close that reaches QDialog::done, accept and
// reject included, clears the typed codes first.
void SecurityCodeDialog::done(int result) {
    if (submitting_ && result != Accepted) return;
    // The codes go with the dialog.
    for (QLineEdit* field : std::as_const(fields_)) field->clear();
    QDialog::done(result);
}

// The trimmed values are read in field order before validation, and a validation error returns
// without changing the submitting state. Create mode stores the code with setSecurityCode, passing
// values[1] before values[0] (the two are equal after validation), then verifies with it to get
// the resumed answer. Reset mode passes the fields in reverse order. Any failure other than
// OwnerGone is shown through errorText, and if the dialog is gone after the wait nothing is
// touched.
QCoro::Task<> SecurityCodeDialog::submit() {
    QPointer self(this);
    if (submitting_) co_return;
    QStringList values;
    for (QLineEdit* field : std::as_const(fields_)) values << field->text().trimmed();
    std::optional<QString> failed;
    switch (mode_) {
        case Mode::kVerify:
            failed = security_code::checkVerify(values[0]);
            break;
        case Mode::kCreate:
            failed = security_code::checkCreate(values[0], values[1]);
            break;
        case Mode::kReset:
            failed = security_code::checkReset(values[0], values[1], values[2]);
            break;
    }
    if (failed) {
        setError(failed);
        co_return;
    }
    setSubmitting(true);
    setError(std::nullopt);
    std::exception_ptr failure;
    std::optional<ChatResponse> answer;
    try {
        switch (mode_) {
            case Mode::kVerify:
                answer = co_await api_.verifySecurityCodeAndResume(values[0]);
                break;
            case Mode::kCreate: {
                co_await api_.setSecurityCode(values[1], values[0]);
                // If the dialog was destroyed after the code was set, the verify request is
                // skipped.
                if (!self) co_return;
                answer = co_await api_.verifySecurityCodeAndResume(values[0]);
                break;
            }
            case Mode::kReset:
                answer = co_await api_.resetSecurityCode(values[2], values[1], values[0]);
                break;
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    values.clear();
    if (!self) co_return;
    setSubmitting(false);
    if (failure) {
        setError(security_code::errorText(failure));
        co_return;
    }
    // Stored before accept so that runDialog can read it once finished is emitted.
    resumed_ = std::move(answer);
    accept();
}

namespace {

// Opens a dialog and yields how it closed and the answer a success gave.
QCoro::Task<std::pair<int, std::optional<ChatResponse>>> runDialog(SecurityCodeFlow& flow,
                                                                   SecurityCodeDialog::Mode mode, QString message,
                                                                   bool resetAvailable) {
    // Without a window no dialog opens, and the result counts as Rejected.
    if (!flow.window) co_return std::pair{int(QDialog::Rejected), std::optional<ChatResponse>()};
    QPointer dialog(new SecurityCodeDialog(mode, flow.api, message, resetAvailable, flow.window));
    closeWithPage(dialog, flow.page);
    dialog->open();
    const int result = co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    // A dialog destroyed during the wait counts as Rejected with no answer.
    if (!dialog) co_return std::pair{int(QDialog::Rejected), std::optional<ChatResponse>()};
    std::optional<ChatResponse> resumed = dialog->resumed();
    dialog->deleteLater();
    co_return std::pair{result, std::move(resumed)};
}

}  // namespace

// Only the exact action "create_code" opens creation. A missing or other action opens verification
// with the response's resetAvailable flag.
QCoro::Task<> presentSecurityDialog(SecurityCodeFlow flow, ChatResponse response) {
    const QString message = response.response;
    if (response.securityAction.value_or(QString()) == QLatin1String("create_code"))
        co_await showCreateSecurityCodeDialog(std::move(flow), message);
    else
        co_await showVerifySecurityCodeDialog(std::move(flow), message, response.resetAvailable);
}

QCoro::Task<> showVerifySecurityCodeDialog(SecurityCodeFlow flow, QString message, bool resetAvailable) {
    auto [result, resumed] = co_await runDialog(flow, SecurityCodeDialog::Mode::kVerify, message, resetAvailable);
    // A reset request replaces the verify path: the reset flow runs instead, and handleAnswer is
    // not called for this dialog.
    if (result == SecurityCodeDialog::kResetRequested) {
        co_await startSecurityCodeResetFlow(std::move(flow));
        co_return;
    }
    if (result == QDialog::Accepted && resumed) co_await flow.handleAnswer(std::move(*resumed));
}

QCoro::Task<> showCreateSecurityCodeDialog(SecurityCodeFlow flow, QString message) {
    auto [result, resumed] = co_await runDialog(flow, SecurityCodeDialog::Mode::kCreate, message, false);
    if (result != QDialog::Accepted || !resumed) co_return;
    flow.snackBars.showMessage(QStringLiteral("安全验证码创建成功"));
    co_await flow.handleAnswer(std::move(*resumed));
}

// The reset code is requested before any dialog opens. A failed request shows its error and opens
// nothing. The reset dialog gets no message, as it shows its own fixed instruction.
QCoro::Task<> startSecurityCodeResetFlow(SecurityCodeFlow flow) {
    QCoro::Task<> request = flow.api.requestSecurityResetCode();
    const Attempt<void> sent = co_await attempt(std::move(request));
    if (!sent.ok()) {
        flow.snackBars.showMessage(QStringLiteral("发送重置验证码失败: ") + errorDisplayText(sent.failure));
        co_return;
    }
    flow.snackBars.showMessage(QStringLiteral("重置验证码已发送到绑定邮箱"));
    auto [result, resumed] = co_await runDialog(flow, SecurityCodeDialog::Mode::kReset, QString(), false);
    if (result != QDialog::Accepted || !resumed) co_return;
    flow.snackBars.showMessage(QStringLiteral("安全验证码已重置"));
    co_await flow.handleAnswer(std::move(*resumed));
}
