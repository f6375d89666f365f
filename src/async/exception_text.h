#pragma once
// What a caught failure says. Kept apart from the coroutine helpers so that readers of
// backend answers need no QCoro.

#include <QException>
#include <QString>

#include <exception>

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
