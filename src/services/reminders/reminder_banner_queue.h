#pragma once
// The session's top banners of unconfirmed reminders: replayed from the backend at the first
// entry and on resume, earliest first, one active banner with the next one as its preview.
// Closing a banner only hides it; tapping it hands the record to the sheet queue. The overlay
// widget that shows them follows changed().

#include "models/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

class ApiService;
class ReminderSheetQueue;

class ReminderBannerQueue : public QObject {
    Q_OBJECT
public:
    ReminderBannerQueue(ApiService& api, ReminderSheetQueue& sheets, QObject* parent = nullptr);

    // Fetches both unconfirmed lists and queues what is not queued, waiting for a sheet or active.
    QCoro::Task<> replayPendingRemindersAsTopBanners(QString reason);
    void enqueue(const Json& record);

    const std::optional<Json>& active() const { return active_; }
    // The banners waiting behind the active one, in order; the first is the preview.
    const QList<Json>& queued() const { return queue_; }
    bool isLoading() const { return loading_; }

    // The close button: the next banner comes up after the next frame; nothing is sent.
    void dismissActive();
    // A tap on the banner: its record goes to the sheet queue and the next banner comes up.
    void openActive();
    // The owner has gone: the banner goes and nothing more comes up.
    void close();

Q_SIGNALS:
    // The active banner or the queue behind it changed.
    void changed();

private:
    void drain();
    bool isKnown(const Json& record) const;

    ApiService& api_;
    ReminderSheetQueue& sheets_;
    QList<Json> queue_;
    std::optional<Json> active_;
    bool loading_ = false;
    bool closed_ = false;
};
