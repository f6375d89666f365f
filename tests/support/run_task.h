#pragma once
// The one way tests drive a coroutine: start it, let the event loop run it, read how it ended.

#include "services/api_error.h"

#include <QCoroTask>
#include <QString>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// The value of a task that gives none.
struct Done {};

// How a task ended: its value, or what it threw (kept as thrown, and as the client's error when
// it was one).
template <typename T = Done>
struct Outcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr exception;
    QString what;                   // the text of what it threw; empty when it returned
    std::optional<ApiError> error;  // what it threw, when that was the client's error
    QString foreignError;           // anything else it threw, which the client never should

    bool ok() const { return finished && !exception; }
    // The client error's message, or the text of anything else it threw.
    QString message() const { return error ? error->message() : foreignError; }
    // The value; rethrows what the task threw as it was thrown, so a test can check its type.
    T get() const {
        if (!finished) throw std::runtime_error("task did not finish");
        if (exception) std::rethrow_exception(exception);
        return *value;
    }
};
using TaskOutcome = Outcome<Done>;

namespace detail {
template <typename T>
using OutcomeValue = std::conditional_t<std::is_void_v<T>, Done, T>;

// The outcome is shared, so a task that outlives a failed wait writes into something still alive.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<OutcomeValue<T>>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = Done{};
        } else {
            out->value = co_await std::move(task);
        }
    } catch (const ApiError& e) {
        out->error = e;
        out->what = e.message();
        out->exception = std::current_exception();
    } catch (const std::exception& e) {
        out->what = QString::fromUtf8(e.what());
        out->foreignError = QStringLiteral("foreign exception: ") + out->what;
        out->exception = std::current_exception();
    } catch (...) {
        out->what = QStringLiteral("unknown exception");
        out->foreignError = QStringLiteral("foreign exception: ") + out->what;
        out->exception = std::current_exception();
    }
    out->finished = true;
}
}  // namespace detail

// Starts the task without waiting; its outcome fills in as it runs.
template <typename T>
std::shared_ptr<Outcome<detail::OutcomeValue<T>>> launch(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<detail::OutcomeValue<T>>>();
    detail::capture<T>(std::move(task), out);
    return out;
}

// Runs the task until it ends or the timeout passes, processing events meanwhile.
template <typename T>
Outcome<detail::OutcomeValue<T>> runTask(QCoro::Task<T> task, int timeoutMs = 60000) {
    const auto out = launch(std::move(task));
    (void)QTest::qWaitFor([&] { return out->finished; }, timeoutMs);
    return *out;
}
