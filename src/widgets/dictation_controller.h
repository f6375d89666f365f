#pragma once
// The chat kit's dictation, one for both chats: the microphone of an input bar starts and stops
// one run of the page's own speech service at a time; each run has a number, and the callbacks
// of an older run are ignored. Partial and final text go into the field; a failure is shown as
// "语音识别错误: " and the message. Closing the page stops a running dictation.

#include <QCoroTask>
#include <QObject>
#include <QString>

class ChatInputBar;
class Clock;
class SnackBarHost;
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

    DictationController(Clock& clock, SnackBarHost& snackBars, Logs logs, QObject* parent);
    ~DictationController() override;

    // The bar whose microphone it answers and whose field it fills.
    void setInputBar(ChatInputBar* bar);
    // The page's speech service, also lent to what the page shows.
    SpeechService& speech() const { return *speech_; }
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

private:
    void setListening(bool listening);
    bool isCurrent(int session) const;

    SpeechService* speech_ = nullptr;
    ChatInputBar* bar_ = nullptr;
    SnackBarHost& snackBars_;
    Logs logs_;
    bool listening_ = false;
    int session_ = 0;
    QString text_;
};
