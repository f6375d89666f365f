// The file store and picture uploads against the local backend.

#include "support/endpoint_harness.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace endpoint;

namespace {

// The explicit length keeps the embedded zero byte and the bytes after it, which a constructor
// reading up to the first \x00 would drop; the mix of UTF-8, a newline and raw bytes checks that
// uploads carry bytes and not text.
const QByteArray kContent("你好, file\n\x00\x01\xff", 17);
// Set in initTestCase; its name holds a space, which the expected original_name keeps as "a
// b.txt".
QString gFile;  // a readable file holding kContent, named "a b.txt"

// Builds the expected upload body: the base64 of kContent under fileKey, followed by the remaining
// fields; for example uploadBody("image", "\"tags\":[]") gives {"image":"<base64>","tags":[]}.
QByteArray uploadBody(const char* fileKey, const QByteArray& rest) {
    return QByteArray("{\"") + fileKey + "\":\"" + kContent.toBase64() + "\"," + rest + "}";
}

const QList<Row>& rows() {
    // Results the rows fix: a file list of null shows [] but an object shows a network error; a
    // 401 that is not JSON shows the 401 sign-in text; an image answer is reshaped to image_id and
    // file_path, with file_path "" when missing and a network error when the image itself is
    // absent.
    static const QList<Row> table = {
        {"upload", CALL(api->uploadFile(gFile, "说明")), "POST", "/api/file/upload",
         ok(R"({"success":true,"file":{"id":7,"file_path":"/files/7"}})"), "",
         uploadBody("file_data", R"("original_name":"a b.txt","description":"说明")"),
         R"({"success":true,"file":{"id":7,"file_path":"/files/7"}})"},
        {"upload refused", CALL(api->uploadFile(gFile, "")), "POST", "/api/file/upload",
         status(400, R"({"message":"太大"})"), unchecked(), unchecked(), "error: 太大"},
        {"upload refused bare", CALL(api->uploadFile(gFile, "")), "POST", "/api/file/upload", status(413, "{}"),
         unchecked(), unchecked(), "error: 上传文件失败"},
        {"upload refused in answer", CALL(api->uploadFile(gFile, "")), "POST", "/api/file/upload",
         ok(R"({"success":false,"message":"空间不足"})"), unchecked(), unchecked(), "error: 空间不足"},
        {"upload no connection", CALL(api->uploadFile(gFile, "")), "POST", "/api/file/upload", ok("{}"), unchecked(),
         unchecked(), "error: 网络错误: *", true},

        {"files", CALL(api->getFiles()), "GET", "/api/files", ok(R"([{"id":7,"original_name":"a.png"}])"), "", "",
         R"([{"id":7,"original_name":"a.png"}])"},
        {"files null", CALL(api->getFiles()), "GET", "/api/files", ok("null"), unchecked(), unchecked(), "[]"},
        {"files as object", CALL(api->getFiles()), "GET", "/api/files", ok(R"({"files":[]})"), unchecked(), unchecked(),
         "error: 网络错误: *"},
        {"files signed out", CALL(api->getFiles()), "GET", "/api/files", notJson(401), unchecked(), unchecked(),
         "error: 401:未授权，请重新登录"},
        {"files refused", CALL(api->getFiles()), "GET", "/api/files", status(500, R"({"error":"e"})"), unchecked(),
         unchecked(), "error: 获取文件列表失败"},
        {"stats", CALL(api->getFileStats()), "GET", "/api/file/stats", ok(R"({"stats":{"total_files":2}})"), "", "",
         R"({"total_files":2})"},
        {"stats absent", CALL(api->getFileStats()), "GET", "/api/file/stats", ok(R"({"success":true})"), unchecked(),
         unchecked(), "{}"},
        {"stats refused", CALL(api->getFileStats()), "GET", "/api/file/stats", status(500, "{}"), unchecked(),
         unchecked(), "error: 获取统计失败"},
        {"delete", CALL(api->deleteFile(7)), "POST", "/api/file/delete", ok("{}"), "", R"({"id":7})", "done"},
        {"delete refused", CALL(api->deleteFile(7)), "POST", "/api/file/delete", status(404, R"({"message":"不存在"})"),
         unchecked(), unchecked(), "error: 不存在"},

        {"image", CALL(api->uploadImage(gFile)), "POST", "/api/image/upload",
         ok(R"({"success":true,"image":{"id":8,"file_path":"/images/8.png"}})"), "",
         uploadBody("image", R"("original_name":"a b.txt","description":"","tags":[])"),
         R"({"image_id":8,"file_path":"/images/8.png"})"},
        {"image without path", CALL(api->uploadImage(gFile)), "POST", "/api/image/upload", ok(R"({"image":{"id":8}})"),
         unchecked(), unchecked(), R"({"image_id":8,"file_path":""})"},
        {"image without image", CALL(api->uploadImage(gFile)), "POST", "/api/image/upload", ok(R"({"success":true})"),
         unchecked(), unchecked(), "error: 网络错误: *"},
        {"image refused", CALL(api->uploadImage(gFile)), "POST", "/api/image/upload",
         status(500, R"({"error":"格式不支持","message":"m"})"), unchecked(), unchecked(), "error: 格式不支持"},
        {"image refused bare", CALL(api->uploadImage(gFile)), "POST", "/api/image/upload", status(500, "{}"),
         unchecked(), unchecked(), "error: 上传图片失败"},
    };
    return table;
}

// Collects each (sent, total) pair the upload reports, in the order reported.
struct Progress {
    QList<QPair<qint64, qint64>> reports;
};

// progress is written from the callback while the upload runs, so the caller must keep it alive
// until the task finishes, as the tests do by waiting with get().
QCoro::Task<QString> uploadWithProgress(ApiService* api, QString path, Progress* progress) {
    return shown(api->uploadFile(path, QStringLiteral("d"), [progress](qint64 sent, qint64 total) {
        progress->reports.append({sent, total});
    }));
}

}  // namespace

class TestApiFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    QTemporaryDir dir;

private Q_SLOTS:
    // The file is written before the fixture exists, and every row that uploads reads it.
    void initTestCase() {
        QVERIFY(dir.isValid());
        gFile = dir.filePath(QStringLiteral("a b.txt"));
        QVERIFY(writeFile(gFile, kContent));
        f = std::make_unique<Fixture>();
    }

    void endpoints_data() { addRows(rows()); }
    void endpoints() {
        QFETCH(int, row);
        runRow(*f, rows()[row]);
    }

    void unreadableFileSendsNothing_data() {
        QTest::addColumn<bool>("image");
        QTest::newRow("file") << false;
        QTest::newRow("image") << true;
    }
    // A missing file must fail before any request: the backend's request log is cleared first and
    // must still be empty afterward, and the error must carry a reason after the 网络错误 prefix.
    void unreadableFileSendsNothing() {
        QFETCH(bool, image);
        f->backend.clearRequests();
        const QString missing = dir.filePath(QStringLiteral("gone.png"));
        const QString result =
            runTask(image ? shown(f->api->uploadImage(missing)) : shown(f->api->uploadFile(missing, QString()))).get();
        QVERIFY2(result.startsWith(QStringLiteral("error: 网络错误: ")), qPrintable(result));
        QVERIFY2(result.size() > QStringLiteral("error: 网络错误: ").size(), "the reason is given");
        QVERIFY(f->backend.requests().isEmpty());
    }

    // A file larger than one encoding piece arrives whole, and progress reaches the total.
    void uploadWithProgressReportsBytes() {
        // 2 * 1024 * 1024 + 1 = 2097153 bytes, one past 2 MiB; the generator seeded with 7 gives
        // the same bytes on every run.
        QByteArray big(2 * 1024 * 1024 + 1, Qt::Uninitialized);
        QRandomGenerator rng(7);
        for (char& c : big) c = char(rng.bounded(256));
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        QVERIFY(writeFile(path, big));

        f->backend.clearRequests();
        f->backend.scriptOnce("POST", "/ai/api/file/upload", ok(R"({"success":true,"file_id":3})"));
        Progress progress;
        const QString result = runTask(uploadWithProgress(f->api.get(), path, &progress)).get();
        QCOMPARE(result, QStringLiteral(R"({"success":true,"file_id":3})"));

        QCOMPARE(f->backend.requests().size(), 1);
        const RecordedRequest r = f->backend.requests().constFirst();
        const Json body = r.json();
        // The base64 of the whole file must arrive in one body, so nothing is lost or repeated
        // between encoding pieces.
        QCOMPARE(QByteArray::fromStdString(body.at("file_data").get<std::string>()), big.toBase64());
        QCOMPARE(json::string(body, "original_name"), QStringLiteral("big.bin"));

        QVERIFY(!progress.reports.isEmpty());
        // Progress counts bytes of the request body, which holds the base64 text and the other
        // fields, not the file size: each report must give this total, sent must never go down,
        // and the last report must reach it.
        const qint64 total = r.body.size();
        qint64 last = 0;
        for (const auto& [sent, reportedTotal] : progress.reports) {
            QCOMPARE(reportedTotal, total);
            QVERIFY2(sent >= last, qPrintable(QString::number(sent) + " after " + QString::number(last)));
            last = sent;
        }
        QCOMPARE(last, total);
    }

    // With progress, an answer outside 2xx is a failed request; another 2xx is a refusal.
    void uploadWithProgressStatuses_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::newRow("201") << 201 << "error: 服务器已接收";
        QTest::newRow("413") << 413 << "error: 网络错误: *";
        QTest::newRow("200 refused") << 200 << "error: 服务器已接收";
    }
    // Per the rows: 201 and 200 both show the answer's message as a refusal, while 413, outside
    // 2xx, becomes a network error whose reason varies.
    void uploadWithProgressStatuses() {
        QFETCH(int, code);
        QFETCH(QString, result);
        f->backend.scriptOnce("POST", "/ai/api/file/upload",
                              ScriptedAnswer::json(code, Json{{"success", false}, {"message", "服务器已接收"}}));
        Progress progress;
        const QString actual = runTask(uploadWithProgress(f->api.get(), gFile, &progress)).get();
        QVERIFY2(matches(actual, result), qPrintable(actual));
    }

    // The backend reads the token of the download address whole, whatever it holds.
    void downloadAddressCarriesToken() {
        // fileDownloadUrl puts the token in the address itself; the check reads the token back
        // from the query the backend received and wants kToken whole.
        const QString address = f->api->fileDownloadUrl(QStringLiteral("7"));

        f->backend.clearRequests();
        f->backend.scriptOnce("GET", "/ai/api/file/7/download", ScriptedAnswer::raw(200, kContent, "text/plain"));
        QCOMPARE(fetch(address, f->api->backendConfig().sslConfiguration()).body, kContent);
        QCOMPARE(f->backend.requests().size(), 1);
        QCOMPARE(f->backend.requests().constFirst().queryValue(QStringLiteral("token")), kToken);
    }
};

QTEST_GUILESS_MAIN(TestApiFiles)
#include "tst_api_files.moc"
