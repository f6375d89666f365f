#pragma once
// Floating messages at the bottom of a window: one at a time, the next waits its turn,
// each stays 4 s unless told otherwise. What was shown is kept for tests.
//
// A message stands above the widgets marked with keepClearOf (bottom bars, floating buttons,
// the input bar, a bottom sheet's panel) and lets clicks through to what lies under it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class Clock;
class ClockTimer;
class QLabel;
class QWidget;

class SnackBarHost : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // The fill of a message: the usual dark one, red for a failure, green for a success, orange
    // for a partial success.
    enum class Tone { kNormal, kError, kSuccess, kWarning };

    explicit SnackBarHost(QWidget* host, Clock& clock);
    ~SnackBarHost() override;

    // The snack bars of the window `widget` is in: a dialog or other secondary window gets its
    // own host, made on first use with the fallback's clock; a page in the main window (or not
    // yet in any window) and a window no longer shown get `fallback`.
    static SnackBarHost& of(QWidget* widget, SnackBarHost& fallback);
    // The host already made for this window, or null.
    static SnackBarHost* existingFor(QWidget* window);

    // Messages show above `widget` while it is visible in the host's window.
    static void keepClearOf(QWidget* widget);

    QWidget* hostWidget() const { return host_; }

    void showMessage(const QString& message, std::chrono::milliseconds duration = kDefaultDuration,
                     Tone tone = Tone::kNormal);
    void showMessage(const QString& message, Tone tone) { showMessage(message, kDefaultDuration, tone); }
    // Hides the message on screen; the next queued one follows.
    void hideCurrent();

    bool isShowing() const;
    QString currentMessage() const;
    // The tone of the message on screen (normal when none shows).
    Tone currentTone() const { return isShowing() ? currentTone_ : Tone::kNormal; }
    const QStringList& shownMessages() const { return shown_; }
    int queuedCount() const { return int(queue_.size()); }

Q_SIGNALS:
    void messageShown(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending {
        QString message;
        std::chrono::milliseconds duration;
        Tone tone = Tone::kNormal;
    };
    void display(const Pending& pending);
    void place();
    void watchKeptClear();

    Clock& clock_;
    QList<QPointer<QWidget>> watched_;
    QPointer<QWidget> host_;
    QWidget* bar_ = nullptr;
    QLabel* label_ = nullptr;
    std::unique_ptr<ClockTimer> timer_;
    QQueue<Pending> queue_;
    QStringList shown_;
    Tone currentTone_ = Tone::kNormal;
};
