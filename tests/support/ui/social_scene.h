#pragma once
// The demo user's social centre over the demo world, on a fake clock, with fake pickers.

#include "app/main_window.h"
#include "pages/social/friends_page.h"
#include "pages/social/guestbook_page.h"
#include "pages/social/social_center_page.h"
#include "services/download_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/bottom_sheet.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

inline constexpr const char* kFriendsListPath = "/ai/api/social/friends/list";
inline constexpr const char* kFriendRequestsPath = "/ai/api/social/friends/requests";
inline constexpr const char* kConversationsPath = "/ai/api/social/messages/conversations";
inline constexpr const char* kWallUnreadPath = "/ai/api/social/guestbook/unread-count";

class SocialScene {
public:
    SocialScene() : app(DemoWorld().issueToken(1)) {
        world = DemoWorld::install(app.backend(), app.clock());
        // Saved pictures never reach the real pictures folder.
        app.services().downloads().setPicturesFolder(pictures.path());
    }

    // Signs in, opens the social centre and waits until the friends are in and the wall is
    // shown and marked viewed.
    SocialCenterPage* open() {
        if (!app.backendStarted()) return nullptr;
        app.start();
        if (!QTest::qWaitFor([this] { return app.topPage() == QStringLiteral("mainPage"); }, 20000)) return nullptr;
        (void)app.root().openSocialCenter();
        if (!QTest::qWaitFor([this] { return app.topPage() == QStringLiteral("socialCenterPage"); })) return nullptr;
        centre = qobject_cast<SocialCenterPage*>(app.navigator().currentPage());
        friends = centre->friendsPage();
        wall = centre->wallPage();
        if (!QTest::qWaitFor([this] { return !friends->isLoading() && friends->theme(); })) return nullptr;
        if (!QTest::qWaitFor([this] { return !wall->isLoading() && wall->isViewed(); })) return nullptr;
        return centre;
    }

    // The same with the wall's tab shown.
    SocialCenterPage* openWall() {
        if (!open()) return nullptr;
        centre->selectTab(1);
        return QTest::qWaitFor([this] { return wall->isVisible() && wall->width() > 0; }) ? centre : nullptr;
    }

    int requests(const char* path) { return int(app.backend().requestsTo(QString::fromLatin1(path)).size()); }
    bool waitForRequests(const char* path, int atLeast) {
        return QTest::qWaitFor([&] { return requests(path) >= atLeast; });
    }
    SnackBarHost& snacks() { return app.root().window().snackBars(); }
    // The main window's snack bars and those of the dialogs and viewers that made their own.
    QList<SnackBarHost*> allSnacks() {
        QList<SnackBarHost*> hosts{&snacks()};
        for (QWidget* window : QApplication::topLevelWidgets())
            if (SnackBarHost* own = SnackBarHost::existingFor(window); own && own != &snacks()) hosts << own;
        return hosts;
    }
    // Shown in any window; in that of `in` alone when given.
    bool waitForSnack(const QString& text, QWidget* in = nullptr) {
        // Each message shows for 4 s of the fake clock: the one on screen makes way for the next.
        QStringList shown;
        const bool seen = QTest::qWaitFor([&] {
            shown.clear();
            const QList<SnackBarHost*> hosts =
                in ? QList<SnackBarHost*>{SnackBarHost::existingFor(in->window())} : allSnacks();
            for (SnackBarHost* host : hosts) {
                if (!host) continue;
                shown += host->shownMessages();
                if (host->shownMessages().contains(text)) return true;
                if (host->isShowing() && host->queuedCount() > 0) host->hideCurrent();
            }
            return false;
        });
        if (!seen) qWarning() << "shown:" << shown;
        return seen;
    }
    // The visible window of the type (and name), waiting for it.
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
    static bool shown(const QString& name) {
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == name) return true;
        return false;
    }
    // The open sheet whose content has the name.
    BottomSheet* waitForSheet(const QString& content) {
        BottomSheet* sheet = nullptr;
        (void)QTest::qWaitFor([&] {
            sheet = nullptr;
            for (BottomSheet* s : app.root().window().findChildren<BottomSheet*>())
                if (s->content() && s->content()->objectName() == content && s->isVisible() && !s->isFinished())
                    sheet = s;
            return sheet != nullptr;
        });
        return sheet;
    }
    QWidget* card(qint64 friendId) const {
        return friends->findChild<QWidget*>(QStringLiteral("friendCard_") + QString::number(friendId));
    }
    // The text of a card's child label, or "" when it has none.
    QString cardText(qint64 friendId, const QString& child) const {
        QWidget* c = card(friendId);
        auto* label = c ? c->findChild<QLabel*>(child) : nullptr;
        return label ? label->text() : QString();
    }
    Json& state(const char* key) { return world->state()[key]; }

    QTemporaryDir pictures;
    AppHarness app;
    std::shared_ptr<DemoWorld> world;
    SocialCenterPage* centre = nullptr;
    FriendsPage* friends = nullptr;
    GuestbookPage* wall = nullptr;
};
