/*
 * Waits until a window has painted and then runs a step exactly once. An application-wide event
 * filter watches for a paint of the window or of any widget inside it. The step then runs two
 * event-loop turns later, while a timer started at construction runs it after atLatest if no paint
 * comes first. The watcher is a child of the context, so destroying the context first cancels the
 * step.
 */
#include "app/first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, QObject* context, std::function<void()> step, std::chrono::milliseconds atLatest)
        : QObject(context), window_(window), step_(std::move(step)) {
        qApp->installEventFilter(this);
        QTimer::singleShot(atLatest, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Child widgets get their own paint events, so a paint of any descendant counts. Once the
        // window is gone, the QPointer is null and only the timer can run the step.
        if (event->type() == QEvent::Paint && window_ && watched->isWidgetType() &&
            (watched == window_ || window_->isAncestorOf(static_cast<QWidget*>(watched)))) {
            qApp->removeEventFilter(this);
            // After the paint has been flushed to the screen, and after whatever else was waiting
            // for this frame: a turn later.
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { run(); }); });
        }
        // Returns false so that every event, the paint included, still reaches its receiver.
        return false;
    }

private:
    // Both the timer and the post-paint path call this; done_ makes whichever comes second do
    // nothing. deleteLater is used because this runs inside the object's own timer callback.
    void run() {
        if (done_) return;
        done_ = true;
        qApp->removeEventFilter(this);
        step_();
        deleteLater();
    }

    QPointer<QWidget> window_;
    std::function<void()> step_;
    bool done_ = false;
};

}  // namespace

void afterFirstFrame(QWidget* window, QObject* context, std::function<void()> step,
                     std::chrono::milliseconds atLatest) {
    new FirstFrameWatch(window, context, std::move(step), atLatest);
}
