#pragma once
// Changes the signed-in user's password: the old one and the new one twice. Closes after a
// successful change; the session stays as it is.

#include <QCoroTask>
#include <QWidget>

struct PageContext;
class BusyButton;
class FormField;

class ChangePasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordPage(PageContext& context, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }

private:
    QCoro::Task<> changePassword();
    void setBusy(bool busy);

    PageContext& context_;
    FormField* old_ = nullptr;
    FormField* new_ = nullptr;
    FormField* confirm_ = nullptr;
    BusyButton* submit_ = nullptr;
    bool busy_ = false;
};
