#pragma once
// Local notifications in memory: what was scheduled, cancelled and shown, which ids are still
// pending, and on demand a failing call or calls that wait until the test releases them.

#include "services/notification_gateway.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <coroutine>
#include <optional>
#include <vector>

class FakeNotificationGateway : public NotificationGateway {
public:
    struct Scheduled {
        qint64 id = 0;
        QString title;
        QString body;
        QDateTime when;
        QString payload;
    };
    struct Shown {
        QString title;
        QString body;
        QString payload;
    };

    QCoro::Task<> showNotification(QString title, QString body, QString payload) override;
    QCoro::Task<> scheduleNotification(qint64 id, QString title, QString body, QDateTime when,
                                       QString payload) override;
    QCoro::Task<> cancelNotification(qint64 id) override;
    QCoro::Task<QSet<qint64>> getPendingNotificationIds() override;
    // Logged as "pending" too: it is the same question with the payloads.
    QCoro::Task<QHash<qint64, QString>> getPendingNotifications() override;

    // Pending notifications by id (a schedule under the same id replaces the earlier one).
    QMap<qint64, Scheduled> pending;
    // Every successful schedule and cancel, in call order.
    QList<Scheduled> scheduleCalls;
    QList<qint64> cancelCalls;
    QList<Shown> shown;
    // "schedule <id>", "cancel <id>", "pending", "show" for every call, including failed ones.
    QStringList calls;

    // The n-th schedule or cancel call from now on (1 = the next) throws instead.
    void failOnCall(int n) { failCountdown_ = n; }
    // Calls wait until release() once this is on.
    void setHoldCalls(bool hold) { hold_ = hold; }
    int heldCalls() const { return int(held_.size()); }
    // Lets every held call go on.
    void release();

    // The notification fires: it leaves the pending set.
    void fire(qint64 id) { pending.remove(id); }
    // Every pending notification due at or before the instant fires.
    void fireDue(const QDateTime& until);

    QList<qint64> pendingIds() const { return pending.keys(); }

private:
    struct Gate {
        FakeNotificationGateway* fake;
        bool await_ready() const noexcept { return !fake->hold_; }
        void await_suspend(std::coroutine_handle<> call) { fake->held_.push_back(call); }
        void await_resume() const noexcept {}
    };
    Gate gate() { return Gate{this}; }
    void maybeFail(const QString& call);

    std::optional<int> failCountdown_;
    bool hold_ = false;
    std::vector<std::coroutine_handle<>> held_;
};
