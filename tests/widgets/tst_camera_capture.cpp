// Taking a picture: the capture dialog over a fake camera, the copy the picker makes of the
// picture, and the desktop's camera when there is none or its media backend does not load.

#include "app/app_shell.h"
#include "support/run_task.h"
#include "support/ui/fake_capture_source.h"
#include "support/ui/shown_window.h"
#include "widgets/app_style.h"
#include "widgets/camera_capture_dialog.h"
#include "widgets/desktop_pickers.h"
#include "widgets/qt_camera_source.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Finds a child button by object name and returns null when there is none, which is why callers
// check the result with QVERIFY before using it.
QPushButton* button(QWidget* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Red above, blue below: a picture turned or mirrored the wrong way shows it.
QImage twoColourPicture(QSize size, QImage::Format format) {
    // The top height/2 rows are red and the rest blue. For 600×800 that is rows 0–399 red, so a
    // copy turned 180° or flipped vertically would read blue at the top.
    QImage image(size, format);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width(), size.height() / 2, Qt::red);
    return image;
}

// Allows a difference of up to 39 in each channel, because colours shift slightly after JPEG
// encoding.
bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// Each test gets a new fake camera that is shared between the test and the picker. The test sets
// its picture, error, camera list and readiness, and reads back starts, captures and live.
struct Pick {
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    DesktopImagePicker picker{{}, fakeCameras(camera)};
};

}  // namespace

class TestCameraCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noCameraFailsWithoutOpeningOne();
    void photoIsAnUprightJpegCopyWithinTheBox_data();
    void photoIsAnUprightJpegCopyWithinTheBox();
    void cancelGivesNothingAndReleasesTheCamera();
    void failuresBecomePickerErrors_data();
    void failuresBecomePickerErrors();
    void shootWaitsForTheCamera();
    void mediaBackendThatDoesNotLoadMeansNoCamera();
    void pictures();
};

// With an empty camera list the pick must fail straight away: no source is started and no dialog
// is shown.
void TestCameraCapture::noCameraFailsWithoutOpeningOne() {
    Pick pick;
    pick.camera->cameras.clear();
    // runTask returns the outcome, whose what holds the error text and whose get() rethrows the
    // error.
    const auto outcome = runTask(pick.picker.pickImage(ImageSource::kCamera, {}));
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.what, QStringLiteral("此设备没有可用的相机"));
    QVERIFY_THROWS_EXCEPTION(PickerError, outcome.get());
    QCOMPARE(pick.camera->starts, 0);
    QVERIFY(!shownWindow<CameraCaptureDialog>());
}

// Box 300 on a 600×800 picture scales it by 300/800 = 0.375, giving 225×300; 400×300 already fits
// in 1920; a box of 0 sets no limit.
void TestCameraCapture::photoIsAnUprightJpegCopyWithinTheBox_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("box");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("portrait scaled into the box")
        << QSize(600, 800) << int(QImage::Format_RGB32) << 300 << QSize(225, 300);
    QTest::newRow("frames with an alpha channel still give a JPEG")
        << QSize(400, 300) << int(QImage::Format_ARGB32_Premultiplied) << 1920 << QSize(400, 300);
    QTest::newRow("no limit keeps the size") << QSize(640, 480) << int(QImage::Format_RGB888) << 0 << QSize(640, 480);
}

void TestCameraCapture::photoIsAnUprightJpegCopyWithinTheBox() {
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(int, box);
    QFETCH(QSize, expected);
    Pick pick;
    pick.camera->picture = twoColourPicture(size, QImage::Format(format));
    auto answer = std::make_shared<std::optional<PickedFile>>();
    // The lambda captures locals by reference; this is only valid because the test waits for
    // done->finished before those locals go out of scope.
    auto take = [&]() -> QCoro::Task<> {
        *answer = co_await pick.picker.pickImage(ImageSource::kCamera, {box, box, 85});
    };
    auto done = launch(take());
    CameraCaptureDialog* dialog = waitForShownWindow<CameraCaptureDialog>();
    QVERIFY(dialog);
    QVERIFY(dialog->windowModality() != Qt::NonModal);
    QPushButton* shoot = button(dialog, "cameraShootButton");
    QVERIFY(shoot);
    // The shoot button is enabled only once the camera reports it is ready, so the click has to
    // wait for that.
    QTRY_VERIFY(shoot->isEnabled());
    QTest::mouseClick(shoot, Qt::LeftButton);
    QTRY_VERIFY(done->finished);
    QVERIFY2(done->ok(), qPrintable(done->what));
    QVERIFY(answer->has_value());
    const PickedFile copy = **answer;
    // The name is IMG_, eight digits, an underscore, six digits and .jpg, with no part taken from
    // the source.
    QVERIFY2(QRegularExpression(QStringLiteral("^IMG_\\d{8}_\\d{6}\\.jpg$")).match(copy.name).hasMatch(),
             qPrintable(copy.name));
    QVERIFY(copy.path.startsWith(pick.picker.copiesFolder() + QLatin1Char('/')));
    QVERIFY(copy.path.endsWith(copy.name));
    QImageReader reader(copy.path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage written = reader.read();
    QCOMPARE(written.size(), expected);
    // Samples the centre column two rows from each edge rather than at the edge itself, where JPEG
    // blocks can blend the colours.
    QVERIFY(near(written.pixelColor(written.width() / 2, 2), Qt::red));
    QVERIFY(near(written.pixelColor(written.width() / 2, written.height() - 3), Qt::blue));
    // The copy must not be readable by the group or by others.
    QCOMPARE(QFile::permissions(copy.path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    QCOMPARE(pick.camera->captures, 1);
    // The camera is released after the dialog closes, possibly later, hence QTRY.
    QTRY_VERIFY(!pick.camera->live);
}

void TestCameraCapture::cancelGivesNothingAndReleasesTheCamera() {
    Pick pick;
    pick.camera->picture = twoColourPicture(QSize(40, 30), QImage::Format_RGB32);
    // The optional starts out holding a value, so finding it empty afterwards proves the pick
    // returned nullopt and the co_await assigned it.
    auto answer = std::make_shared<std::optional<PickedFile>>(PickedFile{});
    auto take = [&]() -> QCoro::Task<> { *answer = co_await pick.picker.pickImage(ImageSource::kCamera, {}); };
    auto done = launch(take());
    CameraCaptureDialog* dialog = waitForShownWindow<CameraCaptureDialog>();
    QVERIFY(dialog);
    QCOMPARE(pick.camera->starts, 1);
    QPushButton* cancel = button(dialog, "cameraCancelButton");
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(done->finished);
    QVERIFY2(done->ok(), qPrintable(done->what));
    QVERIFY(!answer->has_value());
    QCOMPARE(pick.camera->captures, 0);
    QTRY_VERIFY(!pick.camera->live);
    QVERIFY(QDir(pick.picker.copiesFolder()).isEmpty());
}

// An empty captureError leaves the fake's error unset; with no picture set, the second row's
// capture gives no image. The third row fails the live camera without shooting.
void TestCameraCapture::failuresBecomePickerErrors_data() {
    QTest::addColumn<bool>("shoot");
    QTest::addColumn<QString>("captureError");
    QTest::addColumn<QString>("cameraError");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the capture fails") << true << "拍照失败: 设备忙"
                                       << ""
                                       << "拍照失败: 设备忙";
    QTest::newRow("the capture gives no picture") << true << ""
                                                  << ""
                                                  << "拍照失败: 相机没有给出图片";
    QTest::newRow("the camera fails while shown") << false << ""
                                                  << "相机出错: 设备已断开"
                                                  << "相机出错: 设备已断开";
}

void TestCameraCapture::failuresBecomePickerErrors() {
    QFETCH(bool, shoot);
    QFETCH(QString, captureError);
    QFETCH(QString, cameraError);
    QFETCH(QString, expected);
    Pick pick;
    if (!captureError.isEmpty()) pick.camera->error = captureError;
    auto done = launch(pick.picker.pickImage(ImageSource::kCamera, {}));
    CameraCaptureDialog* dialog = waitForShownWindow<CameraCaptureDialog>();
    QVERIFY(dialog);
    if (shoot) {
        QPushButton* button = ::button(dialog, "cameraShootButton");
        QTRY_VERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QVERIFY(pick.camera->live);
        // live is the source the dialog started; emitting failed on it stands for a camera failure
        // while the dialog is shown.
        Q_EMIT pick.camera->live->failed(cameraError);
    }
    QTRY_VERIFY(done->finished);
    QCOMPARE(done->what, expected);
    QVERIFY_THROWS_EXCEPTION(PickerError, done->get());
    // Even after a failure the camera is released and the dialog is closed.
    QTRY_VERIFY(!pick.camera->live);
    QVERIFY(!shownWindow<CameraCaptureDialog>());
}

void TestCameraCapture::shootWaitsForTheCamera() {
    Pick pick;
    // The camera starts without being ready, so the test can see the disabled shoot button, the
    // status text and the readiness toggling.
    pick.camera->readyOnStart = false;
    auto done = launch(pick.picker.pickImage(ImageSource::kCamera, {}));
    CameraCaptureDialog* dialog = waitForShownWindow<CameraCaptureDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("拍照"));
    QPushButton* shoot = button(dialog, "cameraShootButton");
    QPushButton* cancel = button(dialog, "cameraCancelButton");
    QVERIFY(shoot && cancel);
    QCOMPARE(shoot->accessibleName(), QStringLiteral("拍照"));
    QCOMPARE(cancel->accessibleName(), QStringLiteral("取消"));
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("cameraView"))->accessibleName().isEmpty());
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("cameraStatus"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("正在打开相机…"));
    QVERIFY(!shoot->isEnabled());
    // A click on the disabled button must not reach the camera, so captures stays 0.
    QTest::mouseClick(shoot, Qt::LeftButton);
    QCOMPARE(pick.camera->captures, 0);

    Q_EMIT pick.camera->live->readyChanged(true);
    QTRY_VERIFY(shoot->isEnabled());
    QVERIFY(status->isHidden());
    Q_EMIT pick.camera->live->readyChanged(false);
    QTRY_VERIFY(!shoot->isEnabled());

    // Cancelling finishes without an error and gives no picture.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(done->finished);
    QVERIFY2(done->ok(), qPrintable(done->what));
    QVERIFY(!*done->value);
}

void TestCameraCapture::mediaBackendThatDoesNotLoadMeansNoCamera() {
    // The packages the build needs bring a backend: without one the camera could never work.
    QVERIFY(qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"));
    QVERIFY(QtCameraSource::backendLoads());
    // Qt Multimedia would abort the process on this one; the picker must not let it get there.
    qputenv("QT_MEDIA_BACKEND", "nonesuch");
    const auto restore = qScopeGuard([] { qunsetenv("QT_MEDIA_BACKEND"); });
    QVERIFY(!QtCameraSource::backendLoads());
    // When the backend does not load, the camera list comes back empty, which the picker then
    // reports as no camera.
    QVERIFY(QtCameraSource().cameras().isEmpty());
    DesktopImagePicker picker;
    const auto outcome = runTask(picker.pickImage(ImageSource::kCamera, {}));
    QCOMPARE(outcome.what, QStringLiteral("此设备没有可用的相机"));
    QVERIFY(!shownWindow<CameraCaptureDialog>());
}

// With TOVIMO_TEST_OUTPUT set: the dialog as a user sees it, light and dark, over a narrow and a
// wide window.
void TestCameraCapture::pictures() {
    // With the variable unset, or a folder that cannot be made, the test is skipped.
    const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
    if (out.isEmpty() || !QDir().mkpath(out)) QSKIP("TOVIMO_TEST_OUTPUT is not set");
    Pick pick;
    QWidget window;
    window.show();
    // Calls takePicture directly with the source that the fakeCameras factory makes, bypassing the
    // picker.
    auto done = launch(CameraCaptureDialog::takePicture(fakeCameras(pick.camera)(), &window));
    CameraCaptureDialog* dialog = waitForShownWindow<CameraCaptureDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY(button(dialog, "cameraShootButton")->isEnabled());
    // Restores the light palette and style even if a QVERIFY inside the loop returns early.
    const auto restore = qScopeGuard([] {
        QApplication::setPalette(shellPalette(false));
        applyApplicationStyle(false);
    });
    for (const bool dark : {false, true}) {
        QApplication::setPalette(shellPalette(dark));
        applyApplicationStyle(dark);
        for (const QSize size : {QSize(420, 780), QSize(1000, 700)}) {
            window.resize(size);
            // The dialog is kept 20 px narrower and 40 px shorter than the window, up to 520×460:
            // 420×780 gives 400×460 and 1000×700 gives 520×460.
            dialog->resize(qMin(size.width() - 20, 520), qMin(size.height() - 40, 460));
            // Pending layout requests are sent first so that the grab shows the dialog laid out at
            // its new size.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("%1/camera_capture_%2_%3x%4.png")
                                     .arg(out, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                     .arg(size.width())
                                     .arg(size.height());
            QVERIFY(dialog->grab().save(name));
        }
    }
    // Rejecting ends the pick so that the launched task finishes before the window and the fake
    // camera go out of scope.
    dialog->reject();
    QTRY_VERIFY(done->finished);
}

QTEST_MAIN(TestCameraCapture)
#include "tst_camera_capture.moc"
