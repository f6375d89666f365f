#pragma once
// Drives a coroutine on the event loop until it ends, for tests.

#include <QCoroTask>
#include <QString>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

struct TaskOutcome {
    bool finished = false;
    QString error;                 // what it threw; empty when it returned
    std::exception_ptr exception;  // the same, as thrown
    bool ok() const { return finished && error.isEmpty(); }
};

namespace detail {
// Shared, so a task that outlives a failed wait writes into something still alive.
inline QCoro::Task<> settle(QCoro::Task<> task, std::shared_ptr<TaskOutcome> out) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
        out->exception = std::current_exception();
    } catch (...) {
        out->error = QStringLiteral("unknown exception");
        out->exception = std::current_exception();
    }
    out->finished = true;
}
template <typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> value) {
    *value = co_await std::move(task);
}
}  // namespace detail

// Waits (processing events) until the task ends or the timeout passes.
inline TaskOutcome runTask(QCoro::Task<> task, int timeoutMs = 20000) {
    auto out = std::make_shared<TaskOutcome>();
    detail::settle(std::move(task), out);
    (void)QTest::qWaitFor([&] { return out->finished; }, timeoutMs);
    return *out;
}

// The task's value; nullopt when it threw (the outcome says what) or did not end in time.
template <typename T>
std::optional<T> runTaskFor(QCoro::Task<T> task, TaskOutcome* outcome = nullptr, int timeoutMs = 20000) {
    auto value = std::make_shared<std::optional<T>>();
    const TaskOutcome out = runTask(detail::keep<T>(std::move(task), value), timeoutMs);
    if (outcome) *outcome = out;
    return *value;
}

namespace test_support {

// Runs the task to its end and rethrows what it threw as it was thrown, so a test can check the
// error's type. QCoro::waitFor of this QCoro version never returns when the task throws.
template <typename T>
T runToEnd(QCoro::Task<T> task) {
    TaskOutcome out;
    std::shared_ptr<std::optional<T>> value;
    if constexpr (std::is_void_v<T>) {
        out = runTask(std::move(task), 30000);
    } else {
        value = std::make_shared<std::optional<T>>();
        out = runTask(detail::keep<T>(std::move(task), value), 30000);
    }
    if (!out.finished) throw std::runtime_error("task did not finish");
    if (out.exception) std::rethrow_exception(out.exception);
    if constexpr (!std::is_void_v<T>) return std::move(**value);
}

}  // namespace test_support
