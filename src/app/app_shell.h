#pragma once
// The application's look and language: title, font, colours from the brand seed, Chinese
// texts for Qt's own dialogs.

class QApplication;

void applyApplicationShell(QApplication& app);

#include <QObject>
#include <QPalette>

class ColorSchemePortal;
class QVariantAnimation;
class QWidget;

// Light and dark palettes made from the brand seed.
QPalette shellPalette(bool dark);

// The application's brightness follows the desktop's preference; a change blends the palette
// over 200 ms.
class ShellBrightness : public QObject {
    Q_OBJECT
public:
    explicit ShellBrightness(ColorSchemePortal& portal, QObject* parent = nullptr);

    bool isDark() const { return dark_; }

private:
    void follow(bool dark);

    bool dark_ = false;
    QPalette from_;
    QPalette to_;
    QVariantAnimation* blend_ = nullptr;
};

// From the window's first frame on, the application's brightness follows the desktop: the
// portal is asked then (the session bus is not touched before), and each change is blended.
// What it makes lives as long as the window.
void followDesktopBrightness(QWidget& window);
