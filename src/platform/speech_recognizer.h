#pragma once
// The platform's speech recogniser behind a small interface. The process has one; this desktop
// has no recognition service, so the default one never initialises.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct SpeechListenOptions {
    QString localeId = QStringLiteral("zh_CN");
    bool partialResults = true;
    bool onDevice = false;
    // The recogniser's listen mode by its index; one without modes picks short utterances.
    int listenMode = 3;
    bool hapticFeedback = false;
    bool autoPunctuation = false;
    int sampleRate = 0;  // the default rate
};

struct SpeechResult {
    QString recognizedWords;
    bool finalResult = false;
};

class SpeechRecognizer {
public:
    using ErrorHandler = std::function<void(const QString& message)>;
    using StatusHandler = std::function<void(const QString& status)>;
    using ResultHandler = std::function<void(const SpeechResult& result)>;

    virtual ~SpeechRecognizer() = default;

    // True when speech input is available. The handlers stay registered until the next call.
    virtual QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) = 0;
    virtual QStringList locales() const = 0;
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Returns once listening has started; throws when it cannot start.
    virtual QCoro::Task<> listen(SpeechListenOptions options, ResultHandler onResult) = 0;
    virtual QCoro::Task<> stop() = 0;
    // Stops without waiting.
    virtual void cancel() = 0;

    // The process's recogniser; tests install their own.
    static SpeechRecognizer& shared();
    static void setShared(std::shared_ptr<SpeechRecognizer> recognizer);
};

// What this desktop offers: no recognition service.
class UnavailableSpeechRecognizer : public SpeechRecognizer {
public:
    QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) override;
    QStringList locales() const override { return {}; }
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> listen(SpeechListenOptions options, ResultHandler onResult) override;
    QCoro::Task<> stop() override;
    void cancel() override {}
};
