/*
 * Receives links from a LinkSource, logs them and emits them again as linkReceived, holding the
 * start link until a receiver exists. initialize takes the initial link and connects to the
 * source's signals. connectNotify and deliverHeldLink hand the held link over one event-loop turn
 * later. parseLink maps a URL's host or path to a DeepLinkAction, and dispose, also run by the
 * destructor, stops all delivery.
 */
#include "services/deep_link_service.h"

#include "platform/link_intake.h"
#include "services/log_service.h"

#include <QMetaMethod>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

std::optional<DeepLinkAction> actionNamed(const QString& action) {
    // Names are compared exactly against these four; any other name gives none.
    if (action == QLatin1String("voice-record")) return DeepLinkAction::kVoiceRecord;
    if (action == QLatin1String("chat")) return DeepLinkAction::kChat;
    if (action == QLatin1String("plans")) return DeepLinkAction::kPlans;
    if (action == QLatin1String("reminders")) return DeepLinkAction::kReminders;
    return std::nullopt;
}

}  // namespace

DeepLinkService::DeepLinkService(LinkSource& source, QObject* parent) : QObject(parent), source_(&source) {}

DeepLinkService::~DeepLinkService() { dispose(); }

QCoro::Task<> DeepLinkService::initialize() {
    try {
        if (!source_) throw std::runtime_error("no link source");
        if (std::optional<QString> initial = source_->takeInitialLink()) {
            print(QStringLiteral("🔗 [DeepLink] 初始链接: ") + *initial);
            heldLink_ = std::move(initial);
            // connectNotify does not fire again for a receiver already connected, so delivery is
            // started here for it.
            if (isSignalConnected(QMetaMethod::fromSignal(&DeepLinkService::linkReceived))) deliverHeldLink();
        }
        linkConnection_ = connect(source_, &LinkSource::linkReceived, this, [this](const QString& link) {
            // Empty links and any that arrive after dispose are dropped.
            if (disposed_ || link.isEmpty()) return;
            print(QStringLiteral("🔗 [DeepLink] 接收到链接: ") + link);
            Q_EMIT linkReceived(link);
        });
        errorConnection_ = connect(source_, &LinkSource::errorOccurred, this,
                                   [](const QString& error) { print(QStringLiteral("❌ [DeepLink] 错误: ") + error); });
        print(QStringLiteral("✅ [DeepLink] 服务初始化成功"));
    } catch (const std::exception& e) {
        // Clearing the held link means a delivery already queued finds nothing, so no start link
        // goes out after a failed initialization.
        heldLink_.reset();
        print(QStringLiteral("❌ [DeepLink] 初始化失败: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

void DeepLinkService::connectNotify(const QMetaMethod& signal) {
    // The start link waits for the first receiver, which connects after initialize() returned.
    if (heldLink_ && signal == QMetaMethod::fromSignal(&DeepLinkService::linkReceived)) deliverHeldLink();
}

void DeepLinkService::deliverHeldLink() {
    // After the event loop turns: the receiver's connect has returned by then.
    QTimer::singleShot(0, this, [this] {
        if (disposed_ || !heldLink_) return;
        // exchange empties the holder before emitting, so a second queued delivery from another
        // connect finds nothing and the link goes out once.
        const QString link = *std::exchange(heldLink_, std::nullopt);
        Q_EMIT linkReceived(link);
    });
}

std::optional<DeepLinkAction> DeepLinkService::parseLink(const QString& link) {
    // StrictMode makes malformed input invalid instead of tolerating it.
    const QUrl uri(link, QUrl::StrictMode);
    if (!uri.isValid()) return std::nullopt;
    const QString scheme = uri.scheme();
    if (scheme != QLatin1String("lumeno") && scheme != QLatin1String("assistant")) {
        print(QStringLiteral("⚠️ [DeepLink] 不支持的 scheme: ") + scheme);
        return std::nullopt;
    }
    // Both the host form and the path form work: the host is used when present, otherwise the path
    // without its leading slash. Example: "assistant:/plans" has no host and the path "/plans",
    // which gives plans.
    QString action = uri.host();
    if (action.isEmpty()) {
        action = uri.path();
        if (action.startsWith(QLatin1Char('/'))) action.remove(0, 1);
    }
    print(QStringLiteral("🔗 [DeepLink] 解析动作: ") + action);
    const std::optional<DeepLinkAction> known = actionNamed(action);
    // Unknown actions are logged here, so callers only check for none.
    if (!known) print(QStringLiteral("⚠️ [DeepLink] 未知的动作: ") + action);
    return known;
}

void DeepLinkService::dispose() {
    // The flag is set first, so a queued delivery or a source signal already in flight is ignored;
    // disconnecting then stops further calls.
    disposed_ = true;
    heldLink_.reset();
    disconnect(linkConnection_);
    disconnect(errorConnection_);
}
