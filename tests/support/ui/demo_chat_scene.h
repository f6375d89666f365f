#pragma once
// The demo user's home page over the demo world, both on the test's clock (2024-05-01 08:00),
// with the lookups the dialog and sheet tests share.

#include "app/main_page.h"
#include "pages/chat/main_chat_page.h"
#include "pages/page_context.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "support/ui/shown_window.h"
#include "widgets/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QtTest>

#include <algorithm>

struct DemoChatScene {
    DemoChatScene() : app(DemoWorld().issueToken(1)) { world = DemoWorld::install(app.backend(), app.clock()); }

    bool open() {
        if (!app.backendStarted()) return false;
        app.start();
        if (!QTest::qWaitFor([this] { return app.topPage() == QStringLiteral("mainPage"); }, 20000)) return false;
        auto* home = qobject_cast<MainPage*>(app.navigator().currentPage());
        page = home ? qobject_cast<MainChatPage*>(home->currentBody()) : nullptr;
        return page != nullptr;
    }
    PageContext& context() { return app.root().context(); }
    // The shown widget of that type and name on the main window, or nullptr.
    template <typename T>
    T* visible(const QString& name) {
        for (T* found : app.root().window().findChildren<T*>(name))
            if (found->isVisible()) return found;
        return nullptr;
    }
    template <typename T>
    T* waitFor(const QString& name) {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = visible<T>(name)) != nullptr; }, 10000);
        return found;
    }
    void click(QWidget* in, const QString& name) {
        auto* button = in->findChild<QAbstractButton*>(name);
        QVERIFY2(button, qPrintable(name));
        // A check box takes clicks on its box and label only.
        const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(8, button->height() / 2) : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    // Every snack bar shown so far, letting queued ones have their turn: the main window's, then
    // those of the dialogs still open (each shows its own).
    QStringList snacks() {
        SnackBarHost& bars = app.root().window().snackBars();
        QList<SnackBarHost*> hosts{&bars};
        for (QWidget* window : QApplication::topLevelWidgets())
            if (SnackBarHost* own = SnackBarHost::existingFor(window); own && own != &bars) hosts << own;
        const auto queued = [&hosts] {
            return std::any_of(hosts.begin(), hosts.end(), [](SnackBarHost* h) { return h->queuedCount() > 0; });
        };
        for (int i = 0; i < 10 && queued(); ++i) app.clock().advance(std::chrono::seconds(4));
        QStringList shown;
        for (SnackBarHost* host : hosts) shown += host->shownMessages();
        return shown;
    }
    // The messages a dialog showed in its own window.
    static QStringList snacksIn(QWidget* dialog) { return snacksShownIn(dialog); }
    bool snackShows(const QString& text) {
        return QTest::qWaitFor([&] { return snacks().contains(text); }, 10000);
    }
    // Saves what the widget shows under the test output folder, when there is one, at the two
    // window sizes the pages are checked at.
    void savePictures(QWidget* shown, const QString& name) {
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        if (out.isEmpty() || !QDir().mkpath(out)) return;
        QWidget& window = app.root().window();
        const QSize before = window.size();
        for (const QSize size : {QSize(420, 780), QSize(1000, 700)}) {
            window.resize(size);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            shown->grab().save(QStringLiteral("%1/%2_%3x%4.png").arg(out, name).arg(size.width()).arg(size.height()));
        }
        window.resize(before);
    }
    QList<RecordedRequest> requests(const char* path) { return app.backend().requestsTo(QString::fromLatin1(path)); }

    AppHarness app;
    std::shared_ptr<DemoWorld> world;
    MainChatPage* page = nullptr;
};
