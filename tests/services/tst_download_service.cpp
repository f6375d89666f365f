// Downloads of stored files: the private folder, cleaned names, progress and error texts.

#include "async/owned_wait.h"
#include "services/download_service.h"
#include "support/backend_client.h"
#include "support/run_task.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

// The tests get the scripted backend, the api client, the token helpers and the at() path helper
// from BackendClient.
class TestDownloadService : public QObject, public BackendClient {
    Q_OBJECT
private Q_SLOTS:
    // The backend is started once for the whole test case, while init below resets everything else
    // before each test.
    void initTestCase() { QVERIFY(startBackend()); }
    // Each test gets a fresh client, a new temporary directory and a new service whose target
    // folder "downloads" sits inside that directory.
    void init() {
        freshClient();
        folder = std::make_unique<QTemporaryDir>();
        downloads = std::make_unique<DownloadService>(*api, folder->filePath(QStringLiteral("downloads")));
    }

    void cleanName_data();
    void cleanName();
    void savesIntoPrivateFolder_data();
    void savesIntoPrivateFolder();
    void reportsProgress();
    void withoutTokenFailsBeforeAsking();
    void failureKeepsOldFileAndHidesToken_data();
    void failureKeepsOldFileAndHidesToken();
    void aServiceGoneEndsTheWait();

private:
    // Runs the download to completion, copies the error text out if asked, and returns the saved
    // path, or an empty string when there is no value.
    QString fetch(qint64 id, const QString& name, QString* error = nullptr) {
        const auto outcome = runTask(downloads->downloadStoredFile(id, name));
        if (error) *error = outcome.what;
        return outcome.value.value_or(QString());
    }
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<DownloadService> downloads;
};

// Folder parts split on both / and \, control and direction characters are dropped, and "file_"
// plus the given id is used when no usable name remains. The name is then cut to 255 UTF-8 bytes
// while keeping the extension: 300 'a' plus ".pdf" is 304 bytes, so 251 + 4 = 255 remain.
void TestDownloadService::cleanName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "plan.pdf"
                           << "plan.pdf";
    QTest::newRow("folder parts") << "reports/plan.pdf"
                                  << "plan.pdf";
    QTest::newRow("climbing out") << "../../.bashrc"
                                  << ".bashrc";
    QTest::newRow("backslashes") << "..\\..\\evil.exe"
                                 << "evil.exe";
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc\u0000\u202e.txt") << "abc.txt";
    QTest::newRow("dot") << "."
                         << "file_7";
    QTest::newRow("dot dot") << "reports/.."
                             << "file_7";
    QTest::newRow("empty") << ""
                           << "file_7";
    QTest::newRow("only a folder") << "reports/"
                                   << "file_7";
    const QString longStem = QString(300, QLatin1Char('a'));
    QTest::newRow("300 bytes keeps its extension") << longStem + ".pdf" << QString(251, QLatin1Char('a')) + ".pdf";
    // 100 three-byte characters: cut between characters, never inside one.
    const QString wide = QString(100, QChar(0x6587));
    QTest::newRow("wide characters") << wide + ".txt" << QString(83, QChar(0x6587)) + ".txt";
}

void TestDownloadService::cleanName() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString cleaned = DownloadService::cleanFileName(name, QStringLiteral("7"));
    QCOMPARE(cleaned, expected);
    // Besides the exact name, every row must fit the 255-byte limit.
    QVERIFY(cleaned.toUtf8().size() <= 255);
}

void TestDownloadService::savesIntoPrivateFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedAs");
    QTest::newRow("plain") << "plan.pdf"
                           << "plan.pdf";
    QTest::newRow("hostile") << "../../.bashrc"
                             << ".bashrc";
    QTest::newRow("300 bytes") << QString(300, QLatin1Char('b')) + ".txt" << QString(251, QLatin1Char('b')) + ".txt";
}

void TestDownloadService::savesIntoPrivateFolder() {
    QFETCH(QString, name);
    QFETCH(QString, savedAs);
    // The ampersand checks that the token is escaped in the query: the backend must decode it back
    // to exactly "tok&en".
    holdToken(QStringLiteral("tok&en"));
    backend.script("GET", at("/api/file/5/download"), ScriptedAnswer::raw(200, "file body", "application/pdf"));
    QString error;
    const QString path = fetch(5, name, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString dir = folder->filePath(QStringLiteral("downloads"));
    QCOMPARE(path, dir + QLatin1Char('/') + savedAs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("file body"));
    // 0x7077 keeps the owner, group and other bits and drops Qt's current-user bits. The folder
    // must be owner-only rwx and the file owner-only rw.
    QCOMPARE(QFile::permissions(dir) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Only the downloads folder may exist beside it, so no temporary or stray files are left in
    // the parent.
    QCOMPARE(QDir(folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{QStringLiteral("downloads")});
    const RecordedRequest request = backend.requests().last();
    QCOMPARE(request.queryValue(QStringLiteral("token")), QStringLiteral("tok&en"));
}

// With a 200000-byte body, the callback may fire any number of times, but the last report must be
// the full size for both received and total.
void TestDownloadService::reportsProgress() {
    holdToken(QStringLiteral("t"));
    backend.script("GET", at("/api/file/9/download"), ScriptedAnswer::raw(200, QByteArray(200000, 'x')));
    QList<QPair<qint64, qint64>> seen;
    const auto outcome =
        runTask(downloads->downloadStoredFile(9, QStringLiteral("big.bin"), [&](qint64 received, qint64 total) {
            seen.append({received, total});
        }));
    QVERIFY2(outcome.ok(), qPrintable(outcome.what));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), qMakePair(qint64(200000), qint64(200000)));
}

void TestDownloadService::withoutTokenFailsBeforeAsking() {
    QString error;
    fetch(5, QStringLiteral("a.txt"), &error);
    // The error text is compared exactly, and no request reaches the backend.
    QCOMPARE(error, QStringLiteral("未登录"));
    QVERIFY(backend.requests().isEmpty());
}

// One row fails through an HTTP error status, the other through a dropped connection.
void TestDownloadService::failureKeepsOldFileAndHidesToken_data() {
    QTest::addColumn<bool>("drop");
    QTest::newRow("status 404") << false;
    QTest::newRow("connection cut") << true;
}

// The first fetch writes a.txt. The failing second fetch must leave that file's contents
// untouched, and its error must not leak the token, which travels in the request's query.
void TestDownloadService::failureKeepsOldFileAndHidesToken() {
    QFETCH(bool, drop);
    holdToken(QStringLiteral("secret-token-123"));
    backend.script("GET", at("/api/file/5/download"), ScriptedAnswer::raw(200, "first"));
    QVERIFY(!fetch(5, QStringLiteral("a.txt")).isEmpty());
    backend.script("GET", at("/api/file/5/download"), drop ? ScriptedAnswer::drop() : ScriptedAnswer::raw(404, "gone"));
    QString error;
    QVERIFY(fetch(5, QStringLiteral("a.txt"), &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY2(!error.contains(QStringLiteral("secret-token-123")), qPrintable(error));
    QFile kept(folder->filePath(QStringLiteral("downloads/a.txt")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("first"));
}

// The backend never answers and the service goes: the download ends with it at once, and
// leaves no file behind.
void TestDownloadService::aServiceGoneEndsTheWait() {
    holdToken(QStringLiteral("t"));
    // hang() keeps the request open without ever answering, so the download stays in flight.
    backend.script("GET", at("/api/file/7/download"), ScriptedAnswer::hang());
    // launch starts the task without waiting and returns a handle whose finished flag and get()
    // are checked below.
    const auto outcome = launch(downloads->downloadStoredFile(7, QStringLiteral("slow.bin")));
    // Waits until the request has really reached the backend before the service is destroyed.
    QTRY_COMPARE(backend.requestsTo(at("/api/file/7/download")).size(), 1);
    QVERIFY(!outcome->finished);
    // Destroying the service must finish the task synchronously, without another event-loop turn,
    // and get() then throws OwnerGone.
    downloads.reset();
    QVERIFY(outcome->finished);
    QVERIFY_THROWS_EXCEPTION(OwnerGone, outcome->get());
    QCOMPARE(QDir(folder->filePath(QStringLiteral("downloads"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestDownloadService)
#include "tst_download_service.moc"
