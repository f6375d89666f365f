#pragma once
// The one window of the application: the navigation stack with the snack bars over it.

#include <QWidget>

class Clock;
class Navigator;
class QKeyEvent;
class SnackBarHost;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{420, 780};

    explicit MainWindow(Clock& clock, QWidget* parent = nullptr);

    Navigator& navigator() const { return *navigator_; }
    SnackBarHost& snackBars() const { return *snackBars_; }

protected:
    // With no field focused the keys come to the window: the back keys still go back.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Navigator* navigator_ = nullptr;
    SnackBarHost* snackBars_ = nullptr;
};

// The centred progress indicator shown while the session is restored.
class SpinnerPage : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerPage(QWidget* parent = nullptr);
};
