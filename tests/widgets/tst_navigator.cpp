#include "app/routes.h"
#include "widgets/navigator.h"

#include <QPointer>
#include <QtTest>

namespace {

QWidget* page(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

QStringList names(const Navigator& nav) {
    QStringList result;
    for (QWidget* w : nav.pages()) result << w->objectName();
    return result;
}

// Records what a push resumed with.
struct PushResult {
    bool done = false;
    QVariant value;
};

QCoro::Task<> await(QCoro::Task<QVariant> push, PushResult* out) {
    out->value = co_await std::move(push);
    out->done = true;
}

}  // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pushResumesWithThePoppedResult() {
        Navigator nav;
        nav.replaceAll(page("home"));
        PushResult result;
        auto task = await(nav.push(page("detail")), &result);
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("detail"));
        QVERIFY(!result.done);

        QPointer<QWidget> detail = nav.currentPage();
        nav.pop(QStringLiteral("saved"));
        QTRY_VERIFY(result.done);
        QCOMPARE(result.value.toString(), QStringLiteral("saved"));
        QCOMPARE(names(nav), QStringList{"home"});
        QTRY_VERIFY(detail.isNull());  // the popped page is released
    }

    void popKeepsTheLastPage() {
        Navigator nav;
        nav.replaceAll(page("only"));
        nav.pop();
        QCOMPARE(names(nav), QStringList{"only"});
    }

    void replacedAndRemovedPagesResumeTheirPushEmpty_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("replace top") << "replace" << QStringList{"home", "new"};
        QTest::newRow("replace all") << "replaceAll" << QStringList{"new"};
        QTest::newRow("pop to first") << "popToFirst" << QStringList{"home"};
    }
    void replacedAndRemovedPagesResumeTheirPushEmpty() {
        QFETCH(QString, operation);
        QFETCH(QStringList, after);
        Navigator nav;
        nav.replaceAll(page("home"));
        PushResult first, second;
        auto t1 = await(nav.push(page("a")), &first);
        auto t2 = await(nav.push(page("b")), &second);

        if (operation == "replace") {
            nav.pop();  // b
            nav.replace(page("new"));
        } else if (operation == "replaceAll") {
            nav.replaceAll(page("new"));
        } else {
            nav.popToFirst();
        }
        QCOMPARE(names(nav), after);
        QTRY_VERIFY(first.done);
        QTRY_VERIFY(second.done);
        QVERIFY(!first.value.isValid());
        QCOMPARE(nav.currentPage()->isVisibleTo(&nav), true);
    }

    // A navigator that goes away (the window closes) ends the waits of the pages it held,
    // after the pages themselves are gone.
    void closingNavigatorEndsThePushesOfItsPages() {
        auto* nav = new Navigator;
        nav->replaceAll(page("home"));
        PushResult pushed;
        QPointer<QWidget> top = page("a");
        auto task = await(nav->push(top), &pushed);
        bool pageGoneFirst = false;
        QObject::connect(top, &QObject::destroyed, [&] { pageGoneFirst = !pushed.done; });
        delete nav;
        QTRY_VERIFY(pushed.done);
        QVERIFY(!pushed.value.isValid());
        QVERIFY(top.isNull());
        QVERIFY(pageGoneFirst);
    }

    void replaceTakesThePlaceOfTheGivenPage() {
        Navigator nav;
        QWidget* login = page("login");
        nav.replaceAll(login);
        (void)nav.push(page("register"));
        nav.replace(page("home"), login);
        QCOMPARE(names(nav), (QStringList{"home", "register"}));
    }

    void namedRoutesComeFromTheGenerator() {
        Navigator nav;
        nav.replaceAll(page("home"));
        QVERIFY_THROWS_EXCEPTION(NavigatorError, (void)nav.pushNamed("/chat", {}));  // no generator
        nav.setRouteGenerator([](const QString& name, const QVariantMap& args) -> QWidget* {
            const auto chat = ::chatRouteArguments(name, args);
            return chat ? page(QStringLiteral("chat:%1:%2").arg(chat->friendId).arg(chat->friendName)) : nullptr;
        });
        (void)nav.pushNamed("/chat", {{"friendId", 7}, {"friendName", "小明"}});
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("chat:7:小明"));
        QVERIFY_THROWS_EXCEPTION(NavigatorError, (void)nav.pushNamed("/chat", {{"friendId", 7}}));
        QCOMPARE(nav.depth(), 2);
    }

    void chatRouteArgumentsAreChecked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("expected");  // "id:name", "none" or "error"
        QTest::newRow("both") << "/chat" << QVariantMap{{"friendId", 7}, {"friendName", "好友"}} << "7:好友";
        QTest::newRow("64-bit id") << "/chat" << QVariantMap{{"friendId", qint64(1) << 40}, {"friendName", "a"}}
                                   << "1099511627776:a";
        QTest::newRow("no name") << "/chat" << QVariantMap{{"friendId", 7}} << "none";
        QTest::newRow("no id") << "/chat" << QVariantMap{{"friendName", "a"}} << "none";
        QTest::newRow("null id") << "/chat" << QVariantMap{{"friendId", QVariant()}, {"friendName", "a"}} << "none";
        QTest::newRow("no arguments") << "/chat" << QVariantMap{} << "none";
        QTest::newRow("other route") << "/friends" << QVariantMap{{"friendId", 7}, {"friendName", "a"}} << "none";
        QTest::newRow("id as text") << "/chat" << QVariantMap{{"friendId", "7"}, {"friendName", "a"}} << "error";
        QTest::newRow("id as float") << "/chat" << QVariantMap{{"friendId", 7.0}, {"friendName", "a"}} << "error";
        QTest::newRow("name as number") << "/chat" << QVariantMap{{"friendId", 7}, {"friendName", 3}} << "error";
    }
    void chatRouteArgumentsAreChecked() {
        QFETCH(QString, name);
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, expected);
        QString actual;
        try {
            const auto chat = ::chatRouteArguments(name, arguments);
            actual = chat ? QStringLiteral("%1:%2").arg(chat->friendId).arg(chat->friendName) : QStringLiteral("none");
        } catch (const std::invalid_argument&) {
            actual = QStringLiteral("error");
        }
        QCOMPARE(actual, expected);
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
