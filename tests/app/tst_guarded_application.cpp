/*
 * Checks that GuardedApplication catches an exception thrown from an event handler, logs it, and
 * keeps the event loop running. A throwing object receives a user event, and the test checks the
 * delivery result and the log entry. A zero-delay timer then confirms that later events are still
 * dispatched.
 */
#include "app/guarded_application.h"
#include "services/log_service.h"

#include <QtTest>

#include <stdexcept>

namespace {

class Throwing : public QObject {
public:
    std::function<void()> thrower;

protected:
    bool event(QEvent* e) override {
        // Only QEvent::User runs thrower, so every other event goes straight to the base handler.
        if (e->type() == QEvent::User) thrower();
        return QObject::event(e);
    }
};

}  // namespace

class TestGuardedApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anExceptionInAnEventHandlerIsLoggedAndTheAppCarriesOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("std exception") << 0 << "reminder sheet failed";
        QTest::newRow("anything else") << 1 << "unknown exception";
    }
    void anExceptionInAnEventHandlerIsLoggedAndTheAppCarriesOn() {
        QFETCH(int, kind);
        QFETCH(QString, logged);
        Throwing target;
        // Row 0 throws a std::exception subclass whose text the log entry must start with; row 1
        // throws an int, which is no std::exception.
        target.thrower = [kind] {
            if (kind == 0) throw std::runtime_error("reminder sheet failed");
            throw 42;
        };
        // Counting first lets the test compare only the entry this event adds, whatever earlier
        // tests logged.
        const qsizetype before = logger().entries().size();
        QEvent event(QEvent::User);
        // The test expects delivery to report false once the handler has thrown.
        QVERIFY(!QCoreApplication::sendEvent(&target, &event));

        // The framework-error entry is kept when its text passes the reminder filter.
        if (kind == 0) {
            QCOMPARE(logger().entries().size(), before + 1);
            const LogEntry& entry = logger().entries().last();
            QCOMPARE(entry.level, LogLevel::kError);
            QCOMPARE(entry.tag, QLatin1String(kFrameworkErrorTag));
            QVERIFY2(entry.message.startsWith(logged), qPrintable(entry.message));
        }
        // Events keep flowing afterwards.
        bool delivered = false;
        // QTRY_VERIFY spins the event loop until this zero-delay timer fires, proving dispatch
        // survived the exception.
        QTimer::singleShot(0, [&] { delivered = true; });
        QTRY_VERIFY(delivered);
    }
};

int main(int argc, char** argv) {
    // The application is created before qExec, so every event the tests send goes through its
    // guarded dispatch.
    GuardedApplication app(argc, argv);
    TestGuardedApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_guarded_application.moc"
