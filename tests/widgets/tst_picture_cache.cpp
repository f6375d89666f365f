// The shared picture cache behind NetworkImage: one fetch per address, memory then disk, keys
// without the token, files only the user reads, oldest out first; pictures decoded and kept at
// the size they are shown, upright, and a picture too large to decode shown as a failure.

#include "services/backend_network.h"
#include "support/backend_client.h"
#include "support/local_backend.h"
#include "widgets/network_image.h"
#include "widgets/picture_cache.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The owner's, the group's and the others' bits: what the mode of a file is.
constexpr QFileDevice::Permissions kModeBits(0x7077);

// A token value the tests look for in file names, file contents and failure messages, where it
// must never appear.
const QString kSecret = QStringLiteral("s3cr3t-token-value");

// A noisy picture, so that its PNG is not tiny.
QByteArray pngBytes(int seed) {
    // 48 by 48 pixels of random colour, with opaque alpha forced by the OR below. Seeding from
    // seed + 1 gives each seed its own fixed bytes, so a test can serve a picture and later
    // compute its size again with the same call.
    QImage image(48, 48, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) + 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Left half red, right half blue, encoded as format; a JPEG may carry an EXIF orientation.
QByteArray halves(QSize size, const char* format,
                  QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
    // Filled blue, then the left width/2 columns are painted red; for a width of 1200, columns 0
    // to 599 are red.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 95 keeps JPEG colours close enough for reddish and bluish. The transformation is
    // recorded in the file rather than applied to the pixels.
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.setTransformation(turn);
    writer.write(image);
    return bytes;
}

// A PNG whose header says width x height, with the few pixels of a small one behind it.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    // Starts from a real small PNG so its pixel data still decodes, then rewrites only the size in
    // the header.
    QByteArray bytes = pngBytes(0);
    // The IHDR chunk follows the 8-byte signature: length, type, then width and height.
    for (int i = 0; i < 4; ++i) {
        // Writes each size big-endian, most significant byte first; 40000 is 0x9C40, giving bytes
        // 00 00 9C 40.
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    // Its CRC over type and data, as a reader checks it.
    quint32 crc = 0xffffffffu;
    // Bytes 12 to 28 are the 4-byte chunk type and the 13 bytes of header data. This is the
    // bitwise CRC-32 that PNG uses: (0u - (crc & 1u)) is all ones when the low bit is set, so the
    // polynomial is XORed in only then.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The final XOR completes the CRC, which is then stored big-endian in bytes 29 to 32, right
    // after the data.
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i) bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// Loose thresholds, so JPEG compression and scaling near the sample points still pass.
bool reddish(QColor c) { return c.red() > 180 && c.blue() < 90; }
bool bluish(QColor c) { return c.blue() > 180 && c.red() < 90; }

// Hidden files are included and subfolders are walked, so any file the cache writes anywhere under
// the folder is counted.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

}  // namespace

class TestPictureCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void keyDropsTheToken_data();
    void keyDropsTheToken();
    void imagesOfOneAddressShareOneFetch();
    void freshProcessLoadsFromDisk();
    void filesHoldNoTokenAndOnlyTheUserReadsThem();
    void undecodablePictureFailsAndIsNotKept();
    void oversizedAnswerFails();
    void diskBoundEvictsOldestFirst();
    void clearEmptiesMemoryAndDisk();
    void shownSizeIsDecodedAndKept_data();
    void shownSizeIsDecodedAndKept();
    void turnedPhotoShowsUpright_data();
    void turnedPhotoShowsUpright();
    void tooLargeToDecodeShowsFailure_data();
    void tooLargeToDecodeShowsFailure();
    void oneAddressAtTwoSizes();

private:
    // The token always comes last in the query. extraQuery must therefore end with "&" to stay a
    // separate item, as in "size=small&".
    QUrl address(const QString& path, const QString& extraQuery = QString()) const {
        QUrl url(QStringLiteral("https://") + backend_.host() + path);
        url.setQuery(extraQuery + QStringLiteral("token=") + kSecret);
        return url;
    }
    // delayMs holds the answer back, so views set up in the meantime find the fetch still running.
    void servePicture(const QString& path, int seed, int delayMs = 0) {
        backend_.script(QStringLiteral("GET"), path,
                        ScriptedAnswer::raw(200, pngBytes(seed), "image/png").after(delayMs));
    }
    // Waits for the fetch; true when it gave a picture.
    static bool picture(const std::shared_ptr<PictureFetch>& fetch) {
        // Gives up after 10 seconds, reporting false just as for a fetch that gave no picture.
        if (!QTest::qWaitFor([&] { return fetch->isFinished(); }, 10000)) return false;
        return !fetch->image().isNull();
    }

    // backend_ is one local server for all tests; http_ is built from its client configuration
    // once the server has started.
    LocalBackend backend_;
    std::unique_ptr<BackendNetwork> http_;
};

void TestPictureCache::initTestCase() {
    // Test mode sends standard locations to Qt's test folders, so the shared cache's files stay
    // out of the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(backend_.start());
    http_ = std::make_unique<BackendNetwork>(clientConfigFor(backend_));
}

void TestPictureCache::init() {
    // Each test starts with an empty shared cache and a server with no answers and no logged
    // requests, so request counts start at zero.
    PictureCache::shared().clear();
    backend_.clearScripts();
    backend_.clearRequests();
}

void TestPictureCache::keyDropsTheToken_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    // Every item named exactly token is removed, even when repeated or percent-encoded, and the
    // rest keep their order. User info and fragment are dropped too, while a similar name such as
    // tokens stays.
    QTest::newRow("token alone") << "https://h/ai/api/file/7/preview?token=abc"
                                 << "https://h/ai/api/file/7/preview";
    QTest::newRow("among others") << "https://h/p?w=100&token=abc&h=50"
                                  << "https://h/p?w=100&h=50";
    QTest::newRow("twice") << "https://h/p?token=a&token=b"
                           << "https://h/p";
    QTest::newRow("encoded value") << "https://h/p?token=a%26b%3Dc&x=1"
                                   << "https://h/p?x=1";
    QTest::newRow("no query") << "https://h/a.png"
                              << "https://h/a.png";
    QTest::newRow("fragment and user") << "https://u:pw@h/a.png?token=t#top"
                                       << "https://h/a.png";
    QTest::newRow("other name kept") << "https://h/p?tokens=1"
                                     << "https://h/p?tokens=1";
}

void TestPictureCache::keyDropsTheToken() {
    QFETCH(QString, url);
    QFETCH(QString, key);
    // The key is compared fully encoded, so any percent-encoding kept in it has to match exactly.
    QCOMPARE(PictureCache::keyOf(QUrl(url)).toString(QUrl::FullyEncoded), key);
}

void TestPictureCache::imagesOfOneAddressShareOneFetch() {
    const QString path = QStringLiteral("/avatar/one.png");
    // A 50 ms delay keeps the first fetch running while the second view asks, so both join one
    // request.
    servePicture(path, 1, 50);
    NetworkImage first(*http_);
    NetworkImage second(*http_);
    first.setUrl(address(path));
    second.setUrl(address(path));
    QTRY_VERIFY(first.hasImage());
    QTRY_VERIFY(second.hasImage());
    QCOMPARE(backend_.requestsTo(path).size(), 1);

    // A later view of the address is shown at once, from memory.
    NetworkImage later(*http_);
    // The spy is made before setUrl because a picture held in memory is delivered within the call:
    // loaded has already fired once when setUrl returns.
    QSignalSpy loaded(&later, &NetworkImage::loaded);
    later.setUrl(address(path));
    QVERIFY(later.hasImage());
    QVERIFY(!later.isLoading());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(later.image(), first.image());
    QCOMPARE(backend_.requestsTo(path).size(), 1);
}

void TestPictureCache::freshProcessLoadsFromDisk() {
    QTemporaryDir dir;
    const QString path = QStringLiteral("/file/7/thumb");
    servePicture(path, 2);
    QImage shown;
    {
        // The inner scope destroys this cache before the fresh one opens the same folder, as a
        // restart of the process would.
        PictureCache earlier(dir.path());
        const auto fetch = earlier.fetch(*http_, address(path));
        QVERIFY(picture(fetch));
        shown = fetch->image();
    }
    // Another token for the same file: the same picture, taken from disk.
    PictureCache fresh(dir.path());
    QUrl renewed = address(path);
    // Only the token differs, so the key, and with it the disk entry, are the same.
    renewed.setQuery(QStringLiteral("token=another"));
    const auto fetch = fresh.fetch(*http_, renewed);
    // The fetch is finished as soon as it returns, because the picture was read from disk rather
    // than requested.
    QVERIFY(fetch->isFinished());
    QCOMPARE(fetch->image(), shown);
    QCOMPARE(backend_.requestsTo(path).size(), 1);
}

void TestPictureCache::filesHoldNoTokenAndOnlyTheUserReadsThem() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pictures"));
    PictureCache cache(folder);
    servePicture(QStringLiteral("/file/8/thumb"), 3);
    servePicture(QStringLiteral("/file/9/thumb"), 4);
    // The first address carries size=small before the token, to check that other query items reach
    // the stored key.
    QVERIFY(picture(cache.fetch(*http_, address(QStringLiteral("/file/8/thumb"), QStringLiteral("size=small&")))));
    QVERIFY(picture(cache.fetch(*http_, address(QStringLiteral("/file/9/thumb")))));

    const QStringList files = filesUnder(folder);
    // Two pictures must leave exactly two files, each carrying its own key inside.
    QCOMPARE(files.size(), 2);
    bool keyStored = false;
    for (const QString& name : files) {
        QVERIFY2(!name.contains(kSecret), qPrintable(name));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(kSecret.toUtf8()), qPrintable(name));
        // Neither the token's value nor the word token itself may appear in a file.
        QVERIFY2(!content.contains(QByteArray("token")), qPrintable(name));
        keyStored = keyStored || content.contains(QByteArray("size=small"));
        // Of the mode bits, only owner read and write may be set on files.
        QCOMPARE(QFileInfo(name).permissions() & kModeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The other query items stay in the key.
    QVERIFY(keyStored);
    // Folders, the root included, must be owner read, write and execute only.
    const auto folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QCOMPARE(QFileInfo(folder).permissions() & kModeBits, folderMode);
    while (it.hasNext()) {
        const QString sub = it.next();
        QCOMPARE(QFileInfo(sub).permissions() & kModeBits, folderMode);
    }
}

void TestPictureCache::undecodablePictureFailsAndIsNotKept() {
    const QString path = QStringLiteral("/file/10/thumb");
    // The answer claims to be a PNG, but its bytes do not decode.
    backend_.script(QStringLiteral("GET"), path, ScriptedAnswer::raw(200, "not a picture at all", "image/png"));
    // Two rounds with new views: a failed fetch is not remembered, so the request count rises to
    // match the round.
    for (int round = 1; round <= 2; ++round) {
        NetworkImage image(*http_);
        image.setFallback(new QLabel(QStringLiteral("?")));
        QSignalSpy failed(&image, &NetworkImage::failed);
        image.setUrl(address(path));
        QTRY_COMPARE(failed.size(), 1);
        // The message says the picture data could not be recognised; the fallback label must be
        // visible in place of the picture.
        QCOMPARE(failed.first().first().toString(), QStringLiteral("图片数据无法识别"));
        QVERIFY(!image.hasImage());
        QVERIFY(image.fallback()->isVisibleTo(&image));
        // Not kept: each view asks again.
        QCOMPARE(backend_.requestsTo(path).size(), round);
    }
    // Nothing from the failure reached the shared cache's folder.
    QVERIFY(filesUnder(PictureCache::shared().folder()).isEmpty());
}

void TestPictureCache::oversizedAnswerFails() {
    const QString path = QStringLiteral("/file/11/raw");
    QByteArray huge = pngBytes(5);
    // Padding a real PNG to 33 MiB takes it past the 32 MiB limit named in the message.
    huge.resize(33 * 1024 * 1024);
    backend_.script(QStringLiteral("GET"), path, ScriptedAnswer::raw(200, huge, "image/png"));
    NetworkImage image(*http_);
    QSignalSpy failed(&image, &NetworkImage::failed);
    image.setUrl(address(path));
    // Sending 33 MiB takes time, so the wait is longer than the default.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("32 MiB")));
    // The failure text names the limit and must not echo the address with its token.
    QVERIFY(!failed.first().first().toString().contains(kSecret));
    QVERIFY(!image.hasImage());
}

void TestPictureCache::diskBoundEvictsOldestFirst() {
    QTemporaryDir dir;
    const QStringList paths{QStringLiteral("/p/a.png"), QStringLiteral("/p/b.png"), QStringLiteral("/p/c.png"),
                            QStringLiteral("/p/d.png")};
    qint64 largest = 0;
    for (int i = 0; i < paths.size(); ++i) {
        // Apart in time, so that their files are told apart by age.
        servePicture(paths[i], 10 + i, 20);
        // The bound is worked out from the largest of the four PNGs, computed again from the same
        // seeds.
        largest = std::max<qint64>(largest, pngBytes(10 + i).size());
    }
    // Room for two and a half; memory holds none.
    const qint64 bound = (largest + 512) * 5 / 2;
    // The second argument bounds memory and the third bounds the disk; with memory at one byte,
    // the hits below can only come from disk.
    PictureCache cache(dir.path(), 1, bound);
    for (const QString& path : paths) QVERIFY(picture(cache.fetch(*http_, address(path))));
    QCOMPARE(cache.memoryBytes(), 0);
    // Requests are forgotten here, so the checks below see only what the second pass asks for.
    backend_.clearRequests();
    // The newest are on disk, the oldest went first.
    for (const QString& path : paths.mid(1))
        QVERIFY2(cache.fetch(*http_, address(path))->isFinished(), qPrintable(path));
    QVERIFY(backend_.requests().isEmpty());
    // The oldest file was evicted, so a new fetch of it must go to the server once more.
    QVERIFY(picture(cache.fetch(*http_, address(paths.first()))));
    QCOMPARE(backend_.requestsTo(paths.first()).size(), 1);
}

void TestPictureCache::clearEmptiesMemoryAndDisk() {
    const QString path = QStringLiteral("/avatar/two.png");
    servePicture(path, 6);
    PictureCache& cache = PictureCache::shared();
    QVERIFY(picture(cache.fetch(*http_, address(path))));
    QVERIFY(cache.memoryBytes() > 0);
    QVERIFY(!filesUnder(cache.folder()).isEmpty());

    // A fetch under way when the user leaves is not kept for the next one.
    const QString late = QStringLiteral("/avatar/late.png");
    // Delayed 100 ms so it is still running when clear is called.
    servePicture(late, 7, 100);
    const auto pending = cache.fetch(*http_, address(late));
    QVERIFY(!pending->isFinished());
    cache.clear();
    QCOMPARE(cache.memoryBytes(), 0);
    QVERIFY(filesUnder(cache.folder()).isEmpty());
    // The pending fetch still finishes with its picture for whoever waits on it, but after a clear
    // it is kept neither in memory nor on disk.
    QVERIFY(picture(pending));
    QCOMPARE(cache.memoryBytes(), 0);
    QVERIFY(filesUnder(cache.folder()).isEmpty());

    QVERIFY(picture(cache.fetch(*http_, address(path))));
    // The first picture went with the clear, so asking again costs a second request.
    QCOMPARE(backend_.requestsTo(path).size(), 2);
}

void TestPictureCache::shownSizeIsDecodedAndKept_data() {
    // decoded is the size the picture must have after decoding: the shown size, or the original
    // when that is smaller, never scaled up.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("original");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("decoded");
    // JPEG is scaled while it is decoded, PNG after.
    QTest::newRow("jpeg, same proportions") << QByteArray("jpeg") << QSize(1200, 800) << QSize(120, 80) << QSize(120, 80);
    QTest::newRow("jpeg, cropped to a square") << QByteArray("jpeg") << QSize(1200, 800) << QSize(100, 100)
                                               << QSize(100, 100);
    QTest::newRow("png, cropped to a strip") << QByteArray("png") << QSize(1200, 800) << QSize(300, 50)
                                             << QSize(300, 50);
    QTest::newRow("smaller than shown: as it is") << QByteArray("png") << QSize(60, 40) << QSize(120, 80)
                                                  << QSize(60, 40);
}

void TestPictureCache::shownSizeIsDecodedAndKept() {
    QFETCH(QByteArray, format);
    QFETCH(QSize, original);
    QFETCH(QSize, shown);
    QFETCH(QSize, decoded);
    const QString path = QStringLiteral("/file/20/raw");
    // The content type follows the row's format, giving image/jpeg or image/png.
    backend_.script(QStringLiteral("GET"), path, ScriptedAnswer::raw(200, halves(original, format), "image/" + format));
    NetworkImage image(*http_);
    image.setFixedSize(shown);
    image.setUrl(address(path));
    QTRY_VERIFY(image.hasImage());
    QCOMPARE(image.image().size(), decoded);
    // imageSize reports the original size even though the held image has the shown size. Memory
    // counts four bytes a pixel, so 120 by 80 gives 38,400 bytes.
    QCOMPARE(image.imageSize(), original);
    // Memory holds the picture as shown, not the whole one.
    QCOMPARE(PictureCache::shared().memoryBytes(), qint64(decoded.width()) * decoded.height() * 4);
    // The centre stays: left red, right blue.
    QVERIFY(reddish(image.image().pixelColor(decoded.width() / 4, decoded.height() / 2)));
    // Sampling at a quarter and three quarters of the width checks that scaling or cropping kept
    // the red and blue halves in place.
    QVERIFY(bluish(image.image().pixelColor(decoded.width() * 3 / 4, decoded.height() / 2)));

    // A whole picture larger than memory is held as shown: back in view, it is not decoded again.
    QTemporaryDir dir;
    // A 1 MiB memory bound. The 1200 by 800 picture decoded whole would take 1200*800*4 =
    // 3,840,000 bytes, more than fits, but at its shown size it does fit.
    PictureCache small(dir.path(), 1024 * 1024);
    QVERIFY(picture(small.fetch(*http_, address(path), shown)));
    const auto again = small.fetch(*http_, address(path), shown);
    QVERIFY(again->isFinished());
    QCOMPARE(again->image().size(), decoded);
    // One request came from the view through the shared cache and one from this separate cache;
    // the second fetch from it asked nothing.
    QCOMPARE(backend_.requestsTo(path).size(), 2);
}

void TestPictureCache::turnedPhotoShowsUpright_data() {
    QTest::addColumn<bool>("whole");
    QTest::newRow("shown in a row") << false;
    QTest::newRow("whole, for a viewer") << true;
}

void TestPictureCache::turnedPhotoShowsUpright() {
    QFETCH(bool, whole);
    // Stored on its side, left half red: turned upright, red is on top.
    const QString path = QStringLiteral("/file/21/raw");
    // The JPEG holds 800 by 400 pixels with a 90-degree turn recorded, so upright it is 400 by 800
    // with the red half on top.
    backend_.script(QStringLiteral("GET"), path,
                    ScriptedAnswer::raw(200, halves(QSize(800, 400), "jpeg", QImageIOHandler::TransformationRotate90),
                                        "image/jpeg"));
    NetworkImage image(*http_);
    image.setWholePicture(whole);
    image.setFixedSize(40, 80);
    image.setUrl(address(path));
    QTRY_VERIFY(image.hasImage());
    QCOMPARE(image.imageSize(), QSize(400, 800));
    // A whole picture keeps its upright size; otherwise it is decoded to the fixed 40 by 80.
    const QSize decoded = whole ? QSize(400, 800) : QSize(40, 80);
    QCOMPARE(image.image().size(), decoded);
    QVERIFY(reddish(image.image().pixelColor(decoded.width() / 2, decoded.height() / 4)));
    QVERIFY(bluish(image.image().pixelColor(decoded.width() / 2, decoded.height() * 3 / 4)));
}

void TestPictureCache::tooLargeToDecodeShowsFailure_data() {
    QTest::addColumn<bool>("whole");
    QTest::newRow("a thumbnail") << false;
    QTest::newRow("a viewer") << true;
}

void TestPictureCache::tooLargeToDecodeShowsFailure() {
    QFETCH(bool, whole);
    // 40,000 by 40,000: 6 GB once decoded.
    const QString path = QStringLiteral("/file/22/raw");
    // Only the header claims 40000 by 40000. At 4 bytes a pixel that is 6.4 billion bytes, which
    // neither mode may try to decode.
    backend_.script(QStringLiteral("GET"), path, ScriptedAnswer::raw(200, pngHeaderOnly(40000, 40000), "image/png"));
    NetworkImage image(*http_);
    image.setWholePicture(whole);
    image.setFixedSize(100, 100);
    image.setFallback(new QLabel(QStringLiteral("?")));
    QSignalSpy failed(&image, &NetworkImage::failed);
    image.setUrl(address(path));
    QTRY_COMPARE(failed.size(), 1);
    // The message says the picture is too large to show. Loading must have ended, and nothing may
    // be held in memory.
    QCOMPARE(failed.first().first().toString(), QStringLiteral("图片过大，无法显示"));
    QVERIFY(!image.hasImage());
    QVERIFY(!image.isLoading());
    QVERIFY(image.fallback()->isVisibleTo(&image));
    QCOMPARE(PictureCache::shared().memoryBytes(), 0);

    // The same picture at a size it can be decoded at still shows.
    const QString fine = QStringLiteral("/file/23/raw");
    // A normal picture right after must still load, in the same mode and at the same size.
    servePicture(fine, 9);
    NetworkImage next(*http_);
    next.setWholePicture(whole);
    next.setFixedSize(100, 100);
    next.setUrl(address(fine));
    QTRY_VERIFY(next.hasImage());
}

void TestPictureCache::oneAddressAtTwoSizes() {
    const QString path = QStringLiteral("/file/24/raw");
    // A 50 ms delay keeps the fetch open until both views, at different sizes, have asked.
    backend_.script(QStringLiteral("GET"), path,
                    ScriptedAnswer::raw(200, halves(QSize(600, 400), "jpeg"), "image/jpeg").after(50));
    NetworkImage small(*http_);
    small.setFixedSize(60, 40);
    NetworkImage large(*http_);
    large.setFixedSize(150, 150);
    small.setUrl(address(path));
    large.setUrl(address(path));
    QTRY_VERIFY(small.hasImage());
    QTRY_VERIFY(large.hasImage());
    // After one fetch, each view is decoded to its own fixed size, while both report the original
    // 600 by 400.
    QCOMPARE(small.image().size(), QSize(60, 40));
    QCOMPARE(large.image().size(), QSize(150, 150));
    QCOMPARE(small.imageSize(), QSize(600, 400));
    QCOMPARE(large.imageSize(), QSize(600, 400));
    QCOMPARE(backend_.requestsTo(path).size(), 1);

    // Resized on screen, it is decoded for its new size, from what was fetched.
    small.show();
    // The view must be on screen before the resize, so that the new size leads to a new decode.
    QVERIFY(QTest::qWaitForWindowExposed(&small));
    small.setFixedSize(90, 60);
    // The new size is decoded from the bytes already fetched, so the request count below stays at
    // one.
    QTRY_COMPARE(small.image().size(), QSize(90, 60));
    // Another view at a size held in memory shows at once.
    NetworkImage third(*http_);
    third.setFixedSize(150, 150);
    third.setUrl(address(path));
    QVERIFY(third.hasImage());
    // The 150 by 150 decode is found in memory and shown within setUrl, the same image as the
    // large view's.
    QCOMPARE(third.image(), large.image());
    QCOMPARE(backend_.requestsTo(path).size(), 1);
}

// QTEST_MAIN runs the slots in declaration order, calling initTestCase once and init before each
// test.
QTEST_MAIN(TestPictureCache)
#include "tst_picture_cache.moc"
