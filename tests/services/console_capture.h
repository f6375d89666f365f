#pragma once
// Collects what the application prints to the console while it lives.

#include "services/log_service.h"

#include <QStringList>

class ConsoleCapture {
public:
    ConsoleCapture() {
        previous_ = setConsoleWriter([this](const QString& line) { lines << line; });
    }
    ~ConsoleCapture() { setConsoleWriter(previous_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList lines;

private:
    ConsoleWriter previous_;
};
