#pragma once
// Waits that end when what they belong to goes away. A coroutine suspended on a signal of an
// object that is destroyed, or whose owner is destroyed, would otherwise stay suspended for good
// and keep its frame (and all it holds) alive.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

// Thrown into a coroutine whose wait ended because its owner or the awaited object was destroyed.
// Deliberately not a std::exception: it unwinds past the handlers of real failures, so nothing of
// the abandoned work runs beyond its destructors. fireAndForget ends it silently; a catch (...)
// that swallows failures lets it through first (catch (const OwnerGone&) { throw; }).
struct OwnerGone {};

namespace detail {

template <typename... Args>
struct WaitState {
    std::coroutine_handle<> waiting;
    std::optional<std::tuple<std::decay_t<Args>...>> result;
    QList<QMetaObject::Connection> connections;

    void end() {
        for (const QMetaObject::Connection& connection : std::exchange(connections, {}))
            QObject::disconnect(connection);
        if (auto handle = std::exchange(waiting, {})) handle.resume();
    }
};

template <typename T, typename... Args>
class SignalWait {
public:
    using Signal = void (T::*)(Args...);

    SignalWait(T* sender, Signal signal, const QObject* owner)
        : sender_(sender), owner_(owner), hasOwner_(owner != nullptr), signal_(signal) {}
    // Moved only before it is awaited (the compiler may move the awaiter into the frame).
    SignalWait(SignalWait&&) noexcept = default;
    SignalWait& operator=(SignalWait&&) = delete;
    ~SignalWait() {
        if (!state_) return;
        for (const QMetaObject::Connection& connection : state_->connections) QObject::disconnect(connection);
    }

    bool await_ready() const noexcept { return gone(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        state_->waiting = waiting;
        state_->connections.reserve(owner_ ? 3 : 2);
        std::shared_ptr<WaitState<Args...>> state = state_;
        // Queued, as QCoro's own signal waits are: the waiting code runs after the emitter returns.
        state_->connections.append(QObject::connect(
            sender_.data(), signal_, sender_.data(),
            [state](auto&&... args) {
                if (!state->waiting) return;
                state->result.emplace(std::forward<decltype(args)>(args)...);
                state->end();
            },
            Qt::QueuedConnection));
        // Destruction is answered at once: after it there is no event loop to count on.
        auto endNow = [state] { state->end(); };
        state_->connections.append(QObject::connect(sender_.data(), &QObject::destroyed, endNow));
        if (owner_) state_->connections.append(QObject::connect(owner_.data(), &QObject::destroyed, endNow));
    }

    // Without arguments the wait yields nothing; with one, that value; with more, all of them.
    auto await_resume() {
        if (!state_->result) throw OwnerGone{};
        if constexpr (sizeof...(Args) == 0) {
            return;
        } else if constexpr (sizeof...(Args) == 1) {
            return std::get<0>(std::move(*state_->result));
        } else {
            return std::move(*state_->result);
        }
    }

private:
    bool gone() const { return !sender_ || (hasOwner_ && !owner_); }

    QPointer<T> sender_;
    QPointer<const QObject> owner_;
    bool hasOwner_;
    Signal signal_;
    std::shared_ptr<WaitState<Args...>> state_ = std::make_shared<WaitState<Args...>>();
};

}  // namespace detail

// co_await untilSignal(sender, &Sender::signal, owner): resumes with the signal's arguments once
// it is emitted, or throws OwnerGone as soon as sender or owner (if given) is destroyed.
template <typename T, typename S, typename... Args>
[[nodiscard]] auto untilSignal(T* sender, void (S::*signal)(Args...), const QObject* owner = nullptr) {
    static_assert(std::is_base_of_v<S, T>);
    return detail::SignalWait<S, Args...>(sender, signal, owner);
}
