#pragma once
// Small pieces the endpoint families share on top of the request path: rules of throwing
// writes, steps that judge their answer themselves, and upload bodies made off the UI thread.

#include "models/json.h"
#include "services/api/api_request.h"
#include "services/api/declared_charset.h"
#include "services/api_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <exception>

// Runs a throwing step that judges its answer itself: the client errors it raises pass
// unchanged; a failure it did not raise (no answer, an unreadable answer) becomes
// "网络错误: " and its reason, as in ApiService::call.
template <typename T>
QCoro::Task<T> asThrowing(QCoro::Task<T> step) {
    try {
        co_return co_await std::move(step);
    } catch (const ApiError&) {
        throw;
    } catch (const ApiTransportError& e) {
        throw ApiError::network(e.text(), true);
    } catch (const std::exception& e) {
        throw ApiError::network(failureReason(e), false);
    }
}

// The answer as the object a method returns; any other shape is an unexpected answer.
inline Json answerObject(const Json& answer) {
    return readAnswer([&] { return requireObject(answer); });
}

// The JSON text {fileKey: the file's bytes in standard Base64, ...fields in their order}, read
// and encoded on a worker thread. A file that cannot be read fails with "网络错误: " and the
// reason.
QCoro::Task<QByteArray> encodeFileBody(QString path, QString fileKey, Json fields);
