#pragma once
// Awaiting work run on a pool thread by QtConcurrent.

#include "async/exception_text.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <exception>

// What the work threw reaches the awaiter as it was thrown, not wrapped in the
// QUnhandledException that the future holds it in.
template <typename T>
QCoro::Task<T> awaitPooled(QFuture<T> future) {
    try {
        co_return co_await future;
    } catch (const QUnhandledException& e) {
        if (std::exception_ptr original = unwrapped(e)) std::rethrow_exception(original);
        throw;
    }
}
