// The desktop pickers: re-encoded picture copies and the file dialogs they open.

#include "async/owned_wait.h"
#include "support/run_task.h"
#include "support/ui/shown_window.h"
#include "widgets/color_picker_dialog.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/desktop_pickers.h"
#include "widgets/qt_camera_source.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes a single-colour picture and records the transformation in the file where the format can
// hold it; the alpha fill is half transparent. If writing fails it only warns and still returns
// the path, so the caller's checks are what fail.
QString writePicture(const QString& path, QSize size, QImageIOHandler::Transformations transform = {},
                     bool alpha = false) {
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(10, 20, 30, 100) : QColor(200, 10, 10));
    QImageWriter writer(path);
    writer.setTransformation(transform);
    if (!writer.write(image)) qWarning() << writer.errorString();
    return path;
}

}  // namespace

class TestDesktopPickers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reencodedCopy_data();
    void reencodedCopy();
    void unreadablePictureFails();
    void severalPicturesOffTheUiThread();
    void cameraFailsClearly();
    void galleryGivesCopiesInOrder();
    void cancelledGalleryGivesNothing();
    void largePicturesDecodeAtTheirKeptSize_data();
    void largePicturesDecodeAtTheirKeptSize();
    void unlimitedGalleryGivesThePicturesAsTheyAre();
    void shareSavesWhereChosen();
    void batchSaveNeverReplacesOrFollows();
    void shareDeclinedSavesNothing();
    void aDialogGoneWithItsWindowEndsTheWait_data();
    void aDialogGoneWithItsWindowEndsTheWait();

private:
    // One temporary folder lasts for the whole test object, so each test writes files under its
    // own names.
    QTemporaryDir dir_;
};

// Every row uses a 1920 box. 4000×1000 scales by 0.48 to 1920×480; 1000×3840 scales by 0.5 to
// 500×1920 and, having no alpha, becomes .jpg; the 90° orientation turns 400×200 into 200×400; a
// picture with alpha stays PNG.
void TestDesktopPickers::reencodedCopy_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("transform");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("expectedName");
    const int none = QImageIOHandler::TransformationNone;
    QTest::newRow("within the box stays") << "a.jpg" << QSize(300, 200) << none << false << QSize(300, 200) << "a.jpg";
    QTest::newRow("wide scaled into the box")
        << "wide.jpg" << QSize(4000, 1000) << none << false << QSize(1920, 480) << "wide.jpg";
    QTest::newRow("tall scaled into the box")
        << "tall.png" << QSize(1000, 3840) << none << false << QSize(500, 1920) << "tall.jpg";
    QTest::newRow("EXIF rotation turns it upright")
        << "turned.jpg" << QSize(400, 200) << int(QImageIOHandler::TransformationRotate90) << false << QSize(200, 400)
        << "turned.jpg";
    QTest::newRow("transparency stays PNG")
        << "clear.png" << QSize(50, 40) << none << true << QSize(50, 40) << "clear.png";
}

void TestDesktopPickers::reencodedCopy() {
    QFETCH(QString, source);
    QFETCH(QSize, size);
    QFETCH(int, transform);
    QFETCH(bool, alpha);
    QFETCH(QSize, expected);
    QFETCH(QString, expectedName);
    const QString path = writePicture(dir_.filePath(source), size, QImageIOHandler::Transformations(transform), alpha);
    QTemporaryDir copies;
    // reencodePicture runs synchronously and throws PickerError on failure; the copy must land
    // inside the given folder and never at the source path.
    const PickedFile copy = reencodePicture(path, ImagePickOptions{1920, 1920, 85}, copies.path());
    QCOMPARE(copy.name, expectedName);
    QVERIFY(copy.path.startsWith(copies.path() + QLatin1Char('/')));
    QVERIFY(copy.path != path);
    QImageReader reader(copy.path);
    // The copy is read with its orientation applied, so the size compared is the one a viewer
    // would show.
    reader.setAutoTransform(true);
    QCOMPARE(reader.read().size(), expected);
    QCOMPARE(QFile::permissions(copy.path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

// A file with a picture's extension but no picture data must raise a PickerError that names the
// file.
void TestDesktopPickers::unreadablePictureFails() {
    QFile bad(dir_.filePath(QStringLiteral("bad.jpg")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    QTemporaryDir copies;
    try {
        reencodePicture(bad.fileName(), {}, copies.path());
        QFAIL("no error");
    } catch (const PickerError& e) {
        QVERIFY(e.text().contains(QStringLiteral("bad.jpg")));
    }
}

// The copies come in order; an unreadable picture comes in its place with the picker's own error
// (not the pool's wrapper) and no path, and the pictures after it are made all the same.
void TestDesktopPickers::severalPicturesOffTheUiThread() {
    // 2400×1200 into the 1920 box gives 1920×960; the 30×20 PNG has no alpha and so comes back as
    // second.jpg.
    const QString first = writePicture(dir_.filePath(QStringLiteral("first.jpg")), QSize(2400, 1200));
    const QString second = writePicture(dir_.filePath(QStringLiteral("second.png")), QSize(30, 20));
    QFile bad(dir_.filePath(QStringLiteral("broken.jpg")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    QTemporaryDir copies;
    const auto made = runTask(reencodePictures({first, second}, ImagePickOptions{1920, 1920, 85}, copies.path()));
    QVERIFY2(made.ok(), qPrintable(made.what));
    QCOMPARE(made.value->size(), 2);
    QCOMPARE(made.value->at(0).name, QStringLiteral("first.jpg"));
    QCOMPARE(made.value->at(1).name, QStringLiteral("second.jpg"));
    QCOMPARE(QImage(made.value->at(0).path).size(), QSize(1920, 960));

    QTemporaryDir failing;
    const auto partly =
        runTask(reencodePictures({first, bad.fileName(), second}, ImagePickOptions{1920, 1920, 85}, failing.path()));
    QVERIFY2(partly.ok(), qPrintable(partly.what));
    QCOMPARE(partly.value->size(), 3);
    const PickedFile& broken = partly.value->at(1);
    QCOMPARE(broken.name, QStringLiteral("broken.jpg"));
    QVERIFY(broken.path.isEmpty());
    QVERIFY2(broken.failure.startsWith(QStringLiteral("无法读取图片 broken.jpg")), qPrintable(broken.failure));
    for (const int made : {0, 2}) {
        QVERIFY(partly.value->at(made).failure.isEmpty());
        QVERIFY(partly.value->at(made).path.startsWith(failing.path() + QLatin1Char('/')));
    }
    QCOMPARE(QImage(partly.value->at(2).path).size(), QSize(30, 20));
    // Taken out of the pick, the failure is said and the made copies stay in their order.
    QList<PickedFile> pick = *partly.value;
    // takePickFailures removes the failed entries from the list in place and returns their
    // messages in order.
    QCOMPARE(takePickFailures(pick), QStringList{broken.failure});
    QCOMPARE(pick.size(), 2);
    QCOMPARE(pick.at(1).name, QStringLiteral("second.jpg"));
}

// Under a small allocation limit: a picture far larger than the limit is decoded at the box's
// size; one too large even at that size says so, naming the picture.
void TestDesktopPickers::largePicturesDecodeAtTheirKeptSize_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("box");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("jpeg scaled as it is read") << "huge.jpg" << QSize(3000, 2000) << 600 << QSize(600, 400);
    QTest::newRow("too large at the kept size") << "huge.png" << QSize(3000, 2000) << 4000 << QSize();
}

void TestDesktopPickers::largePicturesDecodeAtTheirKeptSize() {
    QFETCH(QString, source);
    QFETCH(QSize, size);
    QFETCH(int, box);
    QFETCH(QSize, expected);
    // The file is written before the limit is lowered, so only reading is subject to it.
    const QString path = writePicture(dir_.filePath(source), size);
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(4);  // MiB: the whole picture does not fit, the kept size does
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    QTemporaryDir copies;
    try {
        const PickedFile copy = reencodePicture(path, ImagePickOptions{box, box, 85}, copies.path());
        QVERIFY2(expected.isValid(), "no error");
        QCOMPARE(QImage(copy.path).size(), expected);
    } catch (const PickerError& e) {
        QVERIFY2(!expected.isValid(), qPrintable(e.text()));
        QCOMPARE(e.text(), QStringLiteral("图片太大，无法读取 huge.png (3000×2000)"));
    }
}

// Without limits the gallery's pictures are the files themselves (type, EXIF, animation kept), and
// releasing them leaves them be; a copy made for a limit goes when released.
void TestDesktopPickers::unlimitedGalleryGivesThePicturesAsTheyAre() {
    // The file holds only a GIF header and text; it is never decoded, so it can only come back if
    // the file itself is returned.
    const QString gif = dir_.filePath(QStringLiteral("moving.gif"));
    QFile out(gif);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("GIF89a not decoded here");
    out.close();
    const QString photo = writePicture(dir_.filePath(QStringLiteral("photo.jpg")), QSize(3000, 1000),
                                       QImageIOHandler::TransformationRotate90);
    DesktopImagePicker picker;
    for (const ImagePickOptions& options : {ImagePickOptions{}, ImagePickOptions{1920, 1920, 85}}) {
        auto answer = std::make_shared<QList<PickedFile>>();
        auto pick = [&]() -> QCoro::Task<> { *answer = co_await picker.pickMultiImage(options); };
        auto done = launch(pick());
        QFileDialog* dialog = waitForShownWindow<QFileDialog>();
        QVERIFY(dialog);
        dialog->setDirectory(dir_.path());
        // A quoted, space-separated list selects several files at once in the dialog.
        dialog->selectFile(options.maxWidth == 0 ? QStringLiteral("\"moving.gif\" \"photo.jpg\"")
                                                 : QStringLiteral("photo.jpg"));
        // Calling accept through QDialog still runs QFileDialog's override, since it is virtual.
        static_cast<QDialog*>(dialog)->accept();
        // The 30-second timeout leaves room to decode and re-encode the 3000×1000 photo.
        QVERIFY(QTest::qWaitFor([&] { return done->finished; }, 30000));
        QVERIFY2(done->ok(), qPrintable(done->what));
        if (options.maxWidth == 0) {
            QCOMPARE(answer->size(), 2);
            QCOMPARE(answer->at(0).path, gif);
            QCOMPARE(answer->at(0).name, QStringLiteral("moving.gif"));
            QCOMPARE(answer->at(1).path, photo);
            // Releasing files the picker did not copy must leave them in place.
            for (const PickedFile& file : std::as_const(*answer)) picker.release(file);
            QVERIFY(QFile::exists(gif) && QFile::exists(photo));
        } else {
            QCOMPARE(answer->size(), 1);
            const QString copy = answer->first().path;
            QVERIFY(copy.startsWith(picker.copiesFolder()));
            QVERIFY(QFile::exists(copy));
            // Releasing a copy deletes the file and also its folder.
            picker.release(answer->first());
            QVERIFY(!QFile::exists(copy));
            QVERIFY(!QFileInfo::exists(QFileInfo(copy).absolutePath()));
            QVERIFY(QFile::exists(photo));
        }
    }
}

void TestDesktopPickers::cameraFailsClearly() {
    // On a machine that has a camera, the no-camera path cannot be reached, so the test is
    // skipped.
    if (!QtCameraSource().cameras().isEmpty()) QSKIP("this machine has a camera");
    DesktopImagePicker picker;
    const auto outcome = runTask(picker.pickImage(ImageSource::kCamera, {}));
    QCOMPARE(outcome.what, QStringLiteral("此设备没有可用的相机"));
}

void TestDesktopPickers::galleryGivesCopiesInOrder() {
    const QString first = writePicture(dir_.filePath(QStringLiteral("one.jpg")), QSize(3000, 3000));
    const QString second = writePicture(dir_.filePath(QStringLiteral("two.jpg")), QSize(10, 20));
    DesktopImagePicker picker;
    auto answer = std::make_shared<QList<PickedFile>>();
    // The 3000×3000 picture comes back as 1920×1920, and both sources stay untouched.
    auto pick = [&]() -> QCoro::Task<> { *answer = co_await picker.pickMultiImage({1920, 1920, 85}); };
    auto done = launch(pick());
    QFileDialog* dialog = waitForShownWindow<QFileDialog>();
    QVERIFY(dialog);
    // The gallery dialog must allow picking several existing files and must block its window.
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QVERIFY(dialog->windowModality() != Qt::NonModal);
    dialog->setDirectory(dir_.path());
    dialog->selectFile(QStringLiteral("\"one.jpg\" \"two.jpg\""));
    static_cast<QDialog*>(dialog)->accept();
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }, 30000));
    QVERIFY2(done->ok(), qPrintable(done->what));
    QCOMPARE(answer->size(), 2);
    QCOMPARE(answer->at(0).name, QStringLiteral("one.jpg"));
    QCOMPARE(answer->at(1).name, QStringLiteral("two.jpg"));
    QVERIFY(answer->at(0).path.startsWith(picker.copiesFolder()));
    QCOMPARE(QImage(answer->at(0).path).size(), QSize(1920, 1920));
    // The copies folder itself must not be readable by others.
    QCOMPARE(QFile::permissions(picker.copiesFolder()) & QFileDevice::ReadOther, QFileDevice::Permissions());
    QVERIFY(QFile::exists(first) && QFile::exists(second));
}

void TestDesktopPickers::cancelledGalleryGivesNothing() {
    DesktopImagePicker picker;
    auto answer = std::make_shared<std::optional<PickedFile>>();
    // Rejecting the gallery dialog ends the pick with nullopt and no error.
    auto pick = [&]() -> QCoro::Task<> { *answer = co_await picker.pickImage(ImageSource::kGallery, {}); };
    auto done = launch(pick());
    QFileDialog* dialog = waitForShownWindow<QFileDialog>();
    QVERIFY(dialog);
    dialog->reject();
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    QVERIFY(done->ok());
    QVERIFY(!answer->has_value());
}

void TestDesktopPickers::shareSavesWhereChosen() {
    QFile source(dir_.filePath(QStringLiteral("plan.pdf")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("%PDF-1.4 plan");
    source.close();
    QTemporaryDir target;
    // The save dialog's title is taken from the share text; the file saved must hold exactly the
    // source bytes.
    DesktopShareSheet share;
    auto saved = std::make_shared<bool>(false);
    auto run = [&]() -> QCoro::Task<> {
        *saved = co_await share.shareFile(source.fileName(), QStringLiteral("保存文件: plan.pdf"));
    };
    auto done = launch(run());
    QFileDialog* dialog = waitForShownWindow<QFileDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("保存文件: plan.pdf"));
    dialog->setDirectory(target.path());
    dialog->selectFile(target.filePath(QStringLiteral("kept.pdf")));
    static_cast<QDialog*>(dialog)->accept();
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    QVERIFY2(done->ok(), qPrintable(done->what));
    QVERIFY(*saved);
    QFile kept(target.filePath(QStringLiteral("kept.pdf")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("%PDF-1.4 plan"));
}

// A folder that holds a file of the same name and a link named like another: nothing there is
// replaced or written through the link; a dot-file comes without its dot.
void TestDesktopPickers::batchSaveNeverReplacesOrFollows() {
    QTemporaryDir sources, target, outside;
    // Write failures are ignored here; the comparisons below read "(missing)" instead.
    auto write = [](const QString& path, const QByteArray& body) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(body);
    };
    const QStringList paths{sources.filePath(QStringLiteral("report.pdf")), sources.filePath(QStringLiteral("notes.txt")),
                            sources.filePath(QStringLiteral(".bashrc"))};
    for (const QString& path : paths) write(path, "new " + QFileInfo(path).fileName().toUtf8());
    write(target.filePath(QStringLiteral("report.pdf")), "mine");
    write(outside.filePath(QStringLiteral("elsewhere.txt")), "untouched");
    // notes.txt in the target folder is a link to a file outside it; writing through that link
    // would change elsewhere.txt.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("elsewhere.txt")), target.filePath(QStringLiteral("notes.txt"))));
    DesktopShareSheet share;
    auto saved = std::make_shared<bool>(false);
    auto run = [&]() -> QCoro::Task<> { *saved = co_await share.shareFiles(paths, QStringLiteral("保存 3 个文件")); };
    auto done = launch(run());
    QFileDialog* dialog = waitForShownWindow<QFileDialog>();
    QVERIFY(dialog);
    dialog->setDirectory(target.path());
    // Accepting with only a folder chosen saves every file into it under its own name.
    static_cast<QDialog*>(dialog)->accept();
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    QVERIFY2(done->ok(), qPrintable(done->what));
    QVERIFY(*saved);
    // Canonical paths are compared so that a temporary folder reached through a symlink still
    // compares equal.
    QCOMPARE(QFileInfo(share.savedFolder()).canonicalFilePath(), QFileInfo(target.path()).canonicalFilePath());
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    QCOMPARE(read(target.filePath(QStringLiteral("report.pdf"))), QByteArray("mine"));
    // A name already taken gets " (1)" before the extension, and the existing file keeps its
    // content.
    QCOMPARE(read(target.filePath(QStringLiteral("report (1).pdf"))), QByteArray("new report.pdf"));
    QCOMPARE(read(outside.filePath(QStringLiteral("elsewhere.txt"))), QByteArray("untouched"));
    QVERIFY(QFileInfo(target.filePath(QStringLiteral("notes.txt"))).isSymLink());
    QCOMPARE(read(target.filePath(QStringLiteral("notes (1).txt"))), QByteArray("new notes.txt"));
    // The leading dot is removed, so the saved file is never hidden.
    QCOMPARE(read(target.filePath(QStringLiteral("bashrc"))), QByteArray("new .bashrc"));
    QVERIFY(!QFileInfo::exists(target.filePath(QStringLiteral(".bashrc"))));
}

void TestDesktopPickers::shareDeclinedSavesNothing() {
    DesktopShareSheet share;
    // The flag starts out true, so false afterwards proves the declined share returned false. The
    // source path need not exist, because the dialog is rejected before anything is copied.
    auto saved = std::make_shared<bool>(true);
    auto run = [&]() -> QCoro::Task<> {
        *saved = co_await share.shareFile(dir_.filePath(QStringLiteral("x")), QStringLiteral("保存文件: x"));
    };
    auto done = launch(run());
    QFileDialog* dialog = waitForShownWindow<QFileDialog>();
    QVERIFY(dialog);
    dialog->reject();
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    QVERIFY(done->ok());
    QVERIFY(!*saved);
}

// The window goes while its dialog is open (the page closed, the application quitting): the
// wait ends with it at once instead of staying suspended for good.
void TestDesktopPickers::aDialogGoneWithItsWindowEndsTheWait_data() {
    // One row for each kind of dialog that depends on its owning window: a file dialog, a date
    // dialog and a colour dialog.
    QTest::addColumn<QString>("picker");
    QTest::newRow("file") << "file";
    QTest::newRow("date") << "date";
    QTest::newRow("colour") << "colour";
}

void TestDesktopPickers::aDialogGoneWithItsWindowEndsTheWait() {
    QFETCH(QString, picker);
    // The window is a raw pointer because the test deletes it partway through, while the dialog is
    // open.
    auto* window = new QWidget;
    window->resize(420, 780);
    window->show();
    // The pickers ask this callable for their parent window each time they open a dialog.
    const DialogParent parent = [window] { return window; };
    DesktopFilePicker files(parent);
    DialogColorPicker colours(parent);
    std::shared_ptr<TaskOutcome> outcome;
    if (picker == QLatin1String("file")) {
        // Each coroutine lambda receives the picker as a parameter rather than capturing it, since
        // parameters live in the coroutine frame while the lambda object itself is a temporary.
        outcome = launch([](DesktopFilePicker& p) -> QCoro::Task<> { co_await p.pickFile(); }(files));
    } else if (picker == QLatin1String("date")) {
        const QDate today = QDate::currentDate();
        outcome = launch([](QWidget* w, QDate d) -> QCoro::Task<> {
            co_await DatePickerDialog::pick(w, d, d, d.addDays(365));
        }(window, today));
    } else {
        outcome = launch([](DialogColorPicker& p) -> QCoro::Task<> { co_await p.pickColor({}); }(colours));
    }
    // The test waits until a visible QDialog child of the window exists, so the wait is known to
    // be suspended on it.
    QTRY_VERIFY(std::any_of(window->children().cbegin(), window->children().cend(), [](QObject* child) {
        auto* dialog = qobject_cast<QDialog*>(child);
        return dialog && dialog->isVisible();
    }));
    QVERIFY(!outcome->finished);
    // Deleting the window destroys its dialog; the outcome must be finished right after, with no
    // loop turn in between.
    delete window;
    QVERIFY(outcome->finished);
    // The ended wait rethrows OwnerGone rather than giving an empty answer.
    QVERIFY_THROWS_EXCEPTION(OwnerGone, outcome->get());
}

QTEST_MAIN(TestDesktopPickers)
#include "tst_desktop_pickers.moc"
