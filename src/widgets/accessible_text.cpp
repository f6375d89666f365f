/*
 * Keeps a control's accessible name in step with the text it shows. It attaches a named child
 * QObject that filters the control's Paint and Show events and recomputes the name from
 * shownText() and an optional rule.
 */
#include "widgets/accessible_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace {

// Example: "&Save && Quit" becomes "&Save \x01 Quit", then "Save \x01 Quit", then "Save & Quit".
// For any widget that is neither a button nor a label, the current accessible name is the input.
QString shownText(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QString text = button->text();
        // A mnemonic's "&" is not read out; "&&" is one "&".
        text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return text;
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    return control->accessibleName();
}

class NameFollower : public QObject {
public:
    NameFollower(QWidget* control, AccessibleNameRule rule)
        : QObject(control), control_(control), rule_(std::move(rule)) {
        setObjectName(QStringLiteral("accessibleNameFollower"));
        control->installEventFilter(this);
        refresh();
    }

    void refresh() {
        if (!control_) return;
        const QString text = shownText(control_);
        const QString name = rule_ ? rule_(text) : text;
        // This runs on every paint, so the name is set only when it has actually changed.
        if (control_->accessibleName() != name) control_->setAccessibleName(name);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && (event->type() == QEvent::Paint || event->type() == QEvent::Show)) refresh();
        // The event is not consumed; the control handles it as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> control_;
    AccessibleNameRule rule_;
};

NameFollower* followerOf(QWidget* control) {
    // The follower has no meta-object of its own: found by its name.
    return static_cast<NameFollower*>(
        control->findChild<QObject*>(QStringLiteral("accessibleNameFollower"), Qt::FindDirectChildrenOnly));
}

}  // namespace

void nameFollowsText(QWidget* control, AccessibleNameRule rule) {
    if (!control) return;
    // The earlier follower is deleted first, so each control has at most one follower, and the new
    // rule replaces the old one.
    delete followerOf(control);
    new NameFollower(control, std::move(rule));
}

void refreshAccessibleName(QWidget* control) {
    if (!control) return;
    if (NameFollower* follower = followerOf(control)) follower->refresh();
}
