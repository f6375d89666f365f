/*
 * Keeps local notifications in memory for tests. Each call is first logged in calls and then
 * passes the gate, which suspends it while holding is on. Only after that may it fail or change
 * pending and the call lists. A held call has therefore been logged but not yet applied or failed
 * until release() resumes it.
 */
#include "support/fake_notification_gateway.h"

#include <stdexcept>

void FakeNotificationGateway::release() {
    // The list is taken out before anything resumes, so calls that the resumed code makes
    // meanwhile are held for the next release rather than added to the list being walked; holding
    // stays on until setHoldCalls(false).
    const auto calls = std::exchange(held_, {});
    for (const auto call : calls) call.resume();
}

void FakeNotificationGateway::maybeFail(const QString& call) {
    if (!failCountdown_) return;
    // Counts down. After failOnCall(2), the first schedule or cancel leaves 1 and passes; the
    // second reaches 0, clears the countdown and throws.
    if (--*failCountdown_ > 0) return;
    failCountdown_.reset();
    throw std::runtime_error(("notification call failed: " + call).toStdString());
}

QCoro::Task<> FakeNotificationGateway::showNotification(QString title, QString body, QString payload) {
    calls << QStringLiteral("show");
    co_await gate();
    shown.append({title, body, payload});
}

QCoro::Task<> FakeNotificationGateway::scheduleNotification(qint64 id, QString title, QString body, QDateTime when,
                                                            QString payload) {
    const QString call = QStringLiteral("schedule %1").arg(id);
    calls << call;
    co_await gate();
    maybeFail(call);
    const Scheduled entry{id, title, body, when, payload};
    pending.insert(id, entry);
    scheduleCalls.append(entry);
}

QCoro::Task<> FakeNotificationGateway::cancelNotification(qint64 id) {
    const QString call = QStringLiteral("cancel %1").arg(id);
    calls << call;
    co_await gate();
    maybeFail(call);
    pending.remove(id);
    cancelCalls.append(id);
}

QCoro::Task<QSet<qint64>> FakeNotificationGateway::getPendingNotificationIds() {
    calls << QStringLiteral("pending");
    co_await gate();
    const auto ids = pending.keys();
    co_return QSet<qint64>(ids.begin(), ids.end());
}

QCoro::Task<QHash<qint64, QString>> FakeNotificationGateway::getPendingNotifications() {
    calls << QStringLiteral("pending");
    co_await gate();
    QHash<qint64, QString> payloads;
    for (const Scheduled& entry : std::as_const(pending)) payloads.insert(entry.id, entry.payload);
    co_return payloads;
}

void FakeNotificationGateway::fireDue(const QDateTime& until) {
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->when <= until) {
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}
