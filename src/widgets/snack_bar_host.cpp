/*
 * Shows one transient message at a time in a rounded bar floating over a host widget, queuing
 * later messages until the clock's timer hides the current one. Each host records itself in a
 * dynamic property on its widget. SnackBarHost::of uses that record to route a widget's message to
 * its own dialog's host, creating one on demand, or else to the fallback main host. While a
 * message shows, the event filter watches the host and every descendant marked with keepClearOf.
 * It places the bar above the lowest such widget in the host's lower two thirds and keeps the bar
 * raised over newly added children.
 */
#include "widgets/snack_bar_host.h"

#include "platform/clock.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {
constexpr int kMargin = 16;
// kKeepClear marks widgets the bar must stay above; kOwnHost holds the host object on the widget
// it serves.
constexpr char kKeepClear[] = "snackBarKeepsClear";
constexpr char kOwnHost[] = "tovimoSnackBarHost";
}  // namespace

SnackBarHost::SnackBarHost(QWidget* host, Clock& clock)
    : QObject(host), clock_(clock), host_(host), timer_(clock.createTimer(this)) {
    bar_ = new QWidget(host);
    bar_->setObjectName(QStringLiteral("snackBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(
        themedStyleSheet(QStringLiteral("#snackBar { background: @snackBar; border-radius: 10px; }"
                                        "#snackBar[tone=\"error\"] { background: @snackBarError; }"
                                        "#snackBar[tone=\"success\"] { background: @snackBarSuccess; }"
                                        "#snackBar[tone=\"warning\"] { background: @warning; }"
                                        "#snackBarText { color: white; font-size: 14px; }")));
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(16, 14, 16, 14);
    label_ = new QLabel(bar_);
    label_->setObjectName(QStringLiteral("snackBarText"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    // A message never takes a click meant for the control under it.
    bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_->hide();
    host->installEventFilter(this);
    // The host is stored as a QObject* and read back with qobject_cast, so existingFor returns
    // null if the property holds anything else.
    host->setProperty(kOwnHost, QVariant::fromValue(static_cast<QObject*>(this)));
    QObject::connect(timer_.get(), &ClockTimer::timeout, this, &SnackBarHost::hideCurrent);
}

SnackBarHost::~SnackBarHost() {
    // Gone before its window (a test's host, a window that outlives it): no longer found there.
    if (host_ && host_->property(kOwnHost).value<QObject*>() == this) host_->setProperty(kOwnHost, QVariant());
}

SnackBarHost* SnackBarHost::existingFor(QWidget* window) {
    if (!window) return nullptr;
    return qobject_cast<SnackBarHost*>(window->property(kOwnHost).value<QObject*>());
}

SnackBarHost& SnackBarHost::of(QWidget* widget, SnackBarHost& fallback) {
    if (!widget) return fallback;
    QWidget* window = widget->window();
    const QWidget* main = fallback.host_ ? fallback.host_->window() : nullptr;
    // A window of its own is one with a parent (a dialog, a viewer); a page not yet placed in
    // the main window is its own top level without one. A dialog already closed shows nothing:
    // its message goes to the main window.
    if (window == main || !window->parentWidget() || !window->isVisible()) return fallback;
    if (SnackBarHost* own = existingFor(window)) return *own;
    // The new host is a child of the dialog window, so it is deleted with that window; it shares
    // the fallback's clock.
    return *new SnackBarHost(window, fallback.clock_);
}

void SnackBarHost::keepClearOf(QWidget* widget) {
    if (widget) widget->setProperty(kKeepClear, true);
}

void SnackBarHost::showMessage(const QString& message, std::chrono::milliseconds duration, Tone tone) {
    // Messages appear first in, first out: one shows and the rest wait in the queue.
    if (isShowing()) {
        queue_.enqueue({message, duration, tone});
        return;
    }
    display({message, duration, tone});
}

void SnackBarHost::hideCurrent() {
    timer_->stop();
    bar_->hide();
    // std::exchange empties watched_ before the filters are removed; the next display collects the
    // marked widgets again.
    for (const QPointer<QWidget>& widget : std::exchange(watched_, {}))
        if (widget) widget->removeEventFilter(this);
    label_->clear();
    // Hiding chains straight into the next queued message, which runs for its own duration.
    if (!queue_.isEmpty()) display(queue_.dequeue());
}

bool SnackBarHost::isShowing() const { return !bar_->isHidden(); }

QString SnackBarHost::currentMessage() const { return isShowing() ? label_->text() : QString(); }

void SnackBarHost::display(const Pending& pending) {
    static const char* const kTones[] = {"normal", "error", "success", "warning"};
    // The tone's integer value picks the string that the sheet's [tone=...] selectors match.
    bar_->setProperty("tone", kTones[int(pending.tone)]);
    currentTone_ = pending.tone;
    // Unpolish and polish make the style sheet re-evaluate the property selector; without them the
    // previous tone's background would stay.
    bar_->style()->unpolish(bar_);
    bar_->style()->polish(bar_);
    label_->setText(pending.message);
    label_->setAccessibleName(pending.message);
    // shown_ keeps every message displayed, in display order.
    shown_.append(pending.message);
    bar_->show();
    // The kept-clear widgets are collected before place(), which reads watched_ to find the free
    // space.
    watchKeptClear();
    place();
    bar_->raise();
    timer_->start(pending.duration, true);
    Q_EMIT messageShown(pending.message);
}

// Moves and resizes of what the message keeps clear of move the message with them.
void SnackBarHost::watchKeptClear() {
    if (!host_) return;
    // findChildren searches recursively, so a marked widget anywhere under the host is found;
    // widgets already watched are skipped.
    const QList<QWidget*> all = host_->findChildren<QWidget*>();
    for (QWidget* widget : all) {
        if (!widget->property(kKeepClear).toBool() || watched_.contains(widget)) continue;
        widget->installEventFilter(this);
        watched_.append(widget);
    }
}

void SnackBarHost::place() {
    if (!host_) return;
    // For example, a host 400 wide gives a bar 368 wide at x 16; qMax keeps the width from going
    // negative in a tiny host.
    const int width = host_->width() - 2 * kMargin;
    bar_->setFixedWidth(qMax(width, 0));
    bar_->adjustSize();
    int bottom = host_->height() - kMargin;
    for (const QPointer<QWidget>& widget : watched_) {
        // Hidden widgets, deleted ones and those in another window do not push the bar up.
        if (!widget || !widget->isVisible() || widget->window() != host_->window()) continue;
        const QPoint topLeft = host_->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0)));
        const QRect area(topLeft, widget->size());
        if (area.bottom() < host_->height() / 3) continue;  // a bar at the top is not in the way
        // For example, in a host 600 tall, a widget whose top is at 540 gives bottom = min(584,
        // 532) = 532, so a bar 50 tall goes to y 482.
        bottom = std::min(bottom, area.top() - kMargin / 2);
    }
    // std::max keeps the bar at least kMargin below the host's top when obstacles leave no room.
    bar_->move(kMargin, std::max(kMargin, bottom - bar_->height()));
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && isShowing()) {
        if (event->type() == QEvent::Resize) place();
        // Raising on ChildAdded and ZOrderChange keeps the bar above siblings created or raised
        // while it shows.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange) bar_->raise();
        // A child is added half-built (a sheet marks its panel later): look again once it is.
        if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] {
                if (!isShowing()) return;
                watchKeptClear();
                place();
            });
    } else if (isShowing() && watched != host_ && watched->isWidgetType()) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                place();
                break;
            default:
                break;
        }
    }
    // The filter never consumes an event.
    return QObject::eventFilter(watched, event);
}
