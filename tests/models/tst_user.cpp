#include "models/user.h"

#include <QtTest>

namespace {
QString show(const std::optional<QString>& v) { return v ? *v : QStringLiteral("<none>"); }
QString show(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("<none>"); }
}  // namespace

class TestUser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromJson_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("email");
        // user_id and user fill id and username when the primary keys are missing.
        QTest::newRow("fallback keys") << R"({"user_id": 5, "user": "a"})"
                                       << "5"
                                       << "a"
                                       << "light"
                                       << "<none>";
        // When both keys are present, id and username are used and the fallback keys are ignored.
        QTest::newRow("primary keys win") << R"({"id": 1, "user_id": 2, "username": "b", "user": "c"})"
                                          << "1"
                                          << "b"
                                          << "light"
                                          << "<none>";
        // A null primary key counts as missing, so the fallback key fills that field.
        QTest::newRow("null falls back") << R"({"id": null, "user_id": 3, "username": null, "user": "d"})"
                                         << "3"
                                         << "d"
                                         << "light"
                                         << "<none>";
        // The username column compares the plain string, so an object with no name key leaves it
        // empty.
        QTest::newRow("null theme is light") << R"({"theme": null, "email": "e@x"})"
                                             << "<none>"
                                             << ""
                                             << "light"
                                             << "e@x";
        QTest::newRow("theme kept") << R"({"theme": "ocean"})"
                                    << "<none>"
                                    << ""
                                    << "ocean"
                                    << "<none>";
        QTest::newRow("empty object") << "{}"
                                      << "<none>"
                                      << ""
                                      << "light"
                                      << "<none>";
    }
    // QTEST compares each value with the named column of the current row.
    void fromJson() {
        QFETCH(QString, json);
        const User user = User::fromJson(json::parse(json));
        QTEST(show(user.id), "id");
        QTEST(user.username, "username");
        QTEST(user.theme, "theme");
        QTEST(show(user.email), "email");
    }

    // Each wrong type throws instead of falling back: a text or fractional id, a boolean user_id,
    // a numeric name or theme, an object token and a numeric created_at.
    void fromJsonRejectsWrongTypes_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("id as text") << R"({"id": "5"})";
        QTest::newRow("id as fraction") << R"({"id": 5.5})";
        QTest::newRow("id as bool") << R"({"user_id": true})";
        QTest::newRow("name as number") << R"({"username": 7})";
        QTest::newRow("token as object") << R"({"token": {}})";
        QTest::newRow("theme as number") << R"({"theme": 1})";
        QTest::newRow("created_at as number") << R"({"created_at": 1700000000})";
        QTest::newRow("not an object") << R"(["id", 1])";
        QTest::newRow("null") << "null";
    }
    void fromJsonRejectsWrongTypes() {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(Json::exception, User::fromJson(json::parse(json)));
    }

    // Keys missing from the input are written as null, and theme is written as its default
    // "light". All ten keys appear every time, in the order shown.
    void toJsonWritesTenKeysInOrder() {
        const User user = User::fromJson(json::parse(QStringLiteral(
            R"({"created_at": "2024-01-01T00:00:00", "id": 9, "username": "u", "token": "t", "phone": "1"})")));
        QCOMPARE(json::dump(user.toJson()),
                 QStringLiteral(R"({"id":9,"username":"u","token":"t","email":null,"avatar_url":null,"phone":"1",)"
                                R"("chat_background":null,"theme":"light","ai_avatar_url":null,)"
                                R"("created_at":"2024-01-01T00:00:00"})"));
        // Reading toJson's output back must give the same JSON, so null members read as absent and
        // not as values.
        const User back = User::fromJson(user.toJson());
        QCOMPARE(back.toJson(), user.toJson());
    }

    void copyWithReplacesOnlyGivenValues() {
        const User user = User::fromJson(json::parse(
            QStringLiteral(R"({"id": 2, "username": "u", "avatar_url": "/a.png", "theme": "dark", "phone": "1"})")));
        // With no arguments every field is copied, so the JSON is identical.
        const User same = user.copyWith();
        QCOMPARE(same.toJson(), user.toJson());

        // The first argument is the avatar URL and the second the theme, so nullopt for the first
        // keeps the old avatar.
        const User themed = user.copyWith(std::nullopt, QStringLiteral("candy"));
        QCOMPARE(themed.theme, QStringLiteral("candy"));
        QCOMPARE(show(themed.avatarUrl), QStringLiteral("/a.png"));

        // Replacing the avatar alone leaves theme, phone and id untouched.
        const User avatar = user.copyWith(QStringLiteral("/b.png"));
        QCOMPARE(show(avatar.avatarUrl), QStringLiteral("/b.png"));
        QCOMPARE(avatar.theme, QStringLiteral("dark"));
        QCOMPARE(show(avatar.phone), QStringLiteral("1"));
        QCOMPARE(show(avatar.id), QStringLiteral("2"));
    }
};

QTEST_GUILESS_MAIN(TestUser)
#include "tst_user.moc"
