#pragma once
// The camera through Qt Multimedia: QMediaCaptureSession with a QCamera, a QImageCapture and a
// QVideoWidget as the live view. Nothing of Qt Multimedia is touched before cameras() is asked.

#include "widgets/capture_source.h"

#include <QPointer>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoWidget;

class QtCameraSource : public CaptureSource {
public:
    QtCameraSource();
    ~QtCameraSource() override;

    QStringList cameras() override;
    QWidget* createView(QWidget* parent) override;
    void start() override;
    void capture() override;

    // Whether the media backend Qt Multimedia would pick can be loaded. Qt 6.4 aborts the process
    // when it cannot make that backend, so this is asked before anything of Qt Multimedia is used.
    static bool backendLoads();

private:
    QMediaCaptureSession& session();

    bool usable_ = false;  // cameras() found a backend that loads
    std::unique_ptr<QMediaCaptureSession> session_;
    QCamera* camera_ = nullptr;
    QImageCapture* imageCapture_ = nullptr;
    QPointer<QVideoWidget> view_;
};
