/*
 * Connects a chat input bar's microphone button to a speech service and runs one dictation session
 * at a time. Each start bumps a session number that its result, done and error callbacks capture.
 * Callbacks from an older run then find a newer number and do nothing. The service is either
 * created and owned here, or lent by the caller. When lent, teardown only abandons this
 * controller's own run instead of disposing the service.
 */
#include "widgets/dictation_controller.h"

#include "async/async.h"
#include "services/log_service.h"
#include "services/speech_service.h"
#include "widgets/chat_input_bar.h"
#include "widgets/snack_bar_host.h"

#include <QPointer>

DictationController::DictationController(Clock& clock, SnackBarHost& snackBars, Logs logs, QObject* parent)
    : QObject(parent), speech_(new SpeechService(clock, this)), snackBars_(snackBars), logs_(std::move(logs)) {}

// The lent service is not owned. The destructor therefore abandons this controller's run instead
// of disposing the service.
DictationController::DictationController(SpeechService& shared, SnackBarHost& snackBars, Logs logs, LentLook look,
                                         QObject* parent)
    : QObject(parent), speech_(&shared), snackBars_(snackBars), logs_(std::move(logs)), look_(std::move(look)),
      ownsSpeech_(false) {}

SpeechService& DictationController::speech() const { return *speech_; }

void DictationController::setInputBar(ChatInputBar* bar) {
    bar_ = bar;
    // The bar is set to the current state right away, so a bar attached mid-dictation shows it.
    bar_->setListening(listening_);
    // The toggle coroutine runs detached, so a click never blocks the event loop.
    connect(bar_, &ChatInputBar::microphoneClicked, this, [this] { fireAndForget(toggle()); });
}

// Stops a running dictation; a lent service keeps the runs of others.
DictationController::~DictationController() {
    if (ownsSpeech_ && speech_)
        speech_->dispose();
    else
        abandon();
}

void DictationController::abandon() {
    if (!listening_ || !speech_) return;
    // listening_ is set directly, without setListening(), so no signal is emitted and no bar is
    // touched during teardown.
    listening_ = false;
    ++session_;  // late words of the abandoned run are ignored
    if (!look_.stopped.isEmpty()) print(look_.stopped);
    fireAndForget(speech_->stopListening());
}

QCoro::Task<> DictationController::initialize() {
    QPointer self(this);
    const bool ready = co_await speech_->initialize();
    // The controller may have been destroyed while initialization was awaited.
    if (!self) co_return;
    print(ready ? QStringLiteral("✅ 语音识别初始化成功") : QStringLiteral("❌ 语音识别初始化失败"));
}

void DictationController::setListening(bool listening) {
    // The bar is refreshed even when the state is unchanged. listeningChanged fires only on a real
    // change.
    if (bar_) bar_->setListening(listening);
    if (listening_ == listening) return;
    listening_ = listening;
    Q_EMIT listeningChanged(listening);
}

bool DictationController::isCurrent(int session) const {
    if (session == session_) return true;
    if (!logs_.stale.isEmpty()) print(logs_.stale + QString::number(session));
    return false;
}

QCoro::Task<> DictationController::toggle() {
    if (listening_)
        co_await stop();
    else
        co_await start();
}

QCoro::Task<> DictationController::start() {
    QPointer self(this);
    if (!speech_) co_return;
    // The service may still be running, for example for another controller sharing it, and it is
    // stopped before a new session begins.
    if (speech_->isListening()) {
        co_await speech_->stopListening();
        if (!self || !speech_) co_return;
    }
    // If session_ was 3, this run is 4. Callbacks that captured 3 are then rejected by isCurrent.
    const int session = ++session_;
    if (logs_.steps) print(QStringLiteral("🎤 [开始录音] 新会话 ID = ") + QString::number(session));
    if (!look_.started.isEmpty()) print(look_.started);
    setListening(true);
    text_.clear();
    // A callback of an older run finds a newer session number and does nothing.
    auto onResult = [self, session](const QString& words) {
        if (!self || !self->isCurrent(session)) return;
        self->text_ = words;
        // Each result replaces the whole field text, since words carries the full recognized text
        // so far.
        if (self->bar_) self->bar_->field()->setText(words);
        Q_EMIT self->recognized(words);
        if (self->logs_.steps) print(QStringLiteral("🎤 [语音识别] 识别文本: \"") + words + QLatin1Char('"'));
    };
    auto onDone = [self, session] {
        if (!self || !self->isCurrent(session)) return;
        self->setListening(false);
        if (self->logs_.steps)
            print(QStringLiteral("🎤 语音识别自动结束 (会话ID=") + QString::number(session) + QLatin1Char(')'));
    };
    auto onError = [self, session](const QString& message) {
        if (!self || !self->isCurrent(session)) return;
        self->setListening(false);
        // Errors reach the user as a snack bar using the lent look's duration and tone. Only
        // listening state is reset.
        self->snackBars_.showMessage(QStringLiteral("语音识别错误: ") + message, self->look_.errorDuration,
                                     self->look_.errorTone);
    };
    co_await speech_->startListening(onResult, onDone, onError);
}

QCoro::Task<> DictationController::stop() {
    QPointer self(this);
    if (!speech_) co_return;
    co_await speech_->stopListening();
    if (!self) co_return;
    // session_ is not bumped here, so late words of the stopped run still reach the field.
    setListening(false);
    if (logs_.steps) print(QStringLiteral("🎤 停止语音识别，保留文字在输入框"));
    if (!look_.stopped.isEmpty()) print(look_.stopped);
}

QCoro::Task<> DictationController::finish() {
    // This does nothing unless a dictation is running.
    if (!listening_ || !speech_) co_return;
    QPointer self(this);
    co_await speech_->stopListening();
    if (self) setListening(false);
}
