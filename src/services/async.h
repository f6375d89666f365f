#pragma once
// Starting a coroutine without waiting for it. Exceptions never escape into Qt:
// they are logged under the framework-error tag instead.

#include "platform/owned_wait.h"

#include <QCoroTask>
#include <QException>
#include <QPointer>
#include <QString>

#include <exception>

// Hands an uncaught error to the log (see LogService::reportUncaughtError).
void reportUncaughtError(const QString& text);

// The failure itself. One thrown in work run by QtConcurrent reaches the coroutine awaiting its
// future wrapped in a QUnhandledException, which says nothing of its own.
inline std::exception_ptr unwrapped(const std::exception& error) {
    if (auto* wrapped = dynamic_cast<const QUnhandledException*>(&error); wrapped && wrapped->exception())
        return wrapped->exception();
    return nullptr;
}

// What a failure says, read from the original of a wrapped one.
inline QString exceptionText(const std::exception& error) {
    if (std::exception_ptr original = unwrapped(error)) {
        try {
            std::rethrow_exception(original);
        } catch (const std::exception& e) {
            return exceptionText(e);
        } catch (...) {
            return QStringLiteral("unknown exception");
        }
    }
    return QString::fromUtf8(error.what());
}

namespace detail {
template <typename T>
QCoro::Task<> guarded(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const OwnerGone&) {
        // What the work belonged to is gone: it simply ends.
    } catch (const std::exception& e) {
        reportUncaughtError(exceptionText(e));
    } catch (...) {
        reportUncaughtError(QStringLiteral("unknown exception"));
    }
}
}  // namespace detail

template <typename T>
void fireAndForget(QCoro::Task<T>&& task) {
    detail::guarded<T>(std::move(task));
}
