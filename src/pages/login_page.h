#pragma once
// Signs a user in with user name and password; opens registration and password reset.
// A successful login puts the home page in place of this page.

#include <QCoroTask>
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBackground(QPainter& painter) const;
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
};
