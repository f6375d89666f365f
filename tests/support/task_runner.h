#pragma once
// Runs a coroutine to its end from a test, processing events meanwhile, and rethrows what it
// threw as it was thrown (run_task.h reports only the text), so a test can check the error's type.
// QCoro::waitFor of this QCoro version never returns when the task throws.

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>
#include <stdexcept>

namespace test_support {

template <typename T>
struct TaskState {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
};
template <>
struct TaskState<void> {
    bool done = false;
    std::exception_ptr error;
};

// Starts the task; the outcome fills in when it ends.
template <typename T>
QCoro::Task<> track(QCoro::Task<T> task, TaskState<T>* outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

template <typename T>
T runToEnd(QCoro::Task<T> task) {
    TaskState<T> outcome;
    auto tracking = track(std::move(task), &outcome);
    if (!outcome.done && !QTest::qWaitFor([&] { return outcome.done; }, 30000))
        throw std::runtime_error("task did not finish");
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

}  // namespace test_support
