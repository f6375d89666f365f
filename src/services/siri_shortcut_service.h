#pragma once
// The voice-record shortcut over the platform's shortcut channel: whether it started the
// application, the shortcut while the application runs, and the donation to the system. This
// desktop has no native side for the channel, so each call fails and is logged; the same page
// stays reachable as the link lumeno://voice-record.

#include "models/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class MethodChannel;
struct MethodCall;

class SiriShortcutService : public QObject {
    Q_OBJECT
public:
    static const QString kChannelName;
    static const QString kVoiceRecordActivity;
    static const QString kVoiceRecord;

    // kReceivesCalls installs the handler of the platform's calls on the channel; an instance
    // made only to donate leaves the channel's handler in place.
    enum Role { kReceivesCalls, kDonatesOnly };

    // Without a channel, the platform's channel of that name.
    explicit SiriShortcutService(std::shared_ptr<MethodChannel> channel = {}, Role role = kReceivesCalls,
                                 QObject* parent = nullptr);
    ~SiriShortcutService() override;

    // "voice-record" when the voice-record shortcut started the application.
    QCoro::Task<std::optional<QString>> getInitialShortcut();
    // Never throws: a failure is logged.
    QCoro::Task<> donateVoiceRecordShortcut();

Q_SIGNALS:
    void shortcutReceived(const QString& name);

private:
    QCoro::Task<Json> handleMethodCall(MethodCall call);

    std::shared_ptr<MethodChannel> channel_;
    bool installedHandler_ = false;
};
