/*
 * Drives the home page's assistant chat in a signed-in application whose local backend answers
 * from scripts. The constructor scripts the profile and two unread counts, `answer` scripts
 * replies to chat posts, and `open` starts the application and finds the chat page. After that,
 * tests type, press buttons and wait for an answer, then read the shown messages, the texts sent
 * and the snack bars. `page` stays null until `open` succeeds, and every helper that uses it needs
 * a page.
 */
#pragma once
// The assistant chat of a signed-in home page over the local backend, with scripted answers.

#include "app/main_page.h"
#include "app/main_window.h"
#include "pages/chat/assistant_input_bar.h"
#include "pages/chat/main_chat_page.h"
#include "pages/chat/message_list.h"
#include "support/ui/app_harness.h"
#include "widgets/snack_bar_host.h"

#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

// Chat posts are scripted and recorded under this path: `answer` scripts replies here and
// `sentTexts` reads the requests made to it.
inline constexpr const char* kChatPath = "/ai/api/ai/chat";

// Types as the keyboard would, one character at a time (QTest::keyClicks knows only ASCII).
inline void typeInto(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        // Each character goes out as a press and release that carry only the text, with
        // Qt::Key_unknown.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// A small picture as a server would send it.
inline QByteArray pngOf(const QSize& size, const QColor& color) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the solid-colour image as PNG into memory through the buffer.
    picture.save(&buffer, "PNG");
    return bytes;
}

inline Json chatProfile(qint64 id = 42, const QString& theme = QStringLiteral("ocean"), Json extra = Json::object()) {
    Json user = {{"id", id}, {"username", "小明"}, {"theme", theme}};
    // `extra` is merged last, so its keys replace the defaults: {"theme": "forest"} wins over the
    // `theme` argument.
    user.update(extra);
    return {{"user", user}};
}

class ChatFixture {
public:
    // The token lets the application restore a session; the answers are scripted before `open`
    // starts it.
    explicit ChatFixture(const Json& profile = chatProfile()) : app(QStringLiteral("saved-token")) {
        LocalBackend& b = app.backend();
        b.script("GET", kProfilePath, ScriptedAnswer::json(profile));
        b.script("GET", "/ai/api/social/guestbook/unread-count",
                 ScriptedAnswer::json({{"success", true}, {"unread_count", 0}}));
        b.script("GET", "/ai/api/social/messages/unread-count",
                 ScriptedAnswer::json({{"success", true}, {"count", 0}}));
    }

    // Restores the session and waits for the chat page of the home page.
    MainChatPage* open() {
        // Gives null when the backend is not up, the home page does not show within 20 s, or its
        // body is not a chat page.
        if (!app.backendStarted()) return nullptr;
        app.start();
        if (!QTest::qWaitFor([this] { return app.topPage() == QStringLiteral("mainPage"); }, 20000)) return nullptr;
        auto* home = qobject_cast<MainPage*>(app.navigator().currentPage());
        page = home ? qobject_cast<MainChatPage*>(home->currentBody()) : nullptr;
        return page;
    }

    void answer(const ScriptedAnswer& reply) { app.backend().script("POST", kChatPath, reply); }
    void answer(const Json& reply) { answer(ScriptedAnswer::json(reply)); }

    ChatInputField* field() const { return page->inputBar()->field(); }
    void type(const QString& text) {
        field()->setFocus();
        typeInto(field(), text);
    }
    QToolButton* button(const char* name) const { return page->findChild<QToolButton*>(QString::fromLatin1(name)); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    bool waitForAnswer() {
        // False when the page is still loading after 20 s.
        return QTest::qWaitFor([this] { return !page->isLoading(); }, 20000);
    }
    QStringList texts() const {
        QStringList out;
        // User messages get a "我: " prefix and assistant ones stay bare, so "hi" typed shows as
        // "我: hi".
        for (const ChatMessage& m : page->messages()) out << (m.isUser ? QStringLiteral("我: ") : QString()) + m.text;
        return out;
    }
    QStringList sentTexts() {
        QStringList out;
        for (const RecordedRequest& r : app.backend().requestsTo(QString::fromLatin1(kChatPath)))
            out << r.json().value("message", QString());
        return out;
    }
    SnackBarHost& snackBars() { return app.root().window().snackBars(); }
    // Every snack bar shown so far, letting queued ones have their turn.
    QStringList snacks() {
        // Each round moves the clock 4 s so the next queued bar shows. It stops after at most 10
        // rounds (40 s), even if the queue keeps filling.
        for (int i = 0; i < 10 && snackBars().queuedCount() > 0; ++i) app.clock().advance(4s);
        return snackBars().shownMessages();
    }

    AppHarness app;
    MainChatPage* page = nullptr;
};
