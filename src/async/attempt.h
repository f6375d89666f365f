#pragma once
// A request awaited with its failure kept, for code that reacts to the failure with further
// awaits (a coroutine cannot await inside its catch). A vanished owner still unwinds (OwnerGone).

#include "async/owned_wait.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

template <typename T>
struct Attempt {
    // The value, when the request succeeded (for a request without one: an empty struct).
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr failure;
    bool ok() const { return !failure; }
};

template <typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task) {
    Attempt<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out.value.emplace();
        } else {
            out.value = co_await std::move(task);
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}
