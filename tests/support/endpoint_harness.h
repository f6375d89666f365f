#pragma once
// A client against the local backend, and the text form of every endpoint result, so that
// the endpoint tests are tables: the call, the scripted answer, the request it must send and
// the result it must give.

#include "models/chat_response.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "support/backend_client.h"

#include <QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <functional>
#include <memory>

namespace endpoint {

// A token with characters that must be encoded wherever it travels in a query.
inline const QString kToken = QStringLiteral("tok+en/=& x");

inline QString describe(const Json& j) { return json::dump(j); }
inline QString describe(const QString& s) { return s; }
inline QString describe(const QStringList& list) {
    return QStringLiteral("[") + list.join(QLatin1Char(',')) + QStringLiteral("]");
}
inline QString describe(qint64 n) { return QString::number(n); }
inline QString describe(const std::optional<qint64>& n) { return n ? QString::number(*n) : QStringLiteral("none"); }
inline QString describe(const QMap<QString, qint64>& map) {
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    return QStringLiteral("{") + parts.join(QLatin1Char(',')) + QStringLiteral("}");
}
inline QString describe(const User& u) { return QStringLiteral("User ") + u.username; }
inline QString describe(const ChatResponse& r) {
    return QStringLiteral("reply=%1 plans=%2 reminders=%3 verify=%4")
        .arg(r.response)
        .arg(r.detectedPlans ? QString::number(r.detectedPlans->size()) : QStringLiteral("none"))
        .arg(r.detectedReminders ? QString::number(r.detectedReminders->size()) : QStringLiteral("none"))
        .arg(r.needsVerification ? "true" : "false");
}

// One endpoint call, as a task that gives its result text.
using Call = std::function<QCoro::Task<QString>(ApiService*)>;

// The task's result as text, or "error: " and the client error's message.
template <typename T>
QCoro::Task<QString> shown(QCoro::Task<T> task) {
    QString text;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            text = QStringLiteral("done");
        } else {
            text = describe(co_await std::move(task));
        }
    } catch (const ApiError& e) {
        text = QStringLiteral("error: ") + e.message();
    } catch (const std::exception& e) {
        text = QStringLiteral("escaped: ") + QString::fromUtf8(e.what());
    }
    co_return text;
}

// "网络错误: *" matches any text after the prefix; anything else must match exactly.
inline bool matches(const QString& actual, const QString& expected) {
    if (expected.endsWith(QLatin1Char('*'))) return actual.startsWith(expected.chopped(1));
    return actual == expected;
}

class Fixture : public BackendClient {
public:
    explicit Fixture(bool withToken = true) {
        QVERIFY(startBackend());
        // The calls that retry wait between tries for real.
        freshClient(&Clock::system());
        if (withToken) holdToken(kToken);
    }

    // The call's result text; a client error gives "error: " and its message.
    QString run(const Call& call) { return runTask(call(api.get())).get(); }
};

// One row of an endpoint table: the call, the answer scripted for its method and path, the
// request it must send (query and body as they went on the wire; nullopt: not checked) and the
// result text it must give.
struct Row {
    const char* name;
    Call call;
    QString method;
    QString path;  // below the base address: "/api/..."
    ScriptedAnswer answer;
    std::optional<QByteArray> query;
    std::optional<QByteArray> body;  // compact JSON in the order sent; empty: no body
    QString result;
    bool unreachable = false;  // the backend is gone: no answer at all
};

inline std::optional<QByteArray> unchecked() { return std::nullopt; }

inline void addRows(const QList<Row>& rows) {
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows.size(); ++i) QTest::newRow(rows[i].name) << i;
}

// Scripts the row's answer, makes the call, and checks the request and the result.
inline void runRow(Fixture& f, const Row& row) {
    f.backend.clearScripts();
    f.backend.clearRequests();
    f.backend.scriptOnce(row.method, QStringLiteral("/ai") + row.path, row.answer);
    QString result;
    if (row.unreachable) {
        auto dead = f.unreachableClient();
        result = runTask(row.call(dead.get())).get();
    } else {
        result = f.run(row.call);
    }
    QVERIFY2(matches(result, row.result), qPrintable(QStringLiteral("result: ") + result));
    if (row.unreachable) return;

    QCOMPARE(f.backend.requests().size(), 1);
    const RecordedRequest& r = f.backend.requests().constFirst();
    QCOMPARE(r.method, row.method);
    QCOMPARE(r.path, QStringLiteral("/ai") + row.path);
    QCOMPARE(r.header("authorization"), QByteArray("Bearer ") + kToken.toUtf8());
    if (row.query) QCOMPARE(r.rawQuery, *row.query);
    if (row.body) QCOMPARE(r.body.isEmpty() ? QByteArray() : json::dumpUtf8(r.json()), *row.body);
}

inline ScriptedAnswer ok(const char* jsonText) { return ScriptedAnswer::json(json::parse(QByteArray(jsonText))); }
inline ScriptedAnswer status(int code, const char* jsonText) {
    return ScriptedAnswer::json(code, json::parse(QByteArray(jsonText)));
}
inline ScriptedAnswer notJson(int code) { return ScriptedAnswer::raw(code, "<html>busy</html>", "text/html"); }

// Writes a file for an upload; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A plain GET of an address (downloads, pictures), as the pages make it: no client headers.
struct Fetched {
    int status = 0;
    QByteArray body;
};
inline Fetched fetch(const QString& address, const QSslConfiguration& ssl) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(address)};
    request.setSslConfiguration(ssl);
    QNetworkReply* reply = network.get(request);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000); }();
    Fetched out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return out;
}

// The test of one endpoint family: its table, row by row, against one local backend.
class EndpointTable : public QObject {
    Q_OBJECT
public:
    using Rows = const QList<Row>& (*)();
    explicit EndpointTable(Rows rows) : rows_(rows) {}

private Q_SLOTS:
    void initTestCase() { fixture_ = std::make_unique<Fixture>(); }
    void endpoints_data() { addRows(rows_()); }
    void endpoints() {
        QFETCH(int, row);
        runRow(*fixture_, rows_()[row]);
    }

private:
    Rows rows_;
    std::unique_ptr<Fixture> fixture_;
};

}  // namespace endpoint

// The main of a family's table test.
#define ENDPOINT_TABLE_MAIN(rows)               \
    int main(int argc, char** argv) {           \
        QCoreApplication app(argc, argv);       \
        endpoint::EndpointTable test(rows);     \
        QTEST_SET_MAIN_SOURCE_PATH              \
        return QTest::qExec(&test, argc, argv); \
    }

// An endpoint call as a table cell.
#define CALL(expr) [](ApiService* api) { return endpoint::shown(expr); }
