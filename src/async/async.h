#pragma once
// Starting a coroutine without waiting for it. Exceptions never escape into Qt:
// they are logged under the framework-error tag instead.

#include "async/exception_text.h"
#include "async/owned_wait.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>

// Hands an uncaught error to the log (see LogService::reportUncaughtError).
void reportUncaughtError(const QString& text);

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
