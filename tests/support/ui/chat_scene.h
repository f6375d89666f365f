#pragma once
// The demo user's chat with 小明 over the demo world, on a fake clock, with fake pickers.

#include "app/main_window.h"
#include "pages/social/chat_message_row.h"
#include "pages/social/chat_page.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chat_action_sheet.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

inline constexpr const char* kConversationPath = "/ai/api/social/messages/conversation";
inline constexpr const char* kSendPath = "/ai/api/social/messages/send";
inline constexpr const char* kMarkReadPath = "/ai/api/social/messages/mark-read";
inline constexpr const char* kUploadPath = "/ai/api/file/upload";

class ChatScene {
public:
    ChatScene() : app(DemoWorld().issueToken(1)) { world = DemoWorld::install(app.backend(), app.clock()); }

    // Signs in, opens the chat and waits until its first load and the profile are in.
    ChatPage* open(qint64 friendId = DemoWorld::kReplyingFriendId, const QString& name = QStringLiteral("小明"),
                   int timeoutMs = 5000) {
        if (!app.backendStarted()) return nullptr;
        app.start();
        if (!QTest::qWaitFor([this] { return app.topPage() == QStringLiteral("mainPage"); }, 20000)) return nullptr;
        (void)app.root().openChat(friendId, name);
        if (!QTest::qWaitFor([this] { return app.topPage() == QStringLiteral("chatPage"); })) return nullptr;
        page = qobject_cast<ChatPage*>(app.navigator().currentPage());
        if (!QTest::qWaitFor([this] { return !page->isLoading() && page->currentUserId(); }, timeoutMs)) return nullptr;
        return page;
    }

    int requests(const char* path) { return int(app.backend().requestsTo(QString::fromLatin1(path)).size()); }
    // Waits until the backend has seen more requests to the path than given.
    bool waitForRequest(const char* path, int after) {
        return QTest::qWaitFor([&] { return requests(path) > after; });
    }
    // One poll: 5 s on the clock, then its answer applied.
    bool poll() {
        const int before = requests(kConversationPath);
        QSignalSpy loaded(page, &ChatPage::conversationLoaded);
        app.clock().advance(std::chrono::seconds(5));
        if (!waitForRequest(kConversationPath, before)) return false;
        return QTest::qWaitFor([&] { return !loaded.isEmpty(); });
    }
    SnackBarHost& snacks() { return app.root().window().snackBars(); }
    bool waitForSnack(const QString& text) {
        const bool seen = QTest::qWaitFor([&] { return snacks().shownMessages().contains(text); });
        if (!seen) qWarning() << "shown:" << snacks().shownMessages();
        return seen;
    }
    // Whether the message shows now in the tone given.
    bool showsInTone(const QString& text, SnackBarHost::Tone tone) {
        return waitForSnack(text) && snacks().currentMessage() == text && snacks().currentTone() == tone;
    }
    Json& messages() { return world->state()["messages"]; }
    QStringList rowTexts() const {
        QStringList out;
        for (ChatMessageRow* row : page->rows()) out << json::text(row->message().value("content", Json()));
        return out;
    }
    // A window of the type shown now, without waiting.
    template <typename T>
    static T* shownNow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        return nullptr;
    }
    // Whether a window of the type is still shown once pending events ran.
    template <typename T>
    static bool anyShown() {
        QCoreApplication::processEvents();
        return shownNow<T>() != nullptr;
    }
    template <typename T>
    T* waitForTopLevel(const QString& name = {}) {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (name.isEmpty() || t->objectName() == name))
                    found = t;
            return found != nullptr;
        });
        return found;
    }
    BottomSheet* waitForSheet() {
        BottomSheet* sheet = nullptr;
        // The chat's own sheet: the demo world's due reminders may bring sheets of their own.
        (void)QTest::qWaitFor([&] {
            sheet = nullptr;
            for (BottomSheet* s : page->window()->findChildren<BottomSheet*>())
                if (s->content() && s->content()->objectName() == QLatin1String("chatActionSheet") && s->isVisible() &&
                    !s->isFinished())
                    sheet = s;
            return sheet != nullptr;
        });
        return sheet;
    }
    // The keys of the sheet's entries, in order.
    static QStringList keys(BottomSheet* sheet) {
        QStringList out;
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QLatin1String("sheetEntry_"))) out << b->objectName().mid(11);
        return out;
    }
    void choose(BottomSheet* sheet, const QString& key) {
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sheetEntry_") + key), Qt::LeftButton);
    }

    AppHarness app;
    std::shared_ptr<DemoWorld> world;
    ChatPage* page = nullptr;
};
