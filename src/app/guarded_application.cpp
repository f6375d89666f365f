/*
 * Wraps event delivery so that an exception from a handler is reported and the event counts as
 * unhandled. The report carries the event type and the receiver's class. currentExceptionText
 * rethrows the exception in flight to read its message. The terminate handler prints the reason to
 * stderr, reports it and aborts.
 */
#include "app/guarded_application.h"

#include "async/async.h"
#include "services/log_service.h"

#include <cstdlib>
#include <typeinfo>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The location reads as the event's type number and the receiver's class name, or is empty
        // without a receiver.
        const QString where = receiver ? QString::fromUtf8(receiver->metaObject()->className()) : QString();
        reportFrameworkError(currentExceptionText(),
                             QStringLiteral("event %1 to %2").arg(int(event->type())).arg(where));
    }
    return false;
}

// A bare throw; with no exception being handled calls std::terminate. That is why the terminate
// handler checks std::current_exception before calling this.
QString currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

void reportFrameworkError(const QString& exception, const QString& stack) {
    const QString text = exception + QLatin1Char('\n') + stack;
    if (isReminderLogMessage(text)) {
        print(QStringLiteral("❌ [Framework Error] ") + exception);
        print(QStringLiteral("❌ [Stack Trace] ") + stack);
    }
    logger().error(QLatin1String(kFrameworkErrorTag), text);
}

void installTerminateHandler() {
    std::set_terminate([] {
        const QString text =
            std::current_exception() ? currentExceptionText() : QStringLiteral("std::terminate without an exception");
        // The log keeps only reminder lines; the reason the process ends always reaches stderr.
        printError(QStringLiteral("❌ 程序异常终止: ") + text);
        reportUncaughtError(text);
        // Aborts after reporting, so the terminate handler never returns.
        std::abort();
    });
}
