#pragma once
// Collects what the application prints to the console while it lives.

#include "services/log_service.h"

#include <QStringList>

// The lines one console writer is given while the capture lives.
template <ConsoleWriter (*replace)(ConsoleWriter)>
class LineCapture {
public:
    LineCapture() {
        previous_ = replace([this](const QString& line) { lines << line; });
    }
    ~LineCapture() { replace(previous_); }
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    QStringList lines;

private:
    ConsoleWriter previous_;
};

// The console lines that pass the reminder filter.
using ConsoleCapture = LineCapture<&setConsoleWriter>;
// The unfiltered error lines (printError).
using ErrorConsoleCapture = LineCapture<&setErrorConsoleWriter>;
