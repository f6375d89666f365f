#pragma once
// Signs a user in with user name and password; opens registration and password reset.
// A successful login puts the home page in place of this page.
//
// The page's first frame is its gradient alone (the form is still invisible when it fades in),
// so the form is built, polished and laid out in the turn after that frame, before its fade
// begins: the first frame does not wait for the form's widgets, style sheet and bold font.

#include <QCoroTask>
#include <QPixmap>
#include <QWidget>

struct PageContext;
class ProgressRing;
class QAction;
class QLineEdit;
class QPainter;
class QPushButton;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(PageContext& context, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isPasswordHidden() const { return hidePassword_; }
    // The form exists, laid out and shown with the page, from the turn after the page's first
    // frame.
    bool isFormReady() const { return loginButton_ != nullptr; }

Q_SIGNALS:
    void formReady();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void paintBackground(QPainter& painter);
    QCoro::Task<> login();
    void setLoading(bool loading);
    void setPasswordHidden(bool hidden);

    PageContext& context_;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QAction* togglePassword_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    ProgressRing* loginSpinner_ = nullptr;
    bool loading_ = false;
    bool hidePassword_ = true;
    bool formRequested_ = false;
    QPixmap background_;
};
