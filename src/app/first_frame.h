#pragma once
// Runs a step once the window has painted its first frame, so that slow start-up work (the
// keyring read) never holds that frame back. A window that is not painted soon (started hidden
// in the tray) gets the step anyway after a short while.

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

void afterFirstFrame(QWidget* window, QObject* context, std::function<void()> step,
                     std::chrono::milliseconds atLatest = std::chrono::milliseconds(200));
