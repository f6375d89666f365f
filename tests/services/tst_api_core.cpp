// The request path of the backend client: headers, session id, result styles, transport
// failures, the single delivery of each request, the retry of the reminder list, the token
// store and the addresses it builds.
#include "services/log_service.h"
#include "support/backend_client.h"
#include "support/console_capture.h"
#include "support/memory_stores.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Call = QCoro::Task<> (*)(ApiService* api, QString file);

// Every account endpoint, called with throwaway arguments.
const QHash<QString, Call>& endpointCalls() {
    // Built once on first use and shared by every later call; the keys are the "call" values used
    // by the data tables below. Each entry is a coroutine that awaits one endpoint and drops its
    // result, so a test learns the outcome only from what runTask reports. Only uploadAvatar reads
    // the file argument; every other entry ignores it.
    static const QHash<QString, Call> calls = {
        {"login", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->login("u", "p"); }},
        {"register",
         [](ApiService* a, QString) -> QCoro::Task<> { co_await a->registerWithVerification("e@x", "p", "u", "1"); }},
        {"sendCode",
         [](ApiService* a, QString) -> QCoro::Task<> { co_await a->sendVerificationCode("register", "e@x"); }},
        {"resetPassword", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->resetPassword("e@x", "n", "1"); }},
        {"profile", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->getUserProfile(); }},
        {"settings", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->getUserSettings(); }},
        {"changePassword", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->changePassword("n", "o"); }},
        {"deleteAccount", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->deleteAccount("DELETE", "p"); }},
        {"updateProfile", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->updateUserProfile("1"); }},
        {"updateTheme", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->updateUserTheme("dark"); }},
        {"aiAvatar", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->updateAIAvatar(""); }},
        {"uploadAvatar", [](ApiService* a, QString f) -> QCoro::Task<> { co_await a->uploadAvatar(f); }},
        {"logout", [](ApiService* a, QString) -> QCoro::Task<> { co_await a->logout(); }},
    };
    return calls;
}

}  // namespace

// Tests the client through the members BackendClient provides. QtTest runs the private slots in
// declaration order and calls init before each test function and each data row.
class TestApiCore : public QObject, protected BackendClient {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every test. The avatar file holds the three bytes "png", so uploadAvatar
    // finds an existing file to send in both the header and the error-text tests.
    void initTestCase() {
        QVERIFY(startBackend());
        QVERIFY(files_.isValid());
        avatarFile_ = files_.filePath("a.png");
        QFile f(avatarFile_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    // Every test function and every data row begins from what freshClient sets up, not from the
    // token, scripts or settings a previous row left behind.
    void init() { freshClient(); }

    // The expected id is the clock's milliseconds, a dash, then 1000 + (ms * 1000) % 9000. Because
    // ms * 1000 is a multiple of 1000, the suffix works out to 1000 * (ms mod 9) + 1000. For
    // example, ms = 1700000000005 has a digit sum of 13, so ms mod 9 is 4 and the suffix is
    // "5000".
    void sessionIdIsMillisecondsAndFourDigits() {
        QCOMPARE(api->sessionId(),
                 QString::number(clock->nowMs()) + "-" + QString::number(1000 + (clock->nowMs() * 1000) % 9000));
        // A second client on the real clock, with its own store, checks the format against wall
        // time rather than the test clock.
        MemorySecureStore otherStore;
        ApiService real(config, otherStore, Clock::system());
        const auto match = QRegularExpression("^(\\d{13})-(\\d{4})$").match(real.sessionId());
        QVERIFY2(match.hasMatch(), qPrintable(real.sessionId()));
        // The first part must be 13 digits within 60000 ms of now, and the suffix a four-digit
        // number from 1000 to 9999.
        QVERIFY(qAbs(match.captured(1).toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60000);
        QVERIFY(match.captured(2).toInt() >= 1000 && match.captured(2).toInt() <= 9999);
    }

    void headers_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QByteArray>("contentType");
        // Endpoints that send a JSON body must declare the charset. The others declare plain
        // "application/json", and headers() then also requires an empty body.
        const QByteArray body = "application/json; charset=utf-8";
        const QByteArray none = "application/json";
        const struct {
            const char* call;
            const char* method;
            const char* path;
            bool auth;
            QByteArray contentType;
        } rows[] = {
            {"login", "POST", "/api/auth/login", false, body},
            {"register", "POST", "/api/auth/register-with-verification", false, body},
            {"sendCode", "POST", "/api/verification/send-code", false, body},
            {"resetPassword", "POST", "/api/auth/reset-password", false, body},
            {"profile", "GET", "/api/user/profile", true, none},
            {"settings", "GET", "/api/user/settings", true, none},
            {"changePassword", "POST", "/api/user/change-password", true, body},
            {"deleteAccount", "POST", "/api/user/delete-account", true, body},
            {"updateProfile", "POST", "/api/user/update-profile", true, body},
            {"updateTheme", "POST", "/api/user/update-profile", true, body},
            {"aiAvatar", "POST", "/api/user/update-ai-avatar", true, body},
            {"uploadAvatar", "POST", "/api/user/upload-avatar", true, body},
            {"logout", "POST", "/api/auth/logout", true, none},
        };
        // Each endpoint gets two rows, with and without a held token. The expected auth flag is
        // true only when the endpoint needs it and a token is held, so login, register, sendCode
        // and resetPassword must never send Authorization even when a token exists.
        for (const auto& r : rows) {
            for (bool held : {true, false}) {
                // The row name ends in "token held" or "no token"; headers() reads that suffix to
                // decide whether to hold a token.
                QTest::addRow("%s %s", r.call, held ? "token held" : "no token")
                    << r.call << r.method << r.path << (r.auth && held) << r.contentType;
            }
        }
    }
    void headers() {
        QFETCH(QString, call);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, auth);
        QFETCH(QByteArray, contentType);
        // The token is chosen from the data tag rather than from the auth column, so public
        // endpoints are also run with a token held.
        if (QByteArray(QTest::currentDataTag()).endsWith("token held")) holdToken("tok-1");

        // The outcome is ignored here: whatever the backend answers, only the recorded request is
        // checked.
        runTask(endpointCalls().value(call)(api.get(), avatarFile_));

        // The first request recorded at the path is checked. An empty list means the call never
        // reached the backend.
        const QList<RecordedRequest> sent = backend.requestsTo(at(path));
        QVERIFY(!sent.isEmpty());
        const RecordedRequest& r = sent.first();
        QCOMPARE(r.method, method);
        // header() returns an empty value for a missing header. The next check looks in the raw
        // map under the lower-case name, so a sent but empty Authorization header still fails a
        // no-token row.
        QCOMPARE(r.header("Authorization"), auth ? QByteArray("Bearer tok-1") : QByteArray());
        QCOMPARE(r.headers.contains("authorization"), auth);
        QCOMPARE(r.header("Content-Type"), contentType);
        // Every request carries the session id, including unauthenticated ones.
        QCOMPARE(r.header("X-Session-ID"), api->sessionId().toUtf8());
        // Requests declared without a charset must also carry no body at all.
        if (contentType == "application/json") QVERIFY(r.body.isEmpty());
    }

    // The throwing style: the answer's texts, the fixed texts and "网络错误: " for what the
    // method did not raise itself.
    void throwingStyleTexts_data() {
        // Each row scripts one raw answer for one endpoint and names the text the error must
        // carry.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");  // empty: success; "网络错误: " alone: any text after it
        const QString net = QStringLiteral("网络错误: ");
        // Builds one row; the call and path must match an endpointCalls key and its endpoint.
        auto row = [](const char* name, const char* call, const char* path, int status, QByteArray body,
                      QString message) {
            QTest::newRow(name) << QString(call) << QString(path) << status << body << message;
        };
        // On a non-200 status changePassword reads only "error" from the answer.
        row("error text", "changePassword", "/api/user/change-password", 400, R"({"error":"旧密码错误"})",
            "旧密码错误");
        // A "message" field on a failure status is not read, so the fixed text is used.
        row("message is not read", "changePassword", "/api/user/change-password", 400, R"({"message":"m"})",
            "修改密码失败");
        // A 500 body that is not JSON fails while the answer is being read, before changePassword
        // picks a text, so the error carries the prefix instead of the fixed text.
        row("500 without JSON", "changePassword", "/api/user/change-password", 500, "<html>", net);
        row("500 with JSON", "changePassword", "/api/user/change-password", 500, R"({"detail":1})", "修改密码失败");
        // Any status other than 200 counts as a failure, 201 included.
        row("201 is a failure", "changePassword", "/api/user/change-password", 201, "{}", "修改密码失败");
        // A 200 answer with success false is a refusal, and its "message" becomes the error text.
        row("200 refusal", "changePassword", "/api/user/change-password", 200,
            R"({"success":false,"message":"新密码太短"})", "新密码太短");
        row("200 refusal without text", "changePassword", "/api/user/change-password", 200, R"({"success":false})",
            "修改密码失败");
        // A 200 answer that is not JSON still counts as success for changePassword.
        row("200 text answer", "changePassword", "/api/user/change-password", 200, "OK", "");
        // Only a boolean false is a refusal; the string "false" leaves updateProfile successful.
        row("200 success not boolean", "updateProfile", "/api/user/update-profile", 200, R"({"success":"false"})", "");
        // resetPassword uses its fixed text and reads no "message" from a failure.
        row("reset ignores message", "resetPassword", "/api/auth/reset-password", 400, R"({"message":"m"})",
            "重置密码失败");
        // The AI avatar refusal uses its fixed text even when the answer has an "error".
        row("ai avatar refusal", "aiAvatar", "/api/user/update-ai-avatar", 200, R"({"success":false,"error":"e"})",
            "更新AI头像失败");
        // profile uses its fixed text for every non-200 status, whatever the answer says, and even
        // when the 500 body is not JSON.
        row("profile fixed text", "profile", "/api/user/profile", 401, R"({"error":"expired"})", "获取用户信息失败");
        row("profile 500 without JSON", "profile", "/api/user/profile", 500, "<html>", "获取用户信息失败");
        // A 200 profile answer that cannot be read, or whose user is not an object or whose id is
        // text, fails while parsing and so carries the prefix.
        row("profile 200 without JSON", "profile", "/api/user/profile", 200, "<html>", net);
        row("profile user of wrong type", "profile", "/api/user/profile", 200, R"({"user":"x"})", net);
        row("profile id as text", "profile", "/api/user/profile", 200, R"({"user":{"id":"5"}})", net);
        // For sendCode the text is taken from "message" first, then "error", then the fixed text;
        // a null "message" falls through.
        row("code message first", "sendCode", "/api/verification/send-code", 400, R"({"message":"m","error":"e"})",
            "m");
        row("code error next", "sendCode", "/api/verification/send-code", 429, R"({"error":"e"})", "e");
        row("code fixed last", "sendCode", "/api/verification/send-code", 400, R"({"message":null})", "发送验证码失败");
        // A 200 refusal from sendCode is returned to the caller, not raised.
        row("code refusal left to caller", "sendCode", "/api/verification/send-code", 200,
            R"({"success":false,"message":"太频繁"})", "");
        row("code answer not an object", "sendCode", "/api/verification/send-code", 200, "[1]", net);
        // deleteAccount reads "error" on a 200 refusal and uses its fixed text on a 403.
        row("delete refusal reads error", "deleteAccount", "/api/user/delete-account", 200,
            R"({"success":false,"error":"密码错误"})", "密码错误");
        row("delete 403", "deleteAccount", "/api/user/delete-account", 403, "{}", "删除账号失败");
        row("delete 500 without JSON", "deleteAccount", "/api/user/delete-account", 500, "oops", net);
        // uploadAvatar raises its fixed text when avatar_url is absent or null, but the prefix
        // when avatar_url has the wrong type.
        row("avatar without url", "uploadAvatar", "/api/user/upload-avatar", 200, R"({"success":true})",
            "服务器返回的avatar_url为空");
        row("avatar null url", "uploadAvatar", "/api/user/upload-avatar", 200, R"({"avatar_url":null})",
            "服务器返回的avatar_url为空");
        row("avatar url of wrong type", "uploadAvatar", "/api/user/upload-avatar", 200, R"({"avatar_url":3})", net);
    }
    // Shared driver for all rows; the message column decides which of three checks applies.
    void throwingStyleTexts() {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        holdToken("tok");
        // The same answer is scripted for POST and GET, so rows for either method need no method
        // column.
        backend.script("POST", at(path), ScriptedAnswer::raw(status, body, "application/json"));
        backend.script("GET", at(path), ScriptedAnswer::raw(status, body, "application/json"));

        const auto out = runTask(endpointCalls().value(call)(api.get(), avatarFile_));
        QVERIFY(out.finished);
        // The failure must come out as the error the outcome carries; foreignError must stay
        // empty.
        QVERIFY2(out.foreignError.isEmpty(), qPrintable(out.foreignError));
        if (message.isEmpty()) {
            QVERIFY2(out.ok(), qPrintable(out.message()));
        } else if (message == QStringLiteral("网络错误: ")) {
            QVERIFY(out.error);
            // For prefix-only rows some reason must follow the prefix; the prefix alone is not
            // enough.
            QVERIFY2(out.message().startsWith(message) && out.message().size() > message.size(),
                     qPrintable(out.message()));
            // The backend did answer, so a read failure is never marked as transport.
            QVERIFY(!out.error->isTransport());  // the backend did answer
        } else {
            QVERIFY(out.error);
            QCOMPARE(out.message(), message);
            // The displayed form puts "Exception: " in front of the raw text.
            QCOMPARE(out.error->displayText(), "Exception: " + message);
            QVERIFY(!out.error->isTransport());
        }
    }

    // getUserSettings returns a map instead of raising. "settings" is filled with an empty object
    // when absent, and success must be a boolean true. The string "true", an absent success or any
    // status other than 200 yields success false, keeping the answer's message or, failing that,
    // the fixed text.
    void resultMapStyle_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        QTest::newRow("settings") << 200 << QByteArray(R"({"success":true,"settings":{"reminder_mode":"app"}})")
                                  << R"({"success":true,"settings":{"reminder_mode":"app"}})";
        QTest::newRow("no settings") << 200 << QByteArray(R"({"success":true})") << R"({"success":true,"settings":{}})";
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","message":"m"})")
                                         << R"({"success":false,"message":"m"})";
        QTest::newRow("absent success") << 200 << QByteArray("{}") << R"({"success":false,"message":"获取设置失败"})";
        QTest::newRow("status with message")
            << 403 << QByteArray(R"({"success":true,"message":"无权限"})") << R"({"success":false,"message":"无权限"})";
    }
    void resultMapStyle() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        backend.script("GET", at("/api/user/settings"), ScriptedAnswer::raw(status, body, "application/json"));
        const auto out = runTask(api->getUserSettings());
        QVERIFY(out.ok());
        QCOMPARE(json::dump(*out.value), result);
    }

    // Even a 500 that is not JSON, or an unreachable backend, comes back as a value with success
    // false and a message beginning with the prefix, never as an error.
    void resultMapStyleNeverThrows() {
        backend.script("GET", at("/api/user/settings"), ScriptedAnswer::raw(500, "<html>"));
        auto out = runTask(api->getUserSettings());
        QVERIFY(out.ok());
        QCOMPARE(out.value->at("success"), Json(false));
        QVERIFY(json::text(out.value->at("message")).startsWith("网络错误: "));

        const auto unreachable = unreachableClient();
        out = runTask(unreachable->getUserSettings());
        QVERIFY(out.ok());
        QCOMPARE(out.value->at("success"), Json(false));
        QVERIFY(json::text(out.value->at("message")).startsWith("网络错误: "));
    }

    // The reminder list falls back to empty without raising. It needs status 200 and success true.
    // Only a body that cannot be read, or a list of the wrong type, writes one log line, and it
    // starts with the fixed text.
    void lenientStyle_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("logged");
        QTest::newRow("accepted") << 200 << QByteArray(R"({"success":true,"reminders":[{"id":1},{"id":2},{"id":3}]})")
                                  << 3 << false;
        QTest::newRow("absent list") << 200 << QByteArray(R"({"success":true})") << 0 << false;
        QTest::newRow("success absent") << 200 << QByteArray(R"({"reminders":[{"id":1}]})") << 0 << false;
        QTest::newRow("other status") << 500 << QByteArray(R"({"success":true,"reminders":[{"id":1}]})") << 0 << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << 0 << true;
        QTest::newRow("wrong shape") << 200 << QByteArray(R"({"success":true,"reminders":"x"})") << 0 << true;
    }
    void lenientStyle() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(bool, logged);
        backend.script("GET", at("/api/reminders/unconfirmed"), ScriptedAnswer::raw(status, body, "application/json"));
        ConsoleCapture console;
        const auto out = runTask(api->getUnconfirmedPersonalReminders());
        QVERIFY(out.ok());
        QCOMPARE(int(out.value->size()), count);
        // ConsoleCapture collects only the lines written while it exists, so the count covers just
        // this call.
        QCOMPARE(console.lines.size(), logged ? 1 : 0);
        if (logged) QVERIFY(console.lines.first().startsWith("获取未确认个人提醒失败: "));
    }

    // The log-only style never fails, whatever comes back or does not.
    void logOnlyStyle() {
        // The three one-shot answers are used in order: a refusal, a 404 and a dropped connection.
        // Each must still leave the call successful.
        backend.scriptOnce("POST", at("/api/button-usage/record"), ScriptedAnswer::json(Json{{"success", false}}));
        backend.scriptOnce("POST", at("/api/button-usage/record"), ScriptedAnswer::json(404, Json::object()));
        backend.scriptOnce("POST", at("/api/button-usage/record"), ScriptedAnswer::drop());
        for (int i = 0; i < 3; ++i) {
            const auto out = runTask(api->recordButtonUsage("提醒"));
            QVERIFY(out.ok());
        }
        // Exactly three requests means the dropped one was not sent again.
        QCOMPARE(backend.requestsTo(at("/api/button-usage/record")).size(), 3);
        const auto unreachable = unreachableClient();
        QVERIFY(runTask(unreachable->recordButtonUsage("提醒")).ok());
    }

    // A failure without an answer is marked as a transport failure, which session restore
    // tells apart from a rejected token.
    void transportFailures() {
        // No answer at all leaves no status, so the error is marked as transport and carries the
        // prefix.
        const auto unreachable = unreachableClient();
        auto out = runTask(unreachable->getUserProfile());
        QVERIFY(out.error);
        QVERIFY(out.error->isTransport());
        QVERIFY(out.message().startsWith("网络错误: "));

        // Certificates are verified: without the test CA nothing reaches the backend.
        ApiService untrusted(BackendConfig{config.host, {}, {}}, *store, *clock);
        // The empty trust settings make certificate checks fail, so the call ends as a transport
        // error and the backend records no request at all.
        out = runTask(untrusted.getUserProfile());
        QVERIFY(out.error);
        QVERIFY(out.error->isTransport());
        QVERIFY(out.message().startsWith("网络错误: "));
        QCOMPARE(backend.requests().size(), 0);

        // By contrast a 401 is an answer: not transport, and the status is kept.
        backend.script("GET", at("/api/user/profile"), ScriptedAnswer::json(401, Json::object()));
        out = runTask(api->getUserProfile());
        QVERIFY(out.error);
        QVERIFY(!out.error->isTransport());
        QCOMPARE(out.error->status(), std::optional<int>(401));
    }

    // Hostile or broken answers: a lost connection is a transport failure (the session is kept),
    // anything the backend did send but we cannot read is an unreadable answer.
    void hostileAnswers_data() {
        // The reason column must appear somewhere in the message after the prefix; an empty reason
        // matches any message.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("transport");
        QTest::addColumn<QString>("reason");  // part of the message after "网络错误: "
        // Rows that end in a lost or silent connection are transport failures. Rows where bytes
        // arrived but are refused are not.
        QTest::newRow("deep") << "deep" << false << "nesting deeper than 256 levels";
        QTest::newRow("huge") << "huge" << false << "32 MiB";
        QTest::newRow("huge, its length not announced") << "huge unannounced" << false << "32 MiB";
        QTest::newRow("cut after the headers") << "cut" << true << "";
        QTest::newRow("stalled") << "stalled" << true << "";
        QTest::newRow("garbage") << "garbage" << false << "回答不是有效的 JSON";
    }
    void hostileAnswers() {
        QFETCH(QString, kind);
        QFETCH(bool, transport);
        QFETCH(QString, reason);
        const QString path = at("/api/user/profile");
        const Json profile = {{"user", {{"id", 1}, {"username", "小明"}}}};
        if (kind == "deep") {
            const int depth = 100000;
            // 100000 opening then closing brackets under "user", far past the 256-level limit the
            // message names.
            const QByteArray deep = "{\"user\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
            backend.script("GET", path, ScriptedAnswer::raw(200, deep, "application/json"));
        } else if (kind.startsWith("huge")) {
            // 33 * 1024 * 1024 = 34603008 bytes of padding, above the 32 MiB (33554432-byte)
            // limit. It is sent once with its length declared and once without, so the limit must
            // also hold while bytes stream in.
            const QByteArray huge = "{\"user\":{\"username\":\"" + QByteArray(33 * 1024 * 1024, 'a') + "\"}}";
            backend.script("GET", path,
                           kind == "huge" ? ScriptedAnswer::raw(200, huge, "application/json")
                                          : ScriptedAnswer::unannounced(200, huge));
        } else if (kind == "cut") {
            backend.script("GET", path, ScriptedAnswer::cut(200, profile, 10));
        } else if (kind == "stalled") {
            backend.script("GET", path, ScriptedAnswer::hang());
            // A 300 ms silence limit ends the stalled row quickly; QNetworkAccessManager counts it
            // from the last received data.
            api->http().setTransferTimeout(300);
        } else {
            // Invalid UTF-8 under an HTML type must fail as an unreadable answer, not as a
            // transport failure.
            backend.script("GET", path, ScriptedAnswer::raw(200, "<html>\x01\xff", "text/html"));
        }
        const auto out = runTask(api->getUserProfile());
        QVERIFY(out.finished);
        QVERIFY2(out.error, qPrintable(out.foreignError));
        QCOMPARE(out.error->isTransport(), transport);
        QVERIFY2(out.message().startsWith("网络错误: "), qPrintable(out.message()));
        QVERIFY2(out.message().contains(reason), qPrintable(out.message()));
    }

    // A stalled POST ends as a transport error with the prefix, not with changePassword's fixed
    // text.
    void stalledBackendEndsInTheFailureText() {
        backend.script("POST", at("/api/user/change-password"), ScriptedAnswer::hang());
        api->http().setTransferTimeout(300);
        const auto out = runTask(api->changePassword("n", "o"));
        QVERIFY(out.error);
        QVERIFY(out.error->isTransport());
        QVERIFY(out.message().startsWith("网络错误: "));
    }

    // Requests under way at the same time: each stalled one ends at its time-out, and the one
    // answered meanwhile is not taken down with them.
    void stalledRequestsEndBesideAnAnsweredOne() {
        // Two profile requests stall while the settings request is answered at once; each stalled
        // one must end on its own 1000 ms limit.
        backend.script("GET", at("/api/user/profile"), ScriptedAnswer::hang());
        backend.script("GET", at("/api/user/settings"), ScriptedAnswer::json(Json{{"success", true}}));
        api->http().setTransferTimeout(1000);
        // launch starts a task without waiting, so all three run at once; QTRY waits up to 30 s
        // for all of them to finish.
        const auto first = launch(api->getUserProfile());
        const auto answered = launch(api->getUserSettings());
        const auto second = launch(api->getUserProfile());
        QTRY_VERIFY_WITH_TIMEOUT(first->finished && answered->finished && second->finished, 30000);
        QVERIFY(answered->ok());
        QCOMPARE(answered->value->at("success"), Json(true));
        for (const auto& stalled : {first, second}) {
            QVERIFY(!stalled->ok());
            // Each stalled request must fail with the time-out reason, and the answered one must
            // still carry its value.
            QVERIFY2(stalled->what.contains("request timed out"), qPrintable(stalled->what));
        }
    }

    // The time-out counts silence, not the whole answer: one that keeps coming in pieces, each
    // well inside it, arrives whole however long it takes altogether.
    void aSlowlyFlowingAnswerIsNotCut() {
        // A 3000-character username makes the answer long enough to arrive in many pieces.
        const QByteArray profile = json::dumpUtf8(Json{{"user", {{"id", 1}, {"username", std::string(3000, 'a')}}}});
        backend.script("GET", at("/api/user/profile"), ScriptedAnswer::trickle(200, profile, 10, 200));
        api->http().setTransferTimeout(500);
        // The answer trickles in while the silence limit is 500 ms; success means the limit was
        // reset by each piece rather than counted over the whole answer.
        const auto out = runTask(api->getUserProfile(), 30000);
        QVERIFY2(out.ok(), qPrintable(out.message()));
        QCOMPARE(out.value->username, QString(3000, QLatin1Char('a')));
    }

    // Qt would send a request again on a fresh connection when the first one drops before the
    // answer; a message or a reminder would then be created twice.
    void droppedRequestReachesTheBackendOnce_data() {
        // One row sends a body and one does not, so the single delivery is checked for both
        // methods.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::newRow("post") << "POST"
                              << "changePassword"
                              << "/api/user/change-password";
        QTest::newRow("get") << "GET"
                             << "profile"
                             << "/api/user/profile";
    }
    void droppedRequestReachesTheBackendOnce() {
        QFETCH(QString, method);
        QFETCH(QString, call);
        QFETCH(QString, path);
        holdToken("tok");
        // The first attempt is dropped and a success is scripted after it. If the request were
        // sent again, that success would be recorded as a second request.
        backend.scriptOnce(method, at(path), ScriptedAnswer::drop());
        backend.script(method, at(path), ScriptedAnswer::json(Json{{"success", true}, {"user", {{"id", 1}}}}));
        const auto out = runTask(endpointCalls().value(call)(api.get(), avatarFile_));
        QVERIFY(out.error);
        QVERIFY2(out.message().startsWith("网络错误: "), qPrintable(out.message()));
        QVERIFY(out.error->isTransport());
        // One recorded request, together with a transport error, shows the client gave up instead
        // of resending.
        QCOMPARE(backend.requestsTo(at(path)).size(), 1);
    }

    void redirectIsNotFollowed() {
        holdToken("tok");
        // The target is on the same host, so following the redirect would show up in the backend's
        // record.
        const QString target = "https://" + config.host + at("/api/user/moved");
        ScriptedAnswer moved = ScriptedAnswer::json(302, Json{{"error", "moved"}});
        moved.extraHeaders.append({"Location", target.toUtf8()});
        backend.script("GET", at("/api/user/profile"), moved);
        backend.script("GET", at("/api/user/moved"), ScriptedAnswer::json(Json{{"user", {{"id", 1}}}}));
        const auto out = runTask(api->getUserProfile());
        QVERIFY(out.error);
        QCOMPARE(out.message(), QStringLiteral("获取用户信息失败"));
        QCOMPARE(out.error->status(), std::optional<int>(302));
        // The 302 is treated as a failed answer: fixed text, status 302 and nothing sent to the
        // target.
        QCOMPARE(backend.requestsTo(at("/api/user/moved")).size(), 0);
    }

    void queryItemsArePercentEncoded() {
        ApiRequest request = ApiRequest::get("/api/social/users/search");
        // withQuery returns the request, so calls chain. Space becomes %20 rather than +, the
        // reserved & = + are escaped, and 中 becomes its UTF-8 bytes %E4%B8%AD.
        request.withQuery("keyword", "a b&c=d+中").withQuery("limit", "50");
        QCOMPARE(request.address("https://h/ai"),
                 QStringLiteral("https://h/ai/api/social/users/search?keyword=a%20b%26c%3Dd%2B%E4%B8%AD&limit=50"));
        // A query already in the path is kept, and the new item is joined with &.
        QCOMPARE(ApiRequest::get("/api/x?limit=1").withQuery("offset", "0").address("B"),
                 QStringLiteral("B/api/x?limit=1&offset=0"));

        backend.script("GET", at("/api/social/users/search"), ScriptedAnswer::json(Json::object()));
        const auto out = runTask(api->searchUsers("a b&c=d+中"));
        QVERIFY(out.ok());
        const RecordedRequest sent = backend.requestsTo(at("/api/social/users/search")).value(0);
        // The bytes on the wire keep the same encoding, and decoding them on the backend side
        // gives back the original keyword.
        QCOMPARE(sent.rawQuery, QByteArray("keyword=a%20b%26c%3Dd%2B%E4%B8%AD"));
        QCOMPARE(sent.query.queryItemValue("keyword", QUrl::FullyDecoded), QStringLiteral("a b&c=d+中"));
    }

    void answersAreReadAsUtf8WhateverTheyDeclare() {
        holdToken("tok");
        // The declared latin1 charset is ignored; the bytes are decoded as UTF-8, otherwise 张三
        // would come back garbled.
        backend.script(
            "GET", at("/api/user/profile"),
            ScriptedAnswer::raw(200, R"({"user":{"id":1,"username":"张三"}})", "application/json; charset=latin1"));
        const auto out = runTask(api->getUserProfile());
        QVERIFY(out.ok());
        QCOMPARE(out.value->username, QStringLiteral("张三"));
    }

    void transientErrors_data() {
        // A code of -1 marks rows that test a plain exception by its text instead of a transport
        // error.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("transient");
        QTest::newRow("tls handshake") << int(QNetworkReply::SslHandshakeFailedError) << "x" << true;
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << "x" << true;
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << "x" << true;
        QTest::newRow("could not resend") << int(QNetworkReply::ContentReSendError) << "x" << true;
        // The client's own time-out is not counted as transient, and neither is a protocol
        // failure.
        QTest::newRow("time-out of ours") << int(QNetworkReply::OperationCanceledError) << "x" << false;
        QTest::newRow("protocol") << int(QNetworkReply::ProtocolFailure) << "x" << false;
        // Without a code, only a known handshake or early-close wording is transient.
        QTest::newRow("handshake text") << -1 << "HandshakeException: bad" << true;
        QTest::newRow("terminated text") << -1 << "Connection terminated during handshake" << true;
        QTest::newRow("header text") << -1 << "Connection closed before full header was received" << true;
        QTest::newRow("other text") << -1 << "FormatException" << false;
    }
    void transientErrors() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, transient);
        if (code >= 0) {
            QCOMPARE(isTransientHandshakeError(ApiTransportError(QNetworkReply::NetworkError(code), text)), transient);
        } else {
            QCOMPARE(isTransientHandshakeError(std::runtime_error(text.toStdString())), transient);
        }
    }

    // The reminder list is retried once after a dropped connection, on a 500 ms timer of the test
    // clock.
    void retryAfterADroppedConnection() {
        const QString path = at("/api/reminders");
        backend.scriptOnce("GET", path, ScriptedAnswer::drop());
        backend.script("GET", path, ScriptedAnswer::json(Json{{"reminders", Json::array()}}));
        QList<qint64> arrivals;
        // Arrival times come from the test clock's monotonic time, so the gap reflects advance()
        // rather than real time.
        connect(&backend, &LocalBackend::requestReceived, this, [&] { arrivals << clock->monotonicMs(); });

        const auto out = launch(api->getReminders());
        // Wait until the retry timer is armed before moving the test clock.
        QTRY_COMPARE_WITH_TIMEOUT(clock->activeTimerCount(), 1, 30000);  // waiting to retry
        // At 499 ms the timer has not fired, so only the first request is recorded; the last 1 ms
        // sends the retry.
        clock->advance(std::chrono::milliseconds(499));
        QCOMPARE(backend.requestsTo(path).size(), 1);
        clock->advance(std::chrono::milliseconds(1));
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 30000);
        QVERIFY2(out->ok(), qPrintable(out->message()));
        QVERIFY(out->value->is_array());
        QCOMPARE(arrivals.size(), 2);
        QVERIFY(arrivals.at(1) - arrivals.at(0) >= 500);
        // The lambda captures the local list by reference; it must be disconnected before the list
        // goes out of scope.
        disconnect(&backend, &LocalBackend::requestReceived, this, nullptr);
    }

    // Every attempt is dropped; after one retry the transport error reaches the caller, with two
    // requests recorded and no timer left armed.
    void retryHappensOnceAtMost() {
        const QString path = at("/api/reminders");
        backend.script("GET", path, ScriptedAnswer::drop());
        const auto out = launch(api->getReminders());
        QTRY_COMPARE_WITH_TIMEOUT(clock->activeTimerCount(), 1, 30000);
        clock->advance(std::chrono::milliseconds(500));
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 30000);
        QVERIFY(!out->ok());
        QVERIFY(out->error && out->error->isTransport());
        QCOMPARE(backend.requestsTo(path).size(), 2);
        QCOMPARE(clock->activeTimerCount(), 0);
    }

    void answersAndOtherFailuresAreNotRetried() {
        const QString path = at("/api/reminders");
        // An answer with a status, even a 500, is returned without a retry.
        backend.scriptOnce("GET", path, ScriptedAnswer::json(500, Json::object()));
        auto out = runTask(api->getReminders());
        QVERIFY(out.error);
        QCOMPARE(out.error->status(), std::optional<int>(500));
        QCOMPARE(backend.requestsTo(path).size(), 1);

        // A stall ended by the time-out is not retried either. The count goes from 1 to 2 only
        // because this call adds one request to the same path.
        backend.script("GET", path, ScriptedAnswer::hang());
        api->http().setTransferTimeout(300);
        out = runTask(api->getReminders());
        QVERIFY(!out.ok());
        QCOMPARE(backend.requestsTo(path).size(), 2);
        QCOMPARE(clock->activeTimerCount(), 0);
    }

    void loadSavedToken_data() {
        QTest::addColumn<QString>("stored");  // "<none>": nothing stored
        QTest::addColumn<bool>("failRead");
        QTest::addColumn<bool>("failRemove");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("stored") << "abc" << false << false << true << "abc";
        // An empty stored token is not loaded and stays in the store.
        QTest::newRow("empty") << "" << false << false << false << "";
        QTest::newRow("nothing") << "<none>" << false << false << false << "<none>";
        // A failed read is reported as not loaded and the entry is removed. If removal also fails,
        // the entry stays.
        QTest::newRow("unreadable is removed") << "abc" << true << false << false << "<none>";
        QTest::newRow("unreadable and stuck") << "abc" << true << true << false << "abc";
    }
    void loadSavedToken() {
        QFETCH(QString, stored);
        QFETCH(bool, failRead);
        QFETCH(bool, failRemove);
        QFETCH(bool, loaded);
        QFETCH(QString, storedAfter);
        if (stored != "<none>") store->values.insert("auth_token", stored);
        store->failRead = failRead;
        store->failRemove = failRemove;
        const auto out = runTask(api->loadSavedToken());
        // Loading never fails; the value tells whether a token is now held.
        QVERIFY(out.ok());
        QCOMPARE(*out.value, loaded);
        QCOMPARE(api->token().has_value(), loaded);
        if (loaded) QCOMPARE(*api->token(), stored);
        QCOMPARE(store->values.value("auth_token", "<none>"), storedAfter);
    }

    // A failed write leaves login successful with the token held only in memory. A failed remove
    // leaves logout successful, the token cleared in memory, the stored value in place and
    // signedOut emitted once.
    void storeFailuresNeverReachTheCaller() {
        store->failWrite = true;
        backend.script("POST", at("/api/auth/login"), ScriptedAnswer::json(Json{{"token", "t1"}, {"id", 1}}));
        auto out = runTask(api->login("u", "p"));
        QVERIFY(out.ok());
        QCOMPARE(api->token(), std::optional<QString>("t1"));
        QVERIFY(store->values.isEmpty());

        store->failWrite = false;
        store->values.insert("auth_token", "t1");
        store->failRemove = true;
        QSignalSpy signedOut(api.get(), &ApiService::signedOut);
        const auto done = runTask(api->logout());
        QVERIFY(done.ok());
        QCOMPARE(api->token(), std::optional<QString>());
        QCOMPARE(store->values.value("auth_token"), QStringLiteral("t1"));
        QCOMPARE(signedOut.size(), 1);
    }

    void protectedFileUrl_data() {
        // The token is set through a scripted login answer, so the address uses the client's real
        // token path.
        QTest::addColumn<QString>("token");  // "<none>": no token held
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("adds slash") << "<none>"
                                    << "uploads/a.png"
                                    << "/uploads/a.png";
        QTest::newRow("no token") << "<none>"
                                  << "/a.png"
                                  << "/a.png";
        QTest::newRow("empty token") << ""
                                     << "/a.png"
                                     << "/a.png";
        QTest::newRow("token") << "t1"
                               << "/a.png"
                               << "/a.png?token=t1";
        QTest::newRow("joins query") << "t1"
                                     << "/f?id=3"
                                     << "/f?id=3&token=t1";
        // Space, +, /, = and & are escaped, while the marks -_.!~*'() stay as they are.
        QTest::newRow("encodes token") << "a b+c/=&"
                                       << "/a.png"
                                       << "/a.png?token=a%20b%2Bc%2F%3D%26";
        QTest::newRow("keeps component marks") << "x-_.!~*'()"
                                               << "/a.png"
                                               << "/a.png?token=x-_.!~*'()";
    }
    void protectedFileUrl() {
        QFETCH(QString, token);
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        if (token != "<none>") {
            backend.script("POST", at("/api/auth/login"), ScriptedAnswer::json(Json{{"token", token}}));
            QVERIFY(runTask(api->login("u", "p")).ok());
        }
        // The address is the API base plus the path, with a leading slash added when missing.
        QCOMPARE(api->buildProtectedFileUrl(path), api->apiBaseUrl() + suffix);
    }

    void downloadAddressEncodesTheToken() {
        backend.script("POST", at("/api/auth/login"), ScriptedAnswer::json(Json{{"token", "a b&c+d"}}));
        QVERIFY(runTask(api->login("u", "p")).ok());
        // For the file id 42 and the token "a b&c+d", the space, & and + become %20, %26 and %2B.
        QCOMPARE(api->fileDownloadUrl("42"), api->apiBaseUrl() + "/api/file/42/download?token=a%20b%26c%2Bd");
    }

    // Whatever the backend or the transport says, the token is not in it.
    void tokenStaysOutOfConsoleAndErrors() {
        // The login and the token load both run while the capture is active, so their log lines
        // are checked too.
        ConsoleCapture console;
        const QString token = QStringLiteral("secret-token-reminder-snooze");
        backend.script("POST", at("/api/auth/login"), ScriptedAnswer::json(Json{{"token", token}, {"id", 1}}));
        QVERIFY(runTask(api->login("u", "p")).ok());
        QVERIFY(runTask(api->loadSavedToken()).ok());
        // The body is cut off after the token value, so it cannot be parsed. The token must appear
        // neither in the error text nor in any log line.
        backend.script("GET", at("/api/user/profile"), ScriptedAnswer::raw(200, "{\"token\":\"" + token.toUtf8()));
        const auto out = runTask(api->getUserProfile());
        QVERIFY(out.error);
        QVERIFY2(!out.message().contains(token), qPrintable(out.message()));
        for (const QString& line : console.lines) QVERIFY2(!line.contains(token), qPrintable(line));
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir files_;
    QString avatarFile_;
};

// Runs the tests under a QCoreApplication without a GUI; the .moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestApiCore)
#include "tst_api_core.moc"
