/*
 * Runs a camera dialog around a CaptureSource. The constructor builds the view, status line and
 * buttons, connects the source's signals queued and starts the camera. readyChanged enables "拍照";
 * shoot asks for a capture, and captured or failed then closes the dialog, accepted with the image
 * or rejected with the error text. takePicture opens the dialog, awaits finished, turns the
 * outcome into an image, nullopt or a thrown PickerError, and always schedules the dialog's
 * deletion.
 */
#include "widgets/camera_capture_dialog.h"

#include "async/owned_wait.h"
#include "platform/media_pickers.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

CameraCaptureDialog::CameraCaptureDialog(std::unique_ptr<CaptureSource> source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("cameraCaptureDialog"));
    setWindowTitle(QStringLiteral("拍照"));
    resize(520, 460);

    auto* layout = new QVBoxLayout(this);
    QWidget* view = source_->createView(this);
    view->setObjectName(QStringLiteral("cameraView"));
    view->setAccessibleName(QStringLiteral("相机画面"));
    view->setMinimumSize(320, 240);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(view, 1);

    status_ = new QLabel(QStringLiteral("正在打开相机…"), this);
    status_->setObjectName(QStringLiteral("cameraStatus"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 13px;")));
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cameraCancelButton"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    // Return takes the picture, never cancels, whichever button has the focus.
    cancel->setAutoDefault(false);
    shoot_ = new QPushButton(QStringLiteral("拍照"), this);
    shoot_->setObjectName(QStringLiteral("cameraShootButton"));
    shoot_->setAccessibleName(QStringLiteral("拍照"));
    shoot_->setDefault(true);
    // Stays disabled until the source reports ready, so no capture is asked of a camera still
    // opening.
    shoot_->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(shoot_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(shoot_, &QPushButton::clicked, this, &CameraCaptureDialog::shoot);

    // Queued: the camera may answer inside start() or capture(), before the dialog is open.
    connect(source_.get(), &CaptureSource::readyChanged, this, &CameraCaptureDialog::setReady, Qt::QueuedConnection);
    connect(source_.get(), &CaptureSource::captured, this, &CameraCaptureDialog::take, Qt::QueuedConnection);
    connect(source_.get(), &CaptureSource::failed, this, &CameraCaptureDialog::fail, Qt::QueuedConnection);
    source_->start();
}

// The camera goes first, while the view it shows into still exists.
CameraCaptureDialog::~CameraCaptureDialog() { source_.reset(); }

void CameraCaptureDialog::setReady(bool ready) {
    // A signal that lands after the dialog has closed changes nothing.
    if (!isVisible()) return;
    shoot_->setEnabled(ready);
    if (ready) shoot_->setFocus();
    status_->setVisible(!ready);
}

void CameraCaptureDialog::shoot() {
    // Disabled so a second click or Return cannot start another capture while this one runs.
    shoot_->setEnabled(false);
    status_->setText(QStringLiteral("正在拍照…"));
    status_->show();
    source_->capture();
}

void CameraCaptureDialog::take(const QImage& image) {
    if (!isVisible()) return;
    // A null image counts as a failure, so takePicture throws instead of returning an empty
    // picture.
    if (image.isNull()) {
        fail(QStringLiteral("拍照失败: 相机没有给出图片"));
        return;
    }
    image_ = image;
    accept();
}

void CameraCaptureDialog::fail(const QString& text) {
    if (!isVisible()) return;
    // The text is stored before reject(), so takePicture finds it once finished has fired.
    error_ = text;
    reject();
}

QCoro::Task<std::optional<QImage>> CameraCaptureDialog::takePicture(std::unique_ptr<CaptureSource> source,
                                                                    QWidget* parent) {
    auto* raw = new CameraCaptureDialog(std::move(source), parent);
    // Tells afterwards whether the dialog was deleted during the wait, for instance together with
    // its parent.
    QPointer dialog(raw);
    // Gone afterwards, however the wait ends: the camera is released with it.
    const auto done = qScopeGuard([object = QPointer<QObject>(raw)] {
        if (object) object->deleteLater();
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // The code passed to finished: Accepted after take(), Rejected after a cancel or fail().
    const int result = co_await untilSignal(static_cast<QDialog*>(raw), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    // The error text is checked before the code because fail() also rejects; only a rejection with
    // empty text is a plain cancel.
    if (!dialog->errorText().isEmpty()) throw PickerError(dialog->errorText());
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return dialog->image();
}
