#pragma once
// The longest the UI thread goes without turning its event loop: the hitch a user would see.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest gap between two turns of the event loop while it runs (a 0 ms timer's gaps).
class HoldProbe : public QObject {
public:
    HoldProbe() {
        tick_.setInterval(0);
        connect(&tick_, &QTimer::timeout, this, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        tick_.start();
    }
    double stop() {
        tick_.stop();
        return longest_;
    }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    double last_ = 0;
    double longest_ = 0;
};
