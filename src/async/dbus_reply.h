#pragma once
// The reply of a pending D-Bus call, awaited on behalf of an object: the wait ends with
// OwnerGone as soon as that object is destroyed, rather than with the bus's answer or its
// timeout long after.

#include <QCoroTask>
#include <QDBusMessage>
#include <QDBusPendingCall>

class QObject;

QCoro::Task<QDBusMessage> replyOf(QDBusPendingCall call, const QObject* owner);
