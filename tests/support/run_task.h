#pragma once
// Drives a coroutine on the event loop until it ends, for tests.

#include <QCoroTask>
#include <QString>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

struct TaskOutcome {
    bool finished = false;
    QString error;  // what it threw; empty when it returned
    bool ok() const { return finished && error.isEmpty(); }
};

namespace detail {
// Shared, so a task that outlives a failed wait writes into something still alive.
inline QCoro::Task<> settle(QCoro::Task<> task, std::shared_ptr<TaskOutcome> out) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    } catch (...) {
        out->error = QStringLiteral("unknown exception");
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
