#pragma once
// Who a signed-in session speaks as: the user's id and the token the backend gave them, made
// once when the session begins and handed on together.

#include <QString>
#include <QtGlobal>

struct SessionIdentity {
    qint64 userId = 0;
    QString token;

    // The id as the backend's frames carry it: decimal text.
    QString userIdText() const { return QString::number(userId); }
    bool operator==(const SessionIdentity&) const = default;
};
