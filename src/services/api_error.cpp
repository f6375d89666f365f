/*
 * Turns caught exceptions into text: an ApiError gives its own display text, and other
 * std::exceptions get "Exception: " before what(). A kept exception_ptr is rethrown locally so it
 * reaches the same cases.
 */
#include "services/api_error.h"

QString errorDisplayText(const std::exception& e) {
    if (auto* api = dynamic_cast<const ApiError*>(&e)) return api->displayText();
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

QString errorDisplayText(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the stored exception's type is reached; the catch clauses then choose
        // the text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorDisplayText(e);
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
}

QString errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
