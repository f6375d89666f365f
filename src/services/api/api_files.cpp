// The file store and picture uploads. File bodies travel inside the JSON as Base64.
#include "models/answer_shapes.h"
#include "models/file_records.h"
#include "services/api/api_service.h"
#include "services/api/api_support.h"
#include "services/log_service.h"

// Without a progress callback the upload goes through call(). With one, it goes through send()
// directly, so a status outside 2xx fails as a transport-style network error instead of carrying
// the answer's message.
QCoro::Task<Json> ApiService::uploadFile(QString filePath, QString description, UploadProgress onProgress) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/file/upload"), Json::object());
    Json fields{{"original_name", uploadName(filePath)}, {"description", description}};
    // The encoded bytes go into encodedBody, which send() prefers over body, so the empty object
    // set above is never sent.
    request.encodedBody = co_await encodeFileBody(filePath, QStringLiteral("file_data"), std::move(fields));
    // A refusal in a 200 answer is a failure: the file was not stored.
    const ThrowRule rule{.fixed = QStringLiteral("上传文件失败"),
                         .onStatus = MessageFrom::kMessage,
                         .test = SuccessTest::kNotFalse,
                         .onRefusal = MessageFrom::kMessage};
    if (!onProgress) co_return answerObject(co_await call(std::move(request), rule));

    // send() reports progress as (min(sent, total), total), where total is the payload's full
    // size, and it skips Qt's closing (0, 0) report.
    request.onUploadProgress = std::move(onProgress);
    co_return co_await asThrowing([](ApiService* self, ApiRequest request, ThrowRule rule) -> QCoro::Task<Json> {
        const ApiReply reply = co_await self->send(std::move(request));
        // The transfer with progress takes a status outside 2xx as a failed request.
        if (reply.status < 200 || reply.status > 299)
            throw ApiError::network(QStringLiteral("HTTP 状态 ") + QString::number(reply.status), false);
        co_return answer::requireObject(self->judge(reply, rule), "the answer");
    }(this, std::move(request), rule));
}

QCoro::Task<Json> ApiService::getFiles() {
    co_return co_await asThrowing([](ApiService* self) -> QCoro::Task<Json> {
        const ApiReply reply = co_await self->send(ApiRequest::get(QStringLiteral("/api/files")));
        // The file manager takes a text holding "401" as an expired sign-in.
        if (reply.status == 401) throw ApiError(QStringLiteral("401:未授权，请重新登录"), 401);
        co_return answer::objectList(
            self->judge(reply, {.fixed = QStringLiteral("获取文件列表失败"), .onStatus = MessageFrom::kFixed}));
    }(this));
}

QCoro::Task<Json> ApiService::getFileStats() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/file/stats"));
    const ThrowRule rule{.fixed = QStringLiteral("获取统计失败"), .onStatus = MessageFrom::kFixed};
    const Json answer = co_await call(std::move(request), rule);
    // The answer has passed judge. objectOrEmpty reads the "stats" entry, and readAnswer turns a
    // wrong shape into a network error.
    co_return readAnswer([&] { return answer::objectOrEmpty(answer, "stats"); });
}

QCoro::Task<> ApiService::deleteFile(qint64 fileId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/file/delete"), {{"id", fileId}});
    // jsonAnswer is false, so a body that is not JSON becomes null and passes the not-false test.
    // For a non-200 answer the text comes from the answer's "message".
    const ThrowRule rule = writeRuleWithMessage(QStringLiteral("删除文件失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<Json> ApiService::uploadImage(QString filePath) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/image/upload"), Json::object());
    Json fields{{"original_name", uploadName(filePath)}, {"description", ""}, {"tags", Json::array()}};
    request.encodedBody = co_await encodeFileBody(filePath, QStringLiteral("image"), std::move(fields));
    const ThrowRule rule{.fixed = QStringLiteral("上传图片失败"),
                         .onStatus = MessageFrom::kError,
                         .test = SuccessTest::kNotFalse,
                         .onRefusal = MessageFrom::kMessage};
    const Json answer = co_await call(std::move(request), rule);
    // withoutSecrets replaces the current token and its percent-encoded form with "***" before the
    // answer is logged.
    print(QStringLiteral("📥 [uploadImage] 后端返回的完整响应: ") + withoutSecrets(json::dump(answer)));
    co_return readAnswer([&] { return uploadedImage(answer); });
}
