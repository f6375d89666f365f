#pragma once
// The capture dialog: the camera's live view with "拍照" and "取消". "拍照" is enabled once the
// camera is ready; the picture taken closes the dialog as accepted, a failure closes it as
// rejected with the failure's text.

#include "widgets/capture_source.h"

#include <QCoroTask>
#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

class CameraCaptureDialog : public QDialog {
    Q_OBJECT
public:
    // Takes the source and starts its camera; it is released with the dialog.
    explicit CameraCaptureDialog(std::unique_ptr<CaptureSource> source, QWidget* parent = nullptr);
    ~CameraCaptureDialog() override;

    QImage image() const { return image_; }
    // Why the dialog closed without a picture; empty when the user cancelled.
    QString errorText() const { return error_; }

    // Opens the dialog window-modal with open() and waits for it: the picture, or nullopt when
    // the user cancelled. Throws PickerError when the camera failed.
    static QCoro::Task<std::optional<QImage>> takePicture(std::unique_ptr<CaptureSource> source, QWidget* parent);

private:
    void setReady(bool ready);
    void shoot();
    void take(const QImage& image);
    void fail(const QString& text);

    std::unique_ptr<CaptureSource> source_;
    QLabel* status_ = nullptr;
    QPushButton* shoot_ = nullptr;
    QImage image_;
    QString error_;
};
