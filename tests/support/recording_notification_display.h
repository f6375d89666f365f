#pragma once
// A notification display in the test process: keeps what it was asked to show, can fail on
// demand, and plays the user's clicks.

#include "platform/desktop_notifications.h"

#include <QList>
#include <QString>

struct ShownNotification {
    uint id = 0;
    QString title;
    QString body;
    uint replacesId = 0;
};

class RecordingNotificationDisplay : public NotificationDisplay {
    Q_OBJECT
public:
    using NotificationDisplay::NotificationDisplay;

    QCoro::Task<uint> show(QString title, QString body, uint replacesId) override;
    QCoro::Task<> close(uint id) override;

    const QList<ShownNotification>& shown() const { return shown_; }
    const QList<uint>& closed() const { return closed_; }
    void clear() {
        shown_.clear();
        closed_.clear();
    }

    // While set, show() and close() throw NotificationError as with no service on the bus.
    bool failing = false;

    // The user clicks the notification ("default") or one of its actions.
    void click(uint id, const QString& actionKey = QStringLiteral("default"));

private:
    QList<ShownNotification> shown_;
    QList<uint> closed_;
    uint nextId_ = 1;
};
