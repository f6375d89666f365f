#pragma once
// HTTP through the network layer, opened at the first request. When the layer cannot be loaded
// a request ends at once with a network error that says so.

#include "services/backend_config.h"
#include "services/network_layer.h"

#include <QObject>

#include <memory>

// One request in flight; its signals mirror QNetworkReply's.
class HttpReply : public QObject, private net::ReplyEvents {
    Q_OBJECT
public:
    ~HttpReply() override;

    bool isFinished() const;
    // A QNetworkReply::NetworkError.
    int error() const;
    QString errorString() const;
    // The HTTP status; invalid when no answer came.
    QVariant status() const;
    QByteArray rawHeader(const QByteArray& name) const;
    qint64 contentLength() const;
    QByteArray readAll();
    void abort();

Q_SIGNALS:
    void finished();
    void readyRead();
    void metaDataChanged();
    void downloadProgress(qint64 received, qint64 total);
    void uploadProgress(qint64 sent, qint64 total);

private:
    friend class HttpClient;
    HttpReply() = default;
    void onFinished() override { Q_EMIT finished(); }
    void onReadyRead() override { Q_EMIT readyRead(); }
    void onMetaDataChanged() override { Q_EMIT metaDataChanged(); }
    void onDownloadProgress(qint64 received, qint64 total) override { Q_EMIT downloadProgress(received, total); }
    void onUploadProgress(qint64 sent, qint64 total) override { Q_EMIT uploadProgress(sent, total); }

    std::unique_ptr<net::Exchange> exchange_;
    QString failure_;  // why nothing was sent
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(BackendConfig config, QObject* parent = nullptr);
    ~HttpClient() override;

    const BackendConfig& backendConfig() const { return config_; }
    std::unique_ptr<HttpReply> send(const net::Request& request);
    // See net::Http::dropPrototypes; loads nothing.
    void dropPrototypes();
    // The QNetworkAccessManager underneath (loads the layer); nullptr without it.
    QObject* manager();

private:
    net::Http* http(QString* error);

    BackendConfig config_;
    std::unique_ptr<net::Http> http_;
};
