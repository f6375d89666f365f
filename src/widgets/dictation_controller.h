#pragma once
// The chat kit's dictation, one for both chats: the microphone of an input bar starts and stops
// one run of the page's own speech service at a time; each run has a number, and the callbacks
// of an older run are ignored. Partial and final text go into the field; a failure is shown as
// "语音识别错误: " and the message. Closing the page stops a running dictation.

#include "widgets/snack_bar_host.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class ChatInputBar;
class Clock;
class SpeechService;

class DictationController : public QObject {
    Q_OBJECT
public:
    struct Logs {
        // The console lines of each step: start, words, end, stop.
        bool steps = false;
        // The line for a callback of an older run, followed by its number; empty: none.
        QString stale;
    };
    // What a borrower shows and logs: how a failure shows, and lines of its own when a run
    // starts and when it is stopped (empty: none).
    struct LentLook {
        std::chrono::milliseconds errorDuration = SnackBarHost::kDefaultDuration;
        SnackBarHost::Tone errorTone = SnackBarHost::Tone::kNormal;
        QString started;
        QString stopped;
    };

    // With a speech service of its own, stopped when the controller goes.
    DictationController(Clock& clock, SnackBarHost& snackBars, Logs logs, QObject* parent);
    // On a speech service lent by its owner: only a run of this controller is stopped when it goes.
    DictationController(SpeechService& shared, SnackBarHost& snackBars, Logs logs, LentLook look, QObject* parent);
    ~DictationController() override;

    // The bar whose microphone it answers and whose field it fills.
    void setInputBar(ChatInputBar* bar);
    // The page's speech service, also lent to what the page shows.
    SpeechService& speech() const;
    bool isListening() const { return listening_; }
    int session() const { return session_; }
    // The last text recognised in the current run.
    const QString& text() const { return text_; }
    void clearText() { text_.clear(); }

    QCoro::Task<> initialize();
    QCoro::Task<> toggle();
    QCoro::Task<> start();
    QCoro::Task<> stop();
    // Before a send: a running dictation ends, its text kept in the field.
    QCoro::Task<> finish();
    // A running dictation of this controller is stopped without waiting for the stop.
    void abandon();

Q_SIGNALS:
    void listeningChanged(bool listening);
    // Partial or final words of the current run.
    void recognized(const QString& words);

private:
    void setListening(bool listening);
    bool isCurrent(int session) const;

    // A lent service may go with its owner first.
    QPointer<SpeechService> speech_;
    ChatInputBar* bar_ = nullptr;
    SnackBarHost& snackBars_;
    Logs logs_;
    LentLook look_;
    bool ownsSpeech_ = true;
    bool listening_ = false;
    int session_ = 0;
    QString text_;
};
