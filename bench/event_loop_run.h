#pragma once
// Runs a task to its end in an event loop that sleeps until something happens. The test
// helpers poll with 10 ms naps instead, which a benchmark would time as if it were the code's.

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <utility>

namespace bench_support {

namespace detail {
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error, bool& done,
                     QEventLoop& loop) {
    try {
        value = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

// Rethrows what the task threw.
template <typename T>
T runInLoop(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto settled = detail::settle(std::move(task), error, done, loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        auto settled = detail::settle(std::move(task), value, error, done, loop);
        if (!done) loop.exec();
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
}

}  // namespace bench_support
