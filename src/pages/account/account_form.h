#pragma once
// The pieces the account forms share: a field with its message below it, the eye of a hidden
// field, the e-mail pattern and the countdown of a sent verification code.

#include "services/api/api_request.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

struct PageContext;
class BusyButton;
class Clock;
class ClockTimer;
class QAction;
class QIcon;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The pattern of an e-mail address: word characters, "-" and "." before the "@", then
// dot-separated labels and a last one of 2 to 4 characters. Case-sensitive, ASCII word
// characters.
bool isValidEmail(const QString& text);

// A labelled line edit with the message of its check below it. The check runs only when
// validate() is called (when the form's button is pressed), never while the user types.
class FormField : public QWidget {
    Q_OBJECT
public:
    // Returns the message of a failed check, or an empty text.
    using Check = std::function<QString(const QString& text)>;

    FormField(const QString& objectName, const QString& label, const QIcon& icon, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    // Puts the widget at the right of the line edit, level with it.
    void addBesideEdit(QWidget* widget);
    QString text() const;
    void setCheck(Check check) { check_ = std::move(check); }
    // Runs the check and shows its message; true when it passed.
    bool validate();
    QString error() const;

    // A hidden text with an eye button that shows or hides it (hidden at first).
    void makeSecret();
    bool isHidden() const { return hidden_; }

private:
    void setHiddenText(bool hidden);

    QLineEdit* edit_ = nullptr;
    QHBoxLayout* editRow_ = nullptr;
    QLabel* error_ = nullptr;
    QAction* eye_ = nullptr;
    Check check_;
    bool hidden_ = false;
};

// The fields the e-mail forms share, each with its checks; only the texts of an empty field
// differ between the forms.
FormField* makeEmailField(const QString& objectName, const QString& label, const QString& emptyMessage,
                          QWidget* parent);
// At most 6 characters; only the trimmed length is checked, the backend judges the code.
FormField* makeCodeField(const QString& objectName, const QString& label, const QString& emptyMessage, QWidget* parent);
// A hidden new password of at least 6 characters, not trimmed.
FormField* makeNewPasswordField(const QString& objectName, const QString& label, const QString& emptyMessage,
                                QWidget* parent);
// A hidden field whose only check is that it is not empty.
FormField* makeSecretField(const QString& objectName, const QString& label, const QString& emptyMessage,
                           QWidget* parent);

// Runs every field's check (each shows its own message); true when all passed.
bool validateAll(std::initializer_list<FormField*> fields);

// 60 seconds counted down in steps of one after a code was sent; 0 allows the next send.
class CodeCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeconds = 60;

    explicit CodeCountdown(Clock& clock, QObject* parent = nullptr);
    ~CodeCountdown() override;

    // Starts again at 60, whatever is still running.
    void start();
    int remaining() const { return remaining_; }

Q_SIGNALS:
    void changed(int remaining);

private:
    void tick();

    std::unique_ptr<ClockTimer> timer_;
    int remaining_ = 0;
};

// A form that proves an e-mail address by a mailed code. The send button beside the code field
// counts down after each sent code; sending and the form's own request share one busy flag, so
// neither button can start while the other's request runs.
class EmailCodeForm : public QWidget {
    Q_OBJECT
public:
    bool isBusy() const { return busy_; }

protected:
    // `suffix` follows the seconds on the counting send button.
    EmailCodeForm(PageContext& context, QString suffix, QWidget* parent = nullptr);

    // Puts the send button beside the code field's edit; returns the field.
    FormField* withSendButton(FormField* code);
    // The full-width button of the form; Enter in `last` and in the code field presses it too.
    BusyButton* makeSubmit(const QString& label, const QString& objectName, QWidget* parent, FormField* last);

    virtual QCoro::Task<> sendCode() = 0;
    virtual QCoro::Task<> submit() = 0;
    // Asks the backend for a code of the type; `onSent` and `sentText` make the message of a
    // sent code, `onRefused` that of an answer whose `success` is not true.
    QCoro::Task<> requestCode(QString codeType, QString email, MessageFrom onSent, QString sentText,
                              MessageFrom onRefused);
    void setBusy(bool busy);

    PageContext& context_;

private:
    void updateSendButton();

    QString suffix_;
    QPushButton* sendCode_ = nullptr;
    FormField* code_ = nullptr;
    BusyButton* submit_ = nullptr;
    CodeCountdown* countdown_ = nullptr;
    bool busy_ = false;
};

// A white card with a heading and a line below it, centred in the column; returns its layout.
QVBoxLayout* addFormCard(QVBoxLayout* column, const QString& heading, const QString& subtitle, bool centred);

// The styles of the account forms' cards, fields and buttons.
QString accountFormStyleSheet();
