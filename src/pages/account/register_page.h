#pragma once
// Creates an account: user name, an e-mail address proven by a mailed code, a password typed
// twice. A registration signs the user in and leaves the home page as the only page.

#include "pages/account/account_form.h"

class RegisterPage : public EmailCodeForm {
    Q_OBJECT
public:
    explicit RegisterPage(PageContext& context, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> sendCode() override;
    QCoro::Task<> submit() override;

    FormField* username_ = nullptr;
    FormField* email_ = nullptr;
    FormField* code_ = nullptr;
    FormField* password_ = nullptr;
    FormField* confirm_ = nullptr;
};
