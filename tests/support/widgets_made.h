#pragma once
// Counts the widgets of one type that are made and shown while it lives, anywhere in the
// application: each is polished once, when it is first shown, and its parent hears of it.

#include <QChildEvent>
#include <QCoreApplication>
#include <QObject>

template <typename Widget>
class WidgetsMade : public QObject {
public:
    WidgetsMade() { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished && qobject_cast<Widget*>(static_cast<QChildEvent*>(event)->child()))
            ++count_;
        return QObject::eventFilter(watched, event);
    }

private:
    int count_ = 0;
};
