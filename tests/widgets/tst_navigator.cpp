/*
 * Checks a page stack in which replaceAll sets the root, push returns a task that resumes with the
 * value given to pop, and pages that are replaced, removed or dropped with the navigator resume
 * their push with an empty QVariant. It also covers how Escape and Alt+Left leave a pushed page,
 * through the page's back button when it has one, how named routes go through a route generator,
 * and the checks chatRouteArguments makes. Pages are plain named widgets, so the stack is compared
 * through their object names.
 */
#include "app/routes.h"
#include "widgets/navigator.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// Pages start without a parent and carry a name, so names() can show the stack's order.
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

// Awaits a push in a coroutine of its own and writes its result, so a test can go on while the
// push is pending and check done and value afterwards; out must outlive the push.
QCoro::Task<> await(QCoro::Task<QVariant> push, PushResult* out) {
    out->value = co_await std::move(push);
    out->done = true;
}

}  // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Escape and Alt+Left do what the page's back button does, unless the text field is busy.
    void theBackKeysLeaveAPushedPage_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("withBackButton");
        QTest::addColumn<QString>("expected");
        QTest::newRow("escape, back button") << "escape"
                                             << "plain" << true << "clicked";
        QTest::newRow("alt+left, back button") << "alt+left"
                                               << "plain" << true << "clicked";
        QTest::newRow("escape, no back button") << "escape"
                                                << "plain" << false << "popped";
        QTest::newRow("escape, no field focused") << "escape"
                                                  << "none" << true << "clicked";
        QTest::newRow("escape over a selection") << "escape"
                                                 << "selection" << true << "stays";
        QTest::newRow("alt+left over a selection") << "alt+left"
                                                   << "selection" << true << "stays";
        QTest::newRow("escape while composing") << "escape"
                                                << "composing" << true << "stays";
        QTest::newRow("left alone moves the cursor") << "left"
                                                     << "plain" << true << "stays";
    }
    // The outcome is read from side effects: the back button counts clicks, and a pop leaves depth
    // 1. A page's back button takes the key instead of a pop; a selection or an input method's
    // composition keeps the key for the field, and Left without Alt is no back key.
    void theBackKeysLeaveAPushedPage() {
        QFETCH(QString, key);
        QFETCH(QString, field);
        QFETCH(bool, withBackButton);
        QFETCH(QString, expected);
        Navigator nav;
        nav.resize(400, 300);
        nav.replaceAll(page("home"));
        QWidget* pushed = page("pushed");
        auto* edit = new QLineEdit(QStringLiteral("你好世界"), pushed);
        int clicks = 0;
        if (withBackButton) {
            auto* back = new QPushButton(QStringLiteral("返回"), pushed);
            back->setObjectName(QStringLiteral("backButton"));
            back->move(0, 40);
            connect(back, &QPushButton::clicked, &nav, [&] { ++clicks; });
        }
        PushResult result;
        auto task = await(nav.push(pushed), &result);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // The window is activated so the field can take focus, which the QTRY below waits for.
        nav.activateWindow();
        QWidget* target = edit;
        // With no field focused, the field is hidden and the key goes to the navigator itself.
        if (field == QLatin1String("none")) {
            edit->hide();
            target = &nav;
        } else {
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            if (field == QLatin1String("selection")) edit->setSelection(0, 2);
            if (field == QLatin1String("composing")) {
                // An input method event with preedit text and no commit leaves the field
                // composing.
                QInputMethodEvent compose(QStringLiteral("ni"), {});
                QCoreApplication::sendEvent(edit, &compose);
            }
        }
        if (key == QLatin1String("escape")) QTest::keyClick(target, Qt::Key_Escape);
        if (key == QLatin1String("alt+left")) QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
        if (key == QLatin1String("left")) QTest::keyClick(target, Qt::Key_Left);

        // Clicks are checked first, since a clicked back button here only counts and leaves depth
        // 2, which the next line confirms.
        const QString outcome = clicks             ? QStringLiteral("clicked")
                                : nav.depth() == 1 ? QStringLiteral("popped")
                                                   : QStringLiteral("stays");
        QCOMPARE(outcome, expected);
        if (expected == QLatin1String("clicked")) QCOMPARE(nav.depth(), 2);
        // The back key must not clear the selection it left to the field.
        if (field == QLatin1String("selection")) QVERIFY(edit->hasSelectedText());
    }

    // On the root page handleBackKey reports the key as not handled and the stack keeps its single
    // page.
    void theRootPageIsNotLeftByTheBackKeys() {
        Navigator nav;
        nav.replaceAll(page("home"));
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(!nav.handleBackKey(&escape));
        QCOMPARE(nav.depth(), 1);
    }

    // The push stays pending until pop resumes it with "saved"; the resume and the popped page's
    // deletion are both waited for with QTRY, as neither is checked to happen inside pop.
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

    // pop on a one-page stack leaves that page in place.
    void popKeepsTheLastPage() {
        Navigator nav;
        nav.replaceAll(page("only"));
        nav.pop();
        QCOMPARE(names(nav), QStringList{"only"});
    }

    // Each operation drops a and b, and both pushes must resume with no value; in the replace row
    // b is popped without a value first, then a is replaced by new.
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
        // The page left on top must not be hidden inside the navigator.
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
        // The page's destroyed signal records whether the push was still pending then, which shows
        // the page went before its push resumed.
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
        // replace with a second page swaps that page in its own place, here the root under
        // register, not the top.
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
        // A generator that returns null, here for a chat route without a name, also throws, and
        // the stack keeps its two pages.
        QVERIFY_THROWS_EXCEPTION(NavigatorError, (void)nav.pushNamed("/chat", {{"friendId", 7}}));
        QCOMPARE(nav.depth(), 2);
    }

    // Among these rows, /chat with an integer id and a text name gives arguments, and a 64-bit id
    // of 2^40 = 1099511627776 keeps its value; missing or null values and other routes give none,
    // while a text or float id or a numeric name throws.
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
        // A std::invalid_argument, thrown for wrong types, becomes the row's "error".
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
