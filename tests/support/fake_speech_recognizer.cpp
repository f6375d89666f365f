/*
 * Records in public counters and lists what the code under test asks of the recogniser, and keeps
 * each run's result handler in start order so deliver() can reach a run by its index.
 */
#include "support/fake_speech_recognizer.h"

#include <stdexcept>

QCoro::Task<bool> FakeSpeechRecognizer::initialize(ErrorHandler, StatusHandler onStatus) {
    ++initializeCalls;
    onStatus_ = std::move(onStatus);
    co_return available;
}

QCoro::Task<bool> FakeSpeechRecognizer::hasPermission() { co_return permitted; }

QCoro::Task<> FakeSpeechRecognizer::listen(SpeechListenOptions options, ResultHandler onResult) {
    // Throws before anything is recorded, so a failing listen adds no run.
    if (!listenError.isEmpty()) throw std::runtime_error(listenError.toStdString());
    listens << options;
    handlers_ << std::move(onResult);
    co_return;
}

QCoro::Task<> FakeSpeechRecognizer::stop() {
    ++stopCalls;
    co_return;
}

void FakeSpeechRecognizer::deliver(const QString& words, bool final, int run) {
    // With run -1 and two runs started, index is 1, the newer run; an index out of range is
    // ignored.
    const int index = run < 0 ? int(handlers_.size()) - 1 : run;
    if (index >= 0 && index < handlers_.size()) handlers_[index](SpeechResult{words, final});
}

void FakeSpeechRecognizer::status(const QString& value) {
    if (onStatus_) onStatus_(value);
}
