/*
 * Talks to the platform's shortcut channel. getInitialShortcut asks whether the voice-record
 * activity launched the application, and donateVoiceRecordShortcut registers that activity.
 * Instances made with kReceivesCalls also turn incoming onShortcut calls into shortcutReceived.
 * Only the exact activity string is recognised.
 */
#include "services/siri_shortcut_service.h"

#include "async/exception_text.h"
#include "platform/method_channel.h"
#include "services/log_service.h"

#include <QPointer>

const QString SiriShortcutService::kChannelName = QStringLiteral("com.drovask.sorvela/siri");
const QString SiriShortcutService::kVoiceRecordActivity = QStringLiteral("com.drovask.lumeno.voiceRecord");
const QString SiriShortcutService::kVoiceRecord = QStringLiteral("voice-record");

// When no channel is passed, a new channel named kChannelName is created. The handler holds a
// QPointer, so a call arriving after destruction is answered with null.
SiriShortcutService::SiriShortcutService(std::shared_ptr<MethodChannel> channel, Role role, QObject* parent)
    : QObject(parent), channel_(channel ? std::move(channel) : std::make_shared<MethodChannel>(kChannelName)) {
    if (role != kReceivesCalls) return;
    QPointer self(this);
    channel_->setMethodCallHandler([self](MethodCall call) -> QCoro::Task<Json> {
        if (!self) co_return Json();
        co_return co_await self->handleMethodCall(std::move(call));
    });
    installedHandler_ = true;
}

SiriShortcutService::~SiriShortcutService() {
    // The handler is cleared only if this instance installed it, which leaves the channel's
    // handler untouched for donate-only instances.
    if (installedHandler_) channel_->setMethodCallHandler({});
}

QCoro::Task<std::optional<QString>> SiriShortcutService::getInitialShortcut() {
    // Copying the shared pointer keeps the channel alive across the await, even if the service
    // goes away meanwhile.
    const std::shared_ptr<MethodChannel> channel = channel_;
    try {
        const QString method = QStringLiteral("getInitialActivity");
        const Json answer = co_await channel->invokeMethod(method);
        if (answer.is_string() && json::text(answer) == kVoiceRecordActivity) {
            print(QStringLiteral("🎤 [SiriShortcut] 从语音记录快捷指令启动"));
            co_return kVoiceRecord;
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [SiriShortcut] 获取初始快捷指令失败: ") + exceptionText(e));
    }
    // Reached for a non-string answer, a different activity, or a failed call.
    co_return std::nullopt;
}

QCoro::Task<> SiriShortcutService::donateVoiceRecordShortcut() {
    const std::shared_ptr<MethodChannel> channel = channel_;
    try {
        Json shortcut = Json::object();
        shortcut["activityType"] = kVoiceRecordActivity.toStdString();
        shortcut["title"] = "Lumeno语音记录";
        shortcut["suggestedInvocationPhrase"] = "用Lumeno记录";
        shortcut["description"] = "打开Lumeno并开始语音记录";
        const QString method = QStringLiteral("donateShortcut");
        co_await channel->invokeMethod(method, std::move(shortcut));
        print(QStringLiteral("✅ [SiriShortcut] 已捐赠语音记录快捷指令"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [SiriShortcut] 捐赠快捷指令失败: ") + exceptionText(e));
    }
}

// Any other method or argument is ignored, and every call is answered with null.
QCoro::Task<Json> SiriShortcutService::handleMethodCall(MethodCall call) {
    if (call.method == QLatin1String("onShortcut") && call.arguments.is_string() &&
        json::text(call.arguments) == kVoiceRecordActivity) {
        print(QStringLiteral("🎤 [SiriShortcut] 收到 Siri 快捷指令事件"));
        Q_EMIT shortcutReceived(kVoiceRecord);
    }
    co_return Json();
}
