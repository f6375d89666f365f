#pragma once
// A filled button that, while its request runs, is disabled and shows a small spinner in place
// of its label.

#include <QPushButton>

class ProgressRing;

class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& label, const QString& objectName, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

private:
    QString label_;
    ProgressRing* spinner_ = nullptr;
    bool busy_ = false;
};
