/*
 * Wraps the shared recogniser with two flags, initialized_ and listening_. The status callback set
 * in initialize keeps listening_ in step with the recogniser. startListening initializes on
 * demand, checks permission and then listens. Each final result clears listening_ and calls the
 * done callback 300 ms later.
 */
#include "services/speech_service.h"

#include "async/async.h"
#include "platform/clock.h"
#include "platform/speech_recognizer.h"
#include "services/api_error.h"
#include "services/log_service.h"

#include <QPointer>

#include <chrono>
#include <exception>

using namespace std::chrono_literals;

namespace {
QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

SpeechService::SpeechService(Clock& clock, QObject* parent)
    : SpeechService(clock, SpeechRecognizer::shared(), parent) {}

SpeechService::SpeechService(Clock& clock, SpeechRecognizer& recognizer, QObject* parent)
    : QObject(parent), clock_(clock), speech_(recognizer) {}

// When the recogniser reports unavailable or throws, initialized_ stays false, so the next call
// tries again. OwnerGone is rethrown. Any other exception is held and reported only after the self
// check.
QCoro::Task<bool> SpeechService::initialize() {
    if (initialized_) co_return true;
    QPointer self(this);
    std::exception_ptr failure;
    bool available = false;
    try {
        print(QStringLiteral("🔧 正在初始化语音识别服务..."));
        auto onError = [](const QString& message) { print(QStringLiteral("❌ 语音识别错误: ") + message); };
        // The status callback can fire after the service is destroyed, so it updates listening_
        // only while self is alive.
        auto onStatus = [self](const QString& status) {
            print(QStringLiteral("📊 语音识别状态变化: ") + status);
            if (!self) return;
            if (status == QLatin1String("listening")) self->listening_ = true;
            if (status == QLatin1String("notListening")) self->listening_ = false;
        };
        available = co_await speech_.initialize(onError, onStatus);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    if (failure) {
        print(QStringLiteral("❌ 初始化语音识别失败: ") + errorMessage(failure));
        co_return false;
    }
    initialized_ = available;
    if (initialized_) {
        print(QStringLiteral("✅ 语音识别服务初始化成功"));
        print(QStringLiteral("📱 可用的语言: ") + speech_.locales().join(QStringLiteral(", ")));
    } else {
        print(QStringLiteral("❌ 语音识别服务初始化失败，可能的原因："));
        print(QStringLiteral("   1. 麦克风或语音识别权限被拒绝"));
        print(QStringLiteral("   2. 设备不支持语音识别"));
        print(QStringLiteral("   3. 缺少权限说明"));
        print(QStringLiteral("   请在 设置 → Lumeno → 麦克风 和 设置 → Lumeno → 语音识别 中授予权限"));
    }
    co_return initialized_;
}

// The steps run in order: initialize if needed, skip if already listening, check permission,
// listen. A refused permission reaches onError. A permission check that throws skips listening and
// falls through to the shared failure message below.
QCoro::Task<> SpeechService::startListening(ResultCallback onResult, DoneCallback onDone, ErrorCallback onError) {
    QPointer self(this);
    print(QStringLiteral("🎤 [SpeechService] startListening 被调用, isInitialized: ") + yesNo(initialized_) +
          QStringLiteral(", isListening: ") + yesNo(listening_));
    if (!initialized_) {
        const bool available = co_await initialize();
        if (!self) co_return;
        if (!available) {
            onError(QStringLiteral("语音识别服务未初始化"));
            co_return;
        }
    }
    if (listening_) {
        print(QStringLiteral("⚠️ [SpeechService] 已经在监听中，跳过"));
        co_return;
    }
    bool permitted = false;
    std::exception_ptr failure;
    try {
        permitted = co_await speech_.hasPermission();
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure && !permitted) {
        onError(QStringLiteral("没有麦克风权限，请在设置中授权"));
        co_return;
    }
    if (!failure) {
        // listening_ is set before the listen await, so a second start during that await is
        // skipped.
        listening_ = true;
        try {
            auto handler = [self, onResult, onDone](const SpeechResult& result) {
                if (self) self->onResult(result.recognizedWords, result.finalResult, onResult, onDone);
            };
            co_await speech_.listen(SpeechListenOptions{}, handler);
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
    }
    if (failure) {
        listening_ = false;
        onError(QStringLiteral("开始语音识别失败: ") + errorMessage(failure));
    }
}

// Every result, partial or final, goes to onResult. Only a final result ends the session.
void SpeechService::onResult(const QString& text, bool final, const ResultCallback& onResult,
                             const DoneCallback& onDone) {
    print(QStringLiteral("🎤 [SpeechService] 识别到语音: ") + text + QStringLiteral(" (final: ") + yesNo(final) +
          QStringLiteral(")"));
    onResult(text);
    if (!final) return;
    listening_ = false;
    fireAndForget(finishAfterFinal(onDone));
}

QCoro::Task<> SpeechService::finishAfterFinal(DoneCallback onDone) {
    QPointer self(this);
    // The done callback is skipped if the service is destroyed during the 300 ms wait.
    co_await clock_.sleep(300ms, this);
    if (self) onDone();
}

// A failed stop is logged, and listening_ keeps its value.
QCoro::Task<> SpeechService::stopListening() {
    if (!listening_) co_return;
    QPointer self(this);
    try {
        co_await speech_.stop();
        if (!self) co_return;
        listening_ = false;
        print(QStringLiteral("🛑 停止语音识别"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 停止监听失败: ") + QString::fromUtf8(e.what()));
    }
}

// cancel is not awaited. Resetting initialized_ makes the next start initialize the recogniser
// again.
void SpeechService::dispose() {
    if (listening_) speech_.cancel();
    initialized_ = false;
    listening_ = false;
}
