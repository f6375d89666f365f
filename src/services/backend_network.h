#pragma once
// The network access of the backend's requests, pictures and downloads: every request made
// through it carries the backend's TLS set-up (the system roots and the extra CA, always
// verified), made at the first request.

#include "services/backend_config.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

class BackendNetwork : public QNetworkAccessManager {
    Q_OBJECT
public:
    // A transfer during which no byte moves for this long is aborted.
    static constexpr int kTransferTimeoutMs = 60000;

    explicit BackendNetwork(BackendConfig config, QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    BackendConfig config_;
};

// Deletes the reply later once its request is done with it, whichever way the code leaves,
// unless the network manager took it along first.
class ReplyRelease {
public:
    explicit ReplyRelease(QNetworkReply* reply) : reply_(reply) {}
    ReplyRelease(const ReplyRelease&) = delete;
    ReplyRelease& operator=(const ReplyRelease&) = delete;
    ~ReplyRelease() {
        if (reply_) reply_->deleteLater();
    }

private:
    QPointer<QNetworkReply> reply_;
};
