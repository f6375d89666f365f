#pragma once
// Speech input in Chinese for the chat pages' text fields, over the process's one recogniser.
// Never throws to its callers: failures reach the error callback or the console.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class Clock;
class SpeechRecognizer;

class SpeechService : public QObject {
    Q_OBJECT
public:
    using ResultCallback = std::function<void(const QString& text)>;
    using DoneCallback = std::function<void()>;
    using ErrorCallback = std::function<void(const QString& message)>;

    explicit SpeechService(Clock& clock, QObject* parent = nullptr);
    SpeechService(Clock& clock, SpeechRecognizer& recognizer, QObject* parent = nullptr);

    QCoro::Task<bool> initialize();
    // Returns when listening has started or failed; results come later through the callbacks.
    QCoro::Task<> startListening(ResultCallback onResult, DoneCallback onDone, ErrorCallback onError);
    QCoro::Task<> stopListening();
    // Stops and resets; the owning page calls it when it closes.
    void dispose();

    bool isInitialized() const { return initialized_; }
    bool isListening() const { return listening_; }

private:
    void onResult(const QString& text, bool final, const ResultCallback& onResult, const DoneCallback& onDone);
    QCoro::Task<> finishAfterFinal(DoneCallback onDone);

    Clock& clock_;
    SpeechRecognizer& speech_;
    bool initialized_ = false;
    bool listening_ = false;
};
