#pragma once
// A camera that shows what it sees and takes one picture: what the capture dialog works with.
// The desktop's is Qt Multimedia's (QtCameraSource); tests put a fake in its place.

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

class CaptureSource : public QObject {
    Q_OBJECT
public:
    // The cameras of this machine by name; empty when there is none or none can be used.
    virtual QStringList cameras() = 0;
    // The live view of the camera, made for the dialog that shows it.
    virtual QWidget* createView(QWidget* parent) = 0;
    // Opens the default camera; readyChanged(true) follows once it can take a picture.
    virtual void start() = 0;
    // Takes a picture; captured or failed follows.
    virtual void capture() = 0;

Q_SIGNALS:
    void readyChanged(bool ready);
    void captured(const QImage& image);
    // The camera or the capture failed; the text is fit for the user.
    void failed(const QString& text);
};

// Makes a source each time a picture is asked for, so no camera is held open between pictures.
using CaptureSourceFactory = std::function<std::unique_ptr<CaptureSource>()>;
