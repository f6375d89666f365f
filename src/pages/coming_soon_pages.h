#pragma once
// The plans and reminders pages of the home page: not offered yet, they say so. Their bar's
// button opens the home page's drawer; the "+" does nothing for now.

#include <QWidget>

#include <functional>

class QPushButton;

class ComingSoonPage : public QWidget {
    Q_OBJECT
public:
    ComingSoonPage(const QString& objectName, const QIcon& icon, const QString& message,
                   std::function<void()> openDrawer, QWidget* parent = nullptr);

    QString message() const { return message_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString message_;
    QPushButton* add_ = nullptr;
};

class PlansPage : public ComingSoonPage {
    Q_OBJECT
public:
    explicit PlansPage(std::function<void()> openDrawer, QWidget* parent = nullptr);
};

class RemindersPage : public ComingSoonPage {
    Q_OBJECT
public:
    explicit RemindersPage(std::function<void()> openDrawer, QWidget* parent = nullptr);
};
