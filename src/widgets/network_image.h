#pragma once
// A picture loaded from an address, drawn to cover the widget (optionally clipped to a circle),
// with a progress ring while it loads and a fallback widget when there is none or it fails.
// Pictures come through the process's PictureCache, decoded off the UI thread at the size the
// widget shows them (again when that size changes): shown at once when held in memory.

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class PictureFetch;
class ProgressRing;
class QNetworkAccessManager;
class QTimer;

class NetworkImage;

// A user's round avatar filling host: the picture once set, a white person outline of personSize
// before and when there is none. Its fallback is named objectName + "Person".
NetworkImage* addUserAvatar(QWidget* host, QNetworkAccessManager& http, const QString& objectName, int personSize);

class NetworkImage : public QWidget {
    Q_OBJECT
public:
    // Loads through http, with its TLS set-up.
    explicit NetworkImage(QNetworkAccessManager& http, QWidget* parent = nullptr);

    void setCircular(bool circular);
    void setCornerRadius(qreal radius);
    void setRingColor(const QColor& color);
    // Shown without an address and after a failure; the image takes it.
    void setFallback(QWidget* fallback);
    // Starts loading; an empty address shows the fallback. Certificates are verified.
    void setUrl(const QUrl& url);
    // A viewer's: the whole picture, not the size the widget shows. Set before the address.
    void setWholePicture(bool whole) { whole_ = whole; }

    QUrl url() const { return url_; }
    bool isLoading() const { return loading_; }
    bool hasImage() const { return !image_.isNull(); }
    // As decoded: covering the widget's size in device pixels, or whole.
    const QImage& image() const { return image_; }
    QWidget* fallback() const { return fallback_; }
    // The picture's own size, upright, whatever size it is shown at.
    QSize imageSize() const { return pictureSize_; }
    // The share loaded while the total size is known; nullopt otherwise.
    std::optional<double> progress() const;

Q_SIGNALS:
    void loaded();
    // The reason, without the address's query (it may carry a token).
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the picture is decoded to cover: the widget in device pixels, or empty for whole.
    QSize shownSize() const;
    void request();
    void requestSoon(int delayMs);
    QCoro::Task<> load(QUrl url, QSize shown, quint64 generation, quint64 attempt);
    // Takes a finished fetch's answer, unless a newer request's is due and a picture shows.
    void take(const PictureFetch& fetch, quint64 attempt);
    void showState();

    QNetworkAccessManager& http_;
    QUrl url_;
    QImage image_;
    QSize pictureSize_;
    std::optional<QSize> requested_;  // the shown size asked for last
    bool whole_ = false;
    bool announced_ = false;  // loaded or failed was emitted for this address
    quint64 attempt_ = 0;
    QTimer* soon_ = nullptr;
    bool circular_ = false;
    qreal cornerRadius_ = 0;
    bool loading_ = false;
    quint64 generation_ = 0;
    ProgressRing* ring_ = nullptr;
    QWidget* fallback_ = nullptr;
};
