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
    // Told of the reply's progress before its signals are, without a connection of its own.
    class Observer {
    public:
        // A piece of the answer came, or a piece of the body went.
        virtual void onActivity() = 0;
        // The answer's announced length, or what has come of it so far (told at each piece).
        virtual void onAnswerSize(qint64 bytes) = 0;

    protected:
        ~Observer() = default;
    };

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
    // Tells the observer of activity that the reply itself does not see.
    void noteActivity() {
        if (observer_) observer_->onActivity();
    }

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
    void onReadyRead() override {
        if (observer_) {
            observer_->onActivity();
            observer_->onAnswerSize(exchange_ ? exchange_->bytesAvailable() : 0);
        }
        Q_EMIT readyRead();
    }
    void onMetaDataChanged() override {
        if (observer_) observer_->onAnswerSize(contentLength());
        Q_EMIT metaDataChanged();
    }
    void onDownloadProgress(qint64 received, qint64 total) override { Q_EMIT downloadProgress(received, total); }
    void onUploadProgress(qint64 sent, qint64 total) override { Q_EMIT uploadProgress(sent, total); }

    std::unique_ptr<net::Exchange> exchange_;
    Observer* observer_ = nullptr;
    QString failure_;  // why nothing was sent
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(BackendConfig config, QObject* parent = nullptr);
    ~HttpClient() override;

    const BackendConfig& backendConfig() const { return config_; }
    // The observer, if any, must outlive the reply.
    std::unique_ptr<HttpReply> send(const net::Request& request, HttpReply::Observer* observer = nullptr);
    // See net::Http::dropPrototypes; loads nothing.
    void dropPrototypes();
    // The QNetworkAccessManager underneath (loads the layer); nullptr without it.
    QObject* manager();

private:
    net::Http* http(QString* error);

    BackendConfig config_;
    std::unique_ptr<net::Http> http_;
};
