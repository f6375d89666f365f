#pragma once
// Counts the widgets of one type that are made and shown while it lives, anywhere in the
// application: each is polished once, when it is first shown, and its parent hears of it.

#include <QChildEvent>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>

template <typename Widget>
class WidgetsMade : public QObject {
public:
    WidgetsMade() { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return int(made_.size()); }
    // The widgets made, in order; those deleted since are null.
    const QList<QPointer<Widget>>& made() const { return made_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished)
            if (auto* widget = qobject_cast<Widget*>(static_cast<QChildEvent*>(event)->child())) made_ << widget;
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<Widget>> made_;
};
