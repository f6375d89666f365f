#pragma once
// The one window of the application: the navigation stack with the snack bars over it.

#include <QWidget>

class Clock;
class KeyValueStore;
class Navigator;
class QKeyEvent;
class SnackBarHost;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{420, 780};

    explicit MainWindow(Clock& clock, QWidget* parent = nullptr);

    // Where the window's size and place are kept between starts.
    static constexpr const char* kGeometryKey = "window/geometry";

    // Takes the size and place of the last start, and keeps them whenever the window is hidden
    // (closed to the tray, minimised to nothing) and when the application quits.
    void rememberGeometryIn(KeyValueStore& settings);
    void saveGeometryNow();

    Navigator& navigator() const { return *navigator_; }
    SnackBarHost& snackBars() const { return *snackBars_; }

protected:
    // With no field focused the keys come to the window: the back keys still go back.
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Navigator* navigator_ = nullptr;
    SnackBarHost* snackBars_ = nullptr;
    KeyValueStore* geometryStore_ = nullptr;
};

// The centred progress indicator shown while the session is restored.
class SpinnerPage : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerPage(QWidget* parent = nullptr);
};
