#include "widgets/snack_bar_host.h"

#include "platform/clock.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QWidget>

namespace {
constexpr int kMargin = 16;
}

SnackBarHost::SnackBarHost(QWidget* host, Clock& clock) : QObject(host), host_(host), timer_(clock.createTimer(this)) {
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
    bar_->hide();
    host->installEventFilter(this);
    QObject::connect(timer_.get(), &ClockTimer::timeout, this, &SnackBarHost::hideCurrent);
}

SnackBarHost::~SnackBarHost() = default;

void SnackBarHost::showMessage(const QString& message, std::chrono::milliseconds duration, Tone tone) {
    if (isShowing()) {
        queue_.enqueue({message, duration, tone});
        return;
    }
    display({message, duration, tone});
}

void SnackBarHost::hideCurrent() {
    timer_->stop();
    bar_->hide();
    label_->clear();
    if (!queue_.isEmpty()) display(queue_.dequeue());
}

bool SnackBarHost::isShowing() const { return !bar_->isHidden(); }

QString SnackBarHost::currentMessage() const { return isShowing() ? label_->text() : QString(); }

void SnackBarHost::display(const Pending& pending) {
    static const char* const kTones[] = {"normal", "error", "success", "warning"};
    bar_->setProperty("tone", kTones[int(pending.tone)]);
    currentTone_ = pending.tone;
    bar_->style()->unpolish(bar_);
    bar_->style()->polish(bar_);
    label_->setText(pending.message);
    label_->setAccessibleName(pending.message);
    shown_.append(pending.message);
    bar_->show();
    place();
    bar_->raise();
    timer_->start(pending.duration, true);
    Q_EMIT messageShown(pending.message);
}

void SnackBarHost::place() {
    if (!host_) return;
    const int width = host_->width() - 2 * kMargin;
    bar_->setFixedWidth(qMax(width, 0));
    bar_->adjustSize();
    bar_->move(kMargin, host_->height() - bar_->height() - kMargin);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && isShowing()) {
        if (event->type() == QEvent::Resize) place();
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange) bar_->raise();
    }
    return QObject::eventFilter(watched, event);
}
