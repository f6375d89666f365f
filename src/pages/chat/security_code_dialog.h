#pragma once
// The security code that unlocks protected content of an answer: verifying it, creating one, and
// resetting it with a code sent by mail. Each dialog keeps its fields, its error text and whether
// a request is running only while it is open; no code outlives it.

#include "models/chat_response.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class ApiService;
class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class SnackBarHost;

namespace security_code {
// The checks of each dialog, in their order; the error text of the first that fails.
std::optional<QString> checkVerify(const QString& code);
std::optional<QString> checkCreate(const QString& code, const QString& confirmation);
std::optional<QString> checkReset(const QString& mailCode, const QString& newCode, const QString& confirmation);
// A failure's text as the dialogs show it: without its first "Exception: ".
QString errorText(const std::exception_ptr& error);
}  // namespace security_code

class SecurityCodeDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { kVerify, kCreate, kReset };
    // The verify dialog closes with this when the user asks to reset the code.
    static constexpr int kResetRequested = 2;

    // `message` is the answer's text (verify and create); `resetAvailable` shows "重置验证码".
    SecurityCodeDialog(Mode mode, ApiService& api, const QString& message, bool resetAvailable, QWidget* parent);
    ~SecurityCodeDialog() override;

    Mode mode() const { return mode_; }
    bool isSubmitting() const { return submitting_; }
    QString errorText() const;
    // The answer that the successful request gave back.
    const std::optional<ChatResponse>& resumed() const { return resumed_; }

    void done(int result) override;
    void reject() override;

private:
    QLineEdit* addField(const QString& objectName, const QString& label, bool masked, const QString& hint = QString());
    QCoro::Task<> submit();
    void setSubmitting(bool submitting);
    void setError(const std::optional<QString>& error);

    Mode mode_;
    ApiService& api_;
    QList<QLineEdit*> fields_;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* reset_ = nullptr;
    BusyButton* main_ = nullptr;
    bool submitting_ = false;
    std::optional<ChatResponse> resumed_;
};

// What the chat page's security-code flow works with.
struct SecurityCodeFlow {
    ApiService& api;
    SnackBarHost& snackBars;
    QPointer<QWidget> window;
    // Applies a resumed answer as a chat answer.
    std::function<QCoro::Task<>(ChatResponse)> handleAnswer;
    // The page the dialogs belong to: they close with it.
    QPointer<QWidget> page;
};

// "create_code" opens the create dialog; anything else, none included, the verify dialog. Each
// completes when its dialog has closed and a resumed answer has been applied.
QCoro::Task<> presentSecurityDialog(SecurityCodeFlow flow, ChatResponse response);
QCoro::Task<> showVerifySecurityCodeDialog(SecurityCodeFlow flow, QString message, bool resetAvailable);
QCoro::Task<> showCreateSecurityCodeDialog(SecurityCodeFlow flow, QString message);
QCoro::Task<> startSecurityCodeResetFlow(SecurityCodeFlow flow);
