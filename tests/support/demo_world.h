#pragma once
// The demo world: a small in-memory backend behind the local backend, for scripts/run and for
// tests that want answers that remember (sign in, then read the profile). It is a test fixture,
// not a second product: its starting data and its routes stand in demo_world.cpp, one table each.

#include "platform/clock.h"
#include "support/local_backend.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class DemoWorld {
public:
    static const QString kUsername;          // "demo"
    static const QString kPassword;          // "demo1234"
    static const QString kVerificationCode;  // what every sent verification code is

    // A world whose time is the clock's (seeded reminders fall due relative to its now).
    explicit DemoWorld(Clock& clock = Clock::system());

    // A new world answering the backend's unscripted requests and its WebSocket frames.
    // The backend keeps the world alive; the returned pointer lets a test look at or change it.
    // Its timed behaviour (a friend's replies, reminders falling due) runs on the given clock,
    // the real one by default.
    static std::shared_ptr<DemoWorld> install(LocalBackend& backend, Clock& clock = Clock::system());

    std::optional<ScriptedAnswer> handle(const RecordedRequest& request);
    QStringList handleFrame(int socketId, const QString& text);

    // The world's data (users with their settings, sent codes, ...), to read or change in a test.
    Json& state() { return state_; }
    // A user record by id or name; nullptr when there is none.
    Json* user(qint64 id);
    Json* userNamed(const QString& username);

    // A session token as login gives it. Tokens are signed with a fixed key, so a session
    // outlives a restart of the backend (scripts/run starts a new one with every run).
    QString issueToken(qint64 userId);
    // The user a token belongs to, or nullptr when it is not valid (forged, signed out, unknown user).
    Json* userForToken(const QString& token);
    void revokeToken(const QString& token);

    // The user a WebSocket authenticated as, or 0.
    qint64 socketUser(int socketId) const { return socketUsers_.value(socketId); }
    // Sends a frame to every WebSocket authenticated as the user.
    void pushToUser(qint64 userId, const Json& frame);

    // The world's local time, and as its records write it ("yyyy-MM-dd HH:mm:ss").
    QDateTime now() const;
    QString nowText() const;
    // Pushes a "reminder" frame to the user's sockets for each of their open reminders that has
    // fallen due since the last look; the installed world looks every second.
    void pushDueReminders();
    // 小明 answers each text sent to him a second later, and the backend tells the sender.
    static constexpr qint64 kReplyingFriendId = 2;
    void scheduleReply(qint64 userId, const QString& text);

private:
    Json state_;
    QSet<QString> revoked_;
    QHash<int, qint64> socketUsers_;
    QPointer<LocalBackend> backend_;
    Clock* clock_ = &Clock::system();
    // "id@remind_time" of the reminders pushed, or already due when the world began.
    QSet<QString> pushedDue_;
};
