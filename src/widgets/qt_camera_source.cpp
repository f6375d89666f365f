/*
 * Wraps Qt Multimedia as a CaptureSource, in a fixed order. cameras() first checks that the
 * backend Qt would choose loads and records the answer in usable_; only then do createView and
 * start touch Qt Multimedia, and without it they give an empty placeholder widget and the failed
 * signal. start() builds the camera and the image capture, joins them and the view in one lazily
 * made session, and forwards their signals. capture() asks for a picture once start() has run.
 */
#include "widgets/qt_camera_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QDir>
#include <QImageCapture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPluginLoader>
#include <QVideoWidget>

namespace {

const QString kNoCamera = QStringLiteral("此设备没有可用的相机");

// The detail, when given, follows the reason after a colon.
QString failure(const QString& what, const QString& detail) {
    return detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
}

}  // namespace

QtCameraSource::QtCameraSource() = default;

QtCameraSource::~QtCameraSource() {
    // The camera is released with the dialog, not when the application ends.
    if (camera_) camera_->stop();
}

bool QtCameraSource::backendLoads() {
    // The backends as Qt's plugin loader finds them: plugin folders in order, files by name.
    QList<std::pair<QString, QString>> backends;  // key, library
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        const QDir dir(folder + QStringLiteral("/multimedia"));
        // Sorted by name, so the scan and the first match below come in a fixed order.
        const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            // Reads the plugin's metadata without loading its library.
            const QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
            if (meta.value(QStringLiteral("IID")).toString() !=
                QStringLiteral("org.qt-project.Qt.QPlatformMediaPlugin"))
                continue;
            const QJsonArray keys =
                meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue& key : keys) backends.append({key.toString(), file.absoluteFilePath()});
        }
    }
    // Qt's choice: the one QT_MEDIA_BACKEND names, else the first that is not FFmpeg, else FFmpeg.
    QString wanted = qEnvironmentVariable("QT_MEDIA_BACKEND");
    if (wanted.isEmpty()) {
        for (const auto& [key, library] : backends) {
            if (key != QStringLiteral("ffmpeg")) {
                wanted = key;
                break;
            }
        }
        // For example, keys "ffmpeg" then "windows" pick "windows"; only "ffmpeg" picks it.
        if (wanted.isEmpty() && !backends.isEmpty()) wanted = backends.first().first;
    }
    // A name in QT_MEDIA_BACKEND that no plugin offers gives false.
    for (const auto& [key, library] : backends) {
        if (key != wanted) continue;
        QPluginLoader plugin(library);
        // Both the load and the instance must succeed; either failure counts as unusable.
        return plugin.load() && plugin.instance();
    }
    return false;
}

QStringList QtCameraSource::cameras() {
    QStringList names;
    // Every call tests the backend again; createView and start rely on the last result.
    usable_ = backendLoads();
    if (!usable_) return names;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice& input : inputs) names << input.description();
    return names;
}

QMediaCaptureSession& QtCameraSource::session() {
    if (!session_) session_ = std::make_unique<QMediaCaptureSession>();
    return *session_;
}

QWidget* QtCameraSource::createView(QWidget* parent) {
    if (!usable_) return new QWidget(parent);
    auto* view = new QVideoWidget(parent);
    view_ = view;
    session().setVideoOutput(view);
    return view;
}

void QtCameraSource::start() {
    // The default input is used, whatever names cameras() listed.
    const QCameraDevice device = usable_ ? QMediaDevices::defaultVideoInput() : QCameraDevice();
    if (device.isNull()) {
        Q_EMIT failed(kNoCamera);
        return;
    }
    camera_ = new QCamera(device, this);
    imageCapture_ = new QImageCapture(this);
    connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
        // Only real errors are reported.
        if (error != QCamera::NoError) Q_EMIT failed(failure(QStringLiteral("相机出错"), text));
    });
    connect(imageCapture_, &QImageCapture::readyForCaptureChanged, this, &CaptureSource::readyChanged);
    connect(imageCapture_, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& image) { Q_EMIT captured(image); });
    connect(imageCapture_, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString& text) {
        Q_EMIT failed(failure(QStringLiteral("拍照失败"), text));
    });
    session().setCamera(camera_);
    session().setImageCapture(imageCapture_);
    camera_->start();
}

void QtCameraSource::capture() {
    // Does nothing before start() has made the capture.
    if (imageCapture_) imageCapture_->capture();
}
