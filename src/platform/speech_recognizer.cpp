/*
 * Holds the process's one recogniser in a function-local static that starts as the unavailable
 * one. setShared replaces it, and the unavailable one reports no service and no permission, and
 * refuses to listen.
 */
#include "platform/speech_recognizer.h"

#include <stdexcept>

namespace {
std::shared_ptr<SpeechRecognizer>& sharedRecognizer() {
    static std::shared_ptr<SpeechRecognizer> recognizer = std::make_shared<UnavailableSpeechRecognizer>();
    return recognizer;
}
}  // namespace

SpeechRecognizer& SpeechRecognizer::shared() { return *sharedRecognizer(); }

void SpeechRecognizer::setShared(std::shared_ptr<SpeechRecognizer> recognizer) {
    // A null pointer puts a fresh unavailable recogniser back, so shared() always has one to
    // return.
    sharedRecognizer() = recognizer ? std::move(recognizer) : std::make_shared<UnavailableSpeechRecognizer>();
}

QCoro::Task<bool> UnavailableSpeechRecognizer::initialize(ErrorHandler, StatusHandler) { co_return false; }

QCoro::Task<bool> UnavailableSpeechRecognizer::hasPermission() { co_return false; }

QCoro::Task<> UnavailableSpeechRecognizer::listen(SpeechListenOptions, ResultHandler) {
    throw std::runtime_error("speech recognition is not available on this desktop");
    co_return;
}

QCoro::Task<> UnavailableSpeechRecognizer::stop() { co_return; }
