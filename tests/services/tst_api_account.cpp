// The account endpoints: what each sends, what each gives back, and what happens to the token.
#include "support/backend_client.h"

#include <QTemporaryDir>
#include <QtTest>

// Every slot talks to one backend, started once for the whole run, through the inherited members
// backend, api, store, config and clock; the answer each endpoint gets is scripted per test, and
// what was sent is read back from the recorded requests.
class TestApiAccount : public QObject, protected BackendClient {
    Q_OBJECT
private Q_SLOTS:
    // A failed QVERIFY in initTestCase makes QtTest skip every other test function, so no test
    // runs without a backend.
    void initTestCase() { QVERIFY(startBackend()); }
    // init runs before each test function and before each data row, so every row starts from
    // freshClient.
    void init() { freshClient(); }

    // Each row scripts the login answer's status and body. The message column has three kinds:
    // empty for success, the 网络错误: prefix for any parse failure, or the exact text for a refusal.
    // heldToken is what the client must hold afterwards and is empty whenever login fails.
    void login_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");  // empty: signed in; "网络错误: ": any text after it
        QTest::addColumn<QString>("heldToken");
        // A 200 with no success key counts as signed in; the id is read from user_id here and from
        // id in the next row, and both rows expect 4.
        QTest::newRow("no success key") << 200 << QByteArray(R"({"token":"t1","user_id":4,"user":"amy"})") << ""
                                        << "t1";
        QTest::newRow("success true") << 200 << QByteArray(R"({"success":true,"token":"t1","id":4})") << ""
                                      << "t1";
        // success false refuses even though the body carries a token, so t1 is neither held nor
        // stored, and the server's message text is passed through.
        QTest::newRow("refused with message")
            << 200 << QByteArray(R"({"success":false,"message":"密码错误","token":"t1"})") << "密码错误"
            << "";
        // With success false and no message key, the fixed text 登录失败 is expected; the error key is
        // not used for this case.
        QTest::newRow("refused without message") << 200 << QByteArray(R"({"success":false,"error":"e"})") << "登录失败"
                                                 << "";
        // For a non-2xx status the error key supplies the text; the next row shows that a message
        // key is ignored there and the fixed text is used instead.
        QTest::newRow("status with error") << 400 << QByteArray(R"({"error":"用户不存在"})") << "用户不存在"
                                           << "";
        QTest::newRow("status without error") << 400 << QByteArray(R"({"message":"m"})") << "登录失败"
                                              << "";
        // A 201 is refused like any status other than 200, even with a token in the body.
        QTest::newRow("201") << 201 << QByteArray(R"({"token":"t1"})") << "登录失败"
                             << "";
        // A missing token or a string id fails as an unreadable answer, so only the 网络错误: prefix
        // is compared; the text after it is whatever the parser reports.
        QTest::newRow("no token") << 200 << QByteArray(R"({"id":4})") << "网络错误: "
                                  << "";
        QTest::newRow("id of wrong type") << 200 << QByteArray(R"({"token":"t1","id":"4"})") << "网络错误: "
                                          << "";
    }
    // Every row checks the exact body sent, then the outcome by message kind, and finally that the
    // held token and the stored auth_token both equal heldToken.
    void login() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, heldToken);
        backend.script("POST", at("/api/auth/login"), ScriptedAnswer::raw(status, body, "application/json"));
        const auto out = runTask(api->login("amy", "pw"));

        // QList::value returns a default RecordedRequest when nothing was recorded, so a missing
        // request fails the comparison below instead of crashing.
        const RecordedRequest sent = backend.requestsTo(at("/api/auth/login")).value(0);
        // The serialized text is compared, so key order counts as well: username must come before
        // password.
        QCOMPARE(json::dump(sent.json()), QStringLiteral(R"({"username":"amy","password":"pw"})"));
        if (message.isEmpty()) {
            QVERIFY2(out.ok(), qPrintable(out.message()));
            QCOMPARE(out.value->id, std::optional<qint64>(4));
            QCOMPARE(out.value->token, heldToken);
        } else if (message == QStringLiteral("网络错误: ")) {
            QVERIFY(out.error);
            QVERIFY2(out.message().startsWith(message), qPrintable(out.message()));
        } else {
            QVERIFY(out.error);
            QCOMPARE(out.message(), message);
        }
        // value_or("") makes "no token held" equal to an empty heldToken, and a missing auth_token
        // key likewise reads as empty.
        QCOMPARE(api->token().value_or(""), heldToken);
        QCOMPARE(store->values.value("auth_token"), heldToken);
    }

    // Transport errors and unreadable answers reach the login page with their own text.
    void loginKeepsTransportTexts() {
        // An HTML body on a 200 must fail with its own text rather than the 网络错误: prefix that JSON
        // parse failures get.
        backend.script("POST", at("/api/auth/login"), ScriptedAnswer::raw(200, "<html>", "text/html"));
        auto out = runTask(api->login("u", "p"));
        QVERIFY(out.error);
        QVERIFY(!out.message().isEmpty());
        QVERIFY2(!out.message().startsWith("网络错误: "), qPrintable(out.message()));

        // This client is built from config.host with the other two config fields empty; the test
        // expects its login to fail as a transport error whose text also lacks the prefix.
        ApiService untrusted(BackendConfig{config.host, {}, {}}, *store, *clock);
        out = runTask(untrusted.login("u", "p"));
        QVERIFY(out.error);
        QVERIFY(out.error->isTransport());
        QVERIFY(!out.message().isEmpty());
        QVERIFY2(!out.message().startsWith("网络错误: "), qPrintable(out.message()));
    }

    void registerWithVerification_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("heldToken");  // "<none>": none held and nothing stored
        QTest::newRow("with token") << QByteArray(R"({"token":"t2","id":8})") << "t2";
        QTest::newRow("without token") << QByteArray(R"({"success":true,"id":8})") << "<none>";
    }
    void registerWithVerification() {
        QFETCH(QByteArray, body);
        QFETCH(QString, heldToken);
        backend.script("POST", at("/api/auth/register-with-verification"),
                       ScriptedAnswer::raw(200, body, "application/json"));
        const auto out = runTask(api->registerWithVerification("a@x.cn", "pw", "amy", "123456"));
        QVERIFY2(out.ok(), qPrintable(out.message()));
        QCOMPARE(out.value->id, std::optional<qint64>(8));
        const RecordedRequest sent = backend.requestsTo(at("/api/auth/register-with-verification")).value(0);
        // The body's key order differs from the argument order (email, password, username, code),
        // and phone is always sent as an empty string even though no phone argument is passed.
        QCOMPARE(json::dump(sent.json()),
                 QStringLiteral(
                     R"({"username":"amy","password":"pw","email":"a@x.cn","phone":"","verification_code":"123456"})"));
        QCOMPARE(api->token().value_or("<none>"), heldToken);
        QCOMPARE(store->values.value("auth_token", "<none>"), heldToken);
    }

    // A refusal carrying a token, and a 409 with only a message, must both leave no token held;
    // the 409 yields the fixed text 注册失败 rather than the server's message.
    void registerRefusal() {
        backend.script("POST", at("/api/auth/register-with-verification"),
                       ScriptedAnswer::json(Json{{"success", false}, {"message", "验证码错误"}, {"token", "t"}}));
        auto out = runTask(api->registerWithVerification("a@x.cn", "pw", "amy", "1"));
        QCOMPARE(out.message(), QStringLiteral("验证码错误"));
        backend.script("POST", at("/api/auth/register-with-verification"),
                       ScriptedAnswer::json(409, Json{{"message", "m"}}));
        out = runTask(api->registerWithVerification("a@x.cn", "pw", "amy", "1"));
        QCOMPARE(out.message(), QStringLiteral("注册失败"));
        QVERIFY(!api->token());
    }

    // Each row names a call dispatched in requestBodies, the path it must post to, and the exact
    // serialized body, key order included.
    void requestBodies_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("send code")
            << "sendCode"
            << "/api/verification/send-code"
            << R"({"contact_type":"email","contact_value":"a@x.cn","code_type":"reset_password"})";
        QTest::newRow("reset password")
            << "reset"
            << "/api/auth/reset-password"
            << R"({"contact_type":"email","contact_value":"a@x.cn","verification_code":"123","new_password":"n"})";
        QTest::newRow("change password") << "change"
                                         << "/api/user/change-password"
                                         << R"({"old_password":"o","new_password":"n"})";
        QTest::newRow("delete account") << "delete"
                                        << "/api/user/delete-account"
                                        << R"({"password":"p","confirm_text":"DELETE"})";
        QTest::newRow("profile phone") << "phone"
                                       << "/api/user/update-profile"
                                       << R"({"phone":"138"})";
        QTest::newRow("profile both") << "both"
                                      << "/api/user/update-profile"
                                      << R"({"phone":"138","chat_background":"bg.png"})";
        QTest::newRow("profile background") << "background"
                                            << "/api/user/update-profile"
                                            << R"({"chat_background":""})";
        QTest::newRow("profile nothing") << "nothing"
                                         << "/api/user/update-profile"
                                         << "{}";
        QTest::newRow("theme") << "theme"
                               << "/api/user/update-profile"
                               << R"({"theme":"ocean"})";
        QTest::newRow("ai avatar") << "ai"
                                   << "/api/user/update-ai-avatar"
                                   << R"({"ai_avatar_url":""})";
    }
    // The profile GET is scripted as well because updateUserTheme fetches the profile after
    // posting, as updateUserThemeFetchesTheProfile checks.
    void requestBodies() {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QString, body);
        holdToken("tok");
        backend.script("POST", at(path), ScriptedAnswer::json(Json{{"success", true}}));
        backend.script("GET", at("/api/user/profile"), ScriptedAnswer::json(Json{{"id", 1}}));
        // api and call are passed as coroutine parameters, not captures, so they are copied into
        // the coroutine frame; captures would dangle once the temporary lambda is destroyed at the
        // end of this statement.
        QCoro::Task<> task = [](ApiService* a, QString c) -> QCoro::Task<> {
            if (c == "sendCode") co_await a->sendVerificationCode("reset_password", "a@x.cn");
            if (c == "reset") co_await a->resetPassword("a@x.cn", "n", "123");
            // Arguments go new then old, while the body lists old_password first; likewise
            // deleteAccount and resetPassword put the confirm text and new password before the
            // password and code.
            if (c == "change") co_await a->changePassword("n", "o");
            if (c == "delete") co_await a->deleteAccount("DELETE", "p");
            if (c == "phone") co_await a->updateUserProfile("138");
            if (c == "both") co_await a->updateUserProfile("138", "bg.png");
            // A nullopt phone leaves the phone key out, while an empty background string is still
            // sent as "chat_background":"".
            if (c == "background") co_await a->updateUserProfile(std::nullopt, "");
            if (c == "nothing") co_await a->updateUserProfile();
            if (c == "theme") co_await a->updateUserTheme("ocean");
            if (c == "ai") co_await a->updateAIAvatar("");
        }(api.get(), call);
        const auto out = runTask(std::move(task));
        QVERIFY2(out.ok(), qPrintable(out.message()));
        const QList<RecordedRequest> sent = backend.requestsTo(at(path));
        // Exactly one request must reach the path, so a call that posted twice would fail here.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(json::dump(sent.first().json()), body);
    }

    // Whatever token the answer carries, the returned profile must hold the client's own token;
    // the rows cover a nested user object, a flat answer, and a null user that falls back to the
    // top-level fields.
    void profileTokenIsTheClients_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("user object") << QByteArray(R"({"user":{"id":3,"username":"amy","token":"other"}})");
        QTest::newRow("whole answer") << QByteArray(R"({"id":3,"username":"amy","token":"other"})");
        QTest::newRow("null user") << QByteArray(R"({"user":null,"id":3,"username":"amy"})");
    }
    void profileTokenIsTheClients() {
        QFETCH(QByteArray, body);
        holdToken("mine");
        backend.script("GET", at("/api/user/profile"), ScriptedAnswer::raw(200, body, "application/json"));
        const auto out = runTask(api->getUserProfile());
        QVERIFY2(out.ok(), qPrintable(out.message()));
        QCOMPARE(out.value->id, std::optional<qint64>(3));
        QCOMPARE(out.value->username, QStringLiteral("amy"));
        QCOMPARE(out.value->token, QStringLiteral("mine"));
    }

    // A 200 with success false is still ok here: the whole answer object, extra keys included,
    // goes back unchanged.
    void sendVerificationCodeGivesTheWholeAnswer() {
        backend.script("POST", at("/api/verification/send-code"),
                       ScriptedAnswer::json(Json{{"success", false}, {"message", "请稍后再试"}, {"wait", 30}}));
        const auto out = runTask(api->sendVerificationCode("register", "a@x.cn"));
        QVERIFY(out.ok());
        QCOMPARE(json::dump(*out.value), QStringLiteral(R"({"success":false,"message":"请稍后再试","wait":30})"));
    }

    // scriptOnce lets each following call see a different profile answer: first a good one, then a
    // 500 whose fetch error text 获取用户信息失败 reaches the caller, and last a refused update whose
    // error text wins.
    void updateUserThemeFetchesTheProfile() {
        holdToken("tok");
        backend.script("POST", at("/api/user/update-profile"), ScriptedAnswer::json(Json{{"success", true}}));
        backend.scriptOnce("GET", at("/api/user/profile"), ScriptedAnswer::json(Json{{"id", 1}, {"theme", "ocean"}}));
        auto out = runTask(api->updateUserTheme("ocean"));
        QVERIFY(out.ok());
        QCOMPARE(out.value->theme, QStringLiteral("ocean"));

        // The profile fetch's own error reaches the caller unchanged.
        backend.scriptOnce("GET", at("/api/user/profile"), ScriptedAnswer::json(500, Json::object()));
        out = runTask(api->updateUserTheme("ocean"));
        QCOMPARE(out.message(), QStringLiteral("获取用户信息失败"));

        backend.script("POST", at("/api/user/update-profile"), ScriptedAnswer::json(400, Json{{"error", "无效主题"}}));
        out = runTask(api->updateUserTheme("x"));
        QCOMPARE(out.message(), QStringLiteral("无效主题"));
    }

    void uploadAvatarSendsBase64() {
        QTemporaryDir dir;
        const QString path = dir.filePath("me.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given explicitly because the data contains a NUL byte, where the
        // single-argument constructor would stop.
        file.write(QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10));
        file.close();
        holdToken("tok");
        backend.script("POST", at("/api/user/upload-avatar"), ScriptedAnswer::json(Json{{"avatar_url", "/a/me.png"}}));
        auto out = runTask(api->uploadAvatar(path));
        QVERIFY2(out.ok(), qPrintable(out.message()));
        QCOMPARE(*out.value, QStringLiteral("/a/me.png"));
        const Json sent = backend.requestsTo(at("/api/user/upload-avatar")).value(0).json();
        QCOMPARE(json::dump(sent), QStringLiteral(R"({"avatar":"iVBORw0KGgoA/w=="})"));

        backend.clearRequests();
        // An unreadable file fails with the 网络错误: prefix before anything is sent; clearRequests
        // just above makes the zero count meaningful.
        out = runTask(api->uploadAvatar(dir.filePath("missing.png")));
        QVERIFY(out.error);
        QVERIFY2(out.message().startsWith("网络错误: "), qPrintable(out.message()));
        QCOMPARE(backend.requests().size(), 0);
    }

    void logoutAlwaysSignsOut_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << true << 200;
        QTest::newRow("refused") << true << 500;
        QTest::newRow("unreachable") << false << 0;
    }
    void logoutAlwaysSignsOut() {
        QFETCH(bool, reachable);
        QFETCH(int, status);
        // "no json" is not JSON, so logout must succeed without parsing the server's answer, and
        // without reaching it in the unreachable row.
        backend.script("POST", at("/api/auth/logout"), ScriptedAnswer::raw(status, "no json"));
        const auto unreachable = unreachableClient();
        ApiService* client = reachable ? api.get() : unreachable.get();
        store->values.insert("auth_token", "tok");
        // value_or(false) turns an error or a false result into a failed check, so the token is
        // surely loaded before logout.
        QVERIFY(runTask(client->loadSavedToken()).value.value_or(false));

        QSignalSpy signedOut(client, &ApiService::signedOut);
        const auto out = runTask(client->logout());
        QVERIFY(out.ok());
        QVERIFY(!client->token());
        QVERIFY(!store->values.contains("auth_token"));
        QCOMPARE(signedOut.size(), 1);
        if (reachable) {
            const RecordedRequest sent = backend.requestsTo(at("/api/auth/logout")).value(0);
            // Logout sends the loaded token as a bearer header and an empty body.
            QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
            QVERIFY(sent.body.isEmpty());
        }
    }

    void deleteAccount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");  // empty: deleted
        QTest::newRow("deleted") << 200 << QByteArray(R"({"success":true})") << "";
        QTest::newRow("no success key") << 200 << QByteArray(R"({})") << "";
        QTest::newRow("refused") << 200 << QByteArray(R"({"success":false,"message":"密码错误"})") << "密码错误";
        QTest::newRow("status") << 400 << QByteArray(R"({"error":"e"})") << "e";
    }
    void deleteAccount() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        holdToken("tok");
        backend.script("POST", at("/api/user/delete-account"), ScriptedAnswer::raw(status, body, "application/json"));
        QSignalSpy signedOut(api.get(), &ApiService::signedOut);
        const auto out = runTask(api->deleteAccount("DELETE", "pw"));
        // A deletion clears the token, removes auth_token and emits signedOut once; a refusal
        // keeps both and emits nothing. A 200 without a success key counts as deleted.
        if (message.isEmpty()) {
            QVERIFY2(out.ok(), qPrintable(out.message()));
            QVERIFY(!api->token());
            QVERIFY(!store->values.contains("auth_token"));
            QCOMPARE(signedOut.size(), 1);
        } else {
            QCOMPARE(out.message(), message);
            QCOMPARE(api->token(), std::optional<QString>("tok"));
            QCOMPARE(store->values.value("auth_token"), QStringLiteral("tok"));
            QCOMPARE(signedOut.size(), 0);
        }
    }

    // Every request, with a body or without, carries the token held when it is sent: the new one
    // after another login, none after sign-out.
    void authorizationFollowsTheHeldToken() {
        backend.script("GET", at("/api/user/profile"), ScriptedAnswer::json(Json{{"user", {{"id", 1}}}}));
        backend.script("POST", at("/api/user/change-password"), ScriptedAnswer::json(Json{{"success", true}}));
        backend.script("POST", at("/api/auth/logout"), ScriptedAnswer::json(Json{{"success", true}}));
        // The sequence logs in, logs in again with a new token, signs out, and logs back in, so
        // each step must replace the header rather than keep the previous one.
        for (const QByteArray token : {"t1", "t2", "", "t2"}) {  // empty: signed out
            if (token.isEmpty()) {
                QVERIFY(runTask(api->logout()).ok());
            } else {
                backend.script("POST", at("/api/auth/login"),
                               ScriptedAnswer::json(Json{{"token", token.toStdString()}}));
                QVERIFY(runTask(api->login("u", "p")).ok());
            }
            backend.clearRequests();
            QVERIFY(runTask(api->getUserProfile()).ok());
            QVERIFY(runTask(api->changePassword("n", "o")).ok());
            const QByteArray expected = token.isEmpty() ? QByteArray() : "Bearer " + token;
            // clearRequests above leaves exactly the profile GET and the password POST, so both
            // the bodyless and the body-carrying request are checked.
            QCOMPARE(backend.requests().size(), 2);
            for (const RecordedRequest& r : backend.requests()) QCOMPARE(r.header("Authorization"), expected);
        }
    }

    // The id is read before any login; the second login reuses the same scripted answer, and after
    // login, logout and login every recorded request must still carry that one id.
    void sessionIdSurvivesSignOutAndLogin() {
        const QString id = api->sessionId();
        backend.script("POST", at("/api/auth/login"), ScriptedAnswer::json(Json{{"token", "t"}}));
        QVERIFY(runTask(api->login("u", "p")).ok());
        QVERIFY(runTask(api->logout()).ok());
        QVERIFY(runTask(api->login("u", "p")).ok());
        QCOMPARE(api->sessionId(), id);
        for (const RecordedRequest& r : backend.requests()) QCOMPARE(r.header("X-Session-ID"), id.toUtf8());
    }
};

// QTEST_GUILESS_MAIN provides main with a QCoreApplication, and the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestApiAccount)
#include "tst_api_account.moc"
