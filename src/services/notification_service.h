#pragma once
// The single gateway to local notifications: immediate ones, our own persisted schedule,
// cancellation, pending ids, the launch payload and the routing of taps.

#include "services/notification_gateway.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ApiService;
class Clock;
class ClockTimer;
class NotificationDisplay;
class ScheduleStore;
struct ScheduledEntry;

class NotificationService : public QObject, public NotificationGateway {
    Q_OBJECT
public:
    // How often the schedule is compared with the wall clock, so that sleep or a clock change
    // never makes a reminder late by more than this.
    static constexpr std::chrono::seconds kRecheckInterval{60};
    // The reminder sound settings are asked of the backend at most once in this time.
    static constexpr std::chrono::seconds kSoundSettingsLifetime{60};
    // A new message from the same sender within this time replaces the notification shown.
    static constexpr std::chrono::seconds kSenderReplaceWindow{2};
    // At start, an entry overdue by more than this is dropped instead of shown: a week-old
    // reminder popping up at login is noise.
    static constexpr std::chrono::hours kOverdueLimit{24};
    // A reminder is on the desktop once in this time, whichever path raises it again: the socket
    // while the window is not active, or the local schedule (its own run may be in flight then).
    static constexpr std::chrono::seconds kReminderRepeatWindow{300};

    NotificationService(NotificationDisplay& display, ScheduleStore& schedule, ApiService& api, Clock& clock,
                        QObject* parent = nullptr);
    ~NotificationService() override;

    // Set by the root to its tap router; called for every tap except "dismiss_action".
    std::function<void(QString payload)> onNotificationTap;

    QCoro::Task<> initialize();
    QCoro::Task<> showNotification(QString title, QString body, QString payload) override;
    QCoro::Task<> scheduleNotification(qint64 id, QString title, QString body, QDateTime when,
                                       QString payload) override;
    QCoro::Task<> cancelNotification(qint64 id) override;
    QCoro::Task<QSet<qint64>> getPendingNotificationIds() override;
    QCoro::Task<QHash<qint64, QString>> getPendingNotifications() override;
    // All of the changes in one write of the schedule, or none of them.
    QCoro::Task<> applyScheduleChanges(QList<ScheduleChange> changes, bool keepGoing,
                                       std::function<void(int)> made) override;
    // The payload of the notification that launched the application, if any.
    QCoro::Task<std::optional<QString>> getNotificationAppLaunchDetails();

    // Hands in the payload of a notification that started this process (a later intake may
    // pass one on); without it the launch was not caused by a notification.
    void setLaunchPayload(QString payload) { launchPayload_ = std::move(payload); }

    // Compares the schedule with the wall clock now and shows what is due (call it on resume).
    void recheckSchedule();

    bool isInitialized() const { return initialized_; }

Q_SIGNALS:
    // A notification or its "open_action" was clicked: the window should come forward.
    void activationRequested();

private:
    void onNotificationTapped(const QString& actionId, QString payload);
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onClosed(uint serverId);
    void ensureInitialized();
    void dropLongOverdueEntries();
    // Takes cancelled notifications that are shown off the screen.
    QCoro::Task<> closeShown(QList<uint> serverIds);
    void armTimer();
    QCoro::Task<> checkDue();
    QCoro::Task<> showEntry(ScheduledEntry entry);
    QCoro::Task<uint> present(qint64 id, QString title, QString body, QString payload);
    using SoundSettings = std::pair<QString, double>;
    // The user's reminder sound type and volume, or the defaults; one backend request serves
    // every caller for kSoundSettingsLifetime.
    QCoro::Task<SoundSettings> readSoundSettings();
    QCoro::Task<SoundSettings> fetchSoundSettings();
    // The id of an immediate notification: the current second, or the id of the one shown for
    // the same sender within kSenderReplaceWindow.
    qint64 immediateId(const QString& payload);
    // Takes the reminder a payload names for the desktop, or answers false when it was shown
    // (or is being shown) within kReminderRepeatWindow. Other payloads always pass.
    bool takeReminderShowing(const QString& payload, QString* key);
    void forgetReminderShowing(const QString& key);

    NotificationDisplay& display_;
    ScheduleStore& schedule_;
    ApiService& api_;
    Clock& clock_;
    std::unique_ptr<ClockTimer> timer_;
    bool initialized_ = false;
    bool checking_ = false;
    bool checkAgain_ = false;
    QHash<qint64, uint> shownIds_;        // our id -> the desktop's id
    QHash<uint, QString> shownPayloads_;  // the desktop's id -> payload
    QSet<qint64> failedIds_;              // due entries whose failure was already logged
    std::optional<QString> launchPayload_;

    std::optional<SoundSettings> sound_;
    qint64 soundReadAtMs_ = 0;
    class SoundRead;
    std::shared_ptr<SoundRead> soundRead_;  // the request in flight, awaited by every caller

    struct RecentSender {
        qint64 id = 0;
        qint64 shownAtMs = 0;
    };
    QHash<QString, RecentSender> recentSenders_;  // by the payload's sender_id as JSON text
    QHash<QString, qint64> recentReminders_;      // "id:<n>" or "content:<text>" -> shown at (ms)
    // A notification being shown, by our id; a later one for the same id waits as `queued_`
    // and then replaces it, so a burst never stacks up notifications.
    struct Shown {
        QString title, body, payload;
    };
    QSet<qint64> presenting_;
    QHash<qint64, Shown> queued_;
};
