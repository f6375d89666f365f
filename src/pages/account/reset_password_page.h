#pragma once
// Sets a new password for an account that cannot sign in: a code mailed to the bound address,
// the address and the new password typed twice. Closes after a successful reset.

#include "pages/account/account_form.h"

class ResetPasswordPage : public EmailCodeForm {
    Q_OBJECT
public:
    explicit ResetPasswordPage(PageContext& context, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> sendCode() override;
    QCoro::Task<> submit() override;

    FormField* email_ = nullptr;
    FormField* code_ = nullptr;
    FormField* password_ = nullptr;
    FormField* confirm_ = nullptr;
};
