#pragma once
// A scripted recogniser: the test says whether it initialises and may listen, then delivers
// results and statuses to whichever run it chooses. Every run's result handler is kept, so a
// test can answer an old run after a newer one started.

#include "platform/speech_recognizer.h"

#include <QList>
#include <QStringList>

class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    bool available = true;
    bool permitted = true;
    QString listenError;  // non-empty: listen() throws with it

    int initializeCalls = 0;
    int stopCalls = 0;
    int cancelCalls = 0;
    QList<SpeechListenOptions> listens;

    QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) override;
    QStringList locales() const override { return {QStringLiteral("zh_CN"), QStringLiteral("en_US")}; }
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> listen(SpeechListenOptions options, ResultHandler onResult) override;
    QCoro::Task<> stop() override;
    void cancel() override { ++cancelCalls; }

    // Delivers a result to a run (the latest by default).
    void deliver(const QString& words, bool final, int run = -1);
    void status(const QString& value);
    int runCount() const { return int(handlers_.size()); }

private:
    StatusHandler onStatus_;
    QList<ResultHandler> handlers_;
};
