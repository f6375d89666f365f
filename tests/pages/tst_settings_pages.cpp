// The settings page and the theme selection over the demo world.
#include "app/main_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/theme_selection_page.h"
#include "services/api/api_service.h"
#include "support/recording_url_opener.h"
#include "support/ui/page_fixture.h"
#include "widgets/network_image.h"

#include <QToolButton>
#include <QtTest>

namespace {

using namespace std::chrono_literals;

// Drives the settings page, and the theme selection page it opens, over a signed-in PageFixture
// and the demo backend. The Settings fixture signs in and takes the shown user from the MainPage
// on top unless one is given. It then pushes a SettingsPage whose first callback counts theme
// callbacks; openThemes clicks the theme entry and expects a ThemeSelectionPage on top. The fake
// URL opener's answer decides whether external pages open, are refused or throw. The fixture clock
// is advanced by hand to reach the delayed close after a theme save.
constexpr const char* kUpdateProfilePath = "/ai/api/user/update-profile";

// The settings page of the demo user, pushed on the home page with a counting theme callback.
struct Settings : PageFixture {
    Settings() : PageFixture(demoToken()) {}
    // Stays null until open creates the page.
    SettingsPage* page = nullptr;
    // Counted by the first callback given to SettingsPage; the second callback does nothing.
    int themeCallbacks = 0;

    bool open(std::optional<User> user = std::nullopt) {
        if (!startSignedIn()) return false;
        // Without a given user, top() must be the MainPage after sign-in, or qobject_cast returns
        // null.
        User shown = user.value_or(qobject_cast<MainPage*>(top())->user());
        page = new SettingsPage(
            app.root().context(), shown, [this] { ++themeCallbacks; }, [] {});
        return push(page);
    }
    ThemeSelectionPage* openThemes() {
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("settingsTheme")), Qt::LeftButton);
        // Null when the click did not put a ThemeSelectionPage on top.
        return qobject_cast<ThemeSelectionPage*>(top());
    }
    void tapCard(ThemeSelectionPage* themes, const QString& key) {
        // Theme cards are named themeCard_ plus the theme key.
        QTest::mouseClick(themes->findChild<ThemeCard*>(QStringLiteral("themeCard_") + key), Qt::LeftButton);
    }
    // Joins the keys of all selected cards with commas, so two selected cards would show both
    // keys.
    QString selected(ThemeSelectionPage* themes) {
        QStringList keys;
        for (ThemeCard* card : themes->cards())
            if (card->isSelected()) keys << card->look().key;
        return keys.join(',');
    }
};

}  // namespace

class TestSettingsPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row opens one entry with a given opener answer. The URL is https on the backend's host
    // with the row's path, and only a refused or throwing opener leaves a snack bar.
    void theWebPagesOpenOutsideOrSayWhy_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("privacy opened") << "settingsPrivacy" << int(RecordingUrlOpener::Answer::kOpened)
                                        << "/ai/privacy-policy.html"
                                        << "";
        QTest::newRow("privacy refused") << "settingsPrivacy" << int(RecordingUrlOpener::Answer::kRefused)
                                         << "/ai/privacy-policy.html"
                                         << "无法打开隐私政策";
        QTest::newRow("terms refused") << "settingsTerms" << int(RecordingUrlOpener::Answer::kRefused)
                                       << "/ai/terms.html"
                                       << "无法打开用户协议";
        QTest::newRow("support fails") << "settingsSupport" << int(RecordingUrlOpener::Answer::kThrows)
                                       << "/ai/support.html"
                                       << "打开支持页面失败: Exception: no browser";
    }
    void theWebPagesOpenOutsideOrSayWhy() {
        QFETCH(QString, entry);
        QFETCH(int, answer);
        QFETCH(QString, path);
        QFETCH(QString, snackBar);
        Settings f;
        QVERIFY(f.open());
        // The int column is cast back to the opener's answer enum.
        f.app.urlOpener().answer = RecordingUrlOpener::Answer(answer);
        f.click(entry);
        QTRY_COMPARE(f.app.urlOpener().opened.size(), 1);
        const QUrl url = f.app.urlOpener().opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.authority(), f.app.backend().host());
        QCOMPARE(url.path(), path);
        // Lets any snack bar that follows the opener's answer appear before the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(f.snackBars(), snackBar.isEmpty() ? QStringList() : QStringList{snackBar});
        // The settings page stays on top, so no in-app page was opened.
        QCOMPARE(f.top(), f.page);
    }

    void aSavedThemeRefreshesBeforeTheCallback() {
        Settings f;
        QVERIFY(f.open());
        ThemeSelectionPage* themes = f.openThemes();
        QVERIFY(themes);
        // The saved theme is highlighted once the profile has arrived.
        QTRY_COMPARE(f.selected(themes), QStringLiteral("light"));
        f.tapCard(themes, QStringLiteral("ocean"));
        // The page is saving as soon as the card is tapped.
        QVERIFY(themes->isSaving());
        QTRY_COMPARE(f.snackBars(), QStringList{"✅ 已切换到 深海蓝"});
        QCOMPARE(f.requests(kUpdateProfilePath).value(0).json().value("theme", ""), std::string("ocean"));
        QCOMPARE(f.selected(themes), QStringLiteral("ocean"));
        QCOMPARE(f.top(), themes);
        // The theme page closes 500 ms after the save: at 499 ms it is still on top, and at 500 ms
        // it goes and the callback runs once.
        f.app.clock().advance(499ms);
        QCOMPARE(f.top(), themes);
        f.app.clock().advance(1ms);
        QTRY_COMPARE(f.themeCallbacks, 1);
        QCOMPARE(f.top(), f.page);
        // The header took the refreshed user before the callback ran.
        QCOMPARE(f.page->user().theme, QStringLiteral("ocean"));
    }

    void closingTheThemePageOtherwiseChangesNothing() {
        Settings f;
        QVERIFY(f.open());
        ThemeSelectionPage* themes = f.openThemes();
        // Counted once every request under way has been answered: those of the start may come
        // in after the theme page's own.
        QVERIFY(f.settle());
        const qsizetype profiles = f.requests(kProfilePath).size();
        QVERIFY(profiles > 0);
        QTest::mouseClick(themes->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QCOMPARE(f.top(), f.page);
        QCoreApplication::processEvents();
        QVERIFY(f.settle());
        QCOMPARE(f.themeCallbacks, 0);
        // Going back sends no further profile request and calls no callback.
        QCOMPARE(f.requests(kProfilePath).size(), profiles);
    }

    void aFailedSaveKeepsThePageAndItsHighlight() {
        Settings f;
        (*f.world->userNamed(DemoWorld::kUsername))["theme"] = "ocean";
        QVERIFY(f.open());
        ThemeSelectionPage* themes = f.openThemes();
        QCOMPARE(f.selected(themes), QStringLiteral("light"));
        QTRY_COMPARE(f.selected(themes), QStringLiteral("ocean"));
        f.app.backend().script("POST", kUpdateProfilePath, ScriptedAnswer::json(500, {{"error", "服务器繁忙"}}));
        f.tapCard(themes, QStringLiteral("candy"));
        QTRY_COMPARE(f.snackBars(), QStringList{"❌ 保存主题失败: Exception: 服务器繁忙"});
        QVERIFY(!themes->isSaving());
        // A failed save keeps the previous highlight, not the tapped card.
        QCOMPARE(f.selected(themes), QStringLiteral("ocean"));
        // Well past 500 ms the page is still there, so only a successful save arms the close.
        f.app.clock().advance(3s);
        QCOMPARE(f.top(), themes);
        QCOMPARE(f.themeCallbacks, 0);
    }

    void leavingDuringTheWaitClosesNoOtherPage() {
        Settings f;
        QVERIFY(f.open());
        ThemeSelectionPage* themes = f.openThemes();
        // Tapping the theme that is already saved still saves it and announces it.
        f.tapCard(themes, QStringLiteral("light"));
        QTRY_COMPARE(f.snackBars(), QStringList{"✅ 已切换到 浅色主题"});
        QTest::mouseClick(themes->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QCOMPARE(f.top(), f.page);
        // When the wait would have ended, the delayed close takes no other page off and no
        // callback runs; depth 2 is the home page plus the settings page.
        f.app.clock().advance(600ms);
        QCOMPARE(f.top(), f.page);
        QCOMPARE(f.app.navigator().depth(), 2);
        QCOMPARE(f.themeCallbacks, 0);
    }

    void aHandedOverUserReplacesTheShownOneOnlyWhenIdOrThemeDiffer_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("same id and theme") << "light"
                                           << "刷新后";
        QTest::newRow("another theme") << "grass"
                                       << "demo";
    }
    void aHandedOverUserReplacesTheShownOneOnlyWhenIdOrThemeDiffer() {
        QFETCH(QString, theme);
        QFETCH(QString, shownName);
        Settings f;
        QVERIFY(f.open());
        // Keeps the user as first shown, before the refresh.
        const User handed = f.page->user();
        // A refresh (after the profile page) shows a newer name.
        (*f.world->userNamed(DemoWorld::kUsername))["username"] = "刷新后";
        // Opening and then leaving the profile page makes the settings page refresh its user.
        f.click(QStringLiteral("settingsProfile"));
        QTest::mouseClick(f.top()->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_COMPARE(f.page->user().username, QStringLiteral("刷新后"));
        User again = handed;
        again.theme = theme;
        // setUser with the same id and theme keeps the refreshed user; a different theme replaces
        // it with the handed user, old name included.
        f.page->setUser(again);
        QCOMPARE(f.page->user().username, shownName);
        QCOMPARE(f.page->findChild<QLabel*>(QStringLiteral("settingsUserName"))->text(), shownName);
    }

    void anAvatarThatIsMissingOrFailsShowsThePerson_data() {
        QTest::addColumn<QString>("avatar");
        QTest::newRow("none") << "";
        QTest::newRow("fails to load") << "/uploads/missing.png";
    }
    void anAvatarThatIsMissingOrFailsShowsThePerson() {
        QFETCH(QString, avatar);
        Settings f;
        User user;
        user.id = 1;
        user.username = QStringLiteral("demo");
        // The empty row leaves avatarUrl unset; the other row points at a path that does not load.
        if (!avatar.isEmpty()) user.avatarUrl = avatar;
        QVERIFY(f.open(user));
        auto* image = f.page->findChild<NetworkImage*>(QStringLiteral("settingsAvatar"));
        // Waits for loading to end, whether it failed or there was nothing to load.
        QTRY_VERIFY(!image->isLoading());
        QVERIFY(!image->hasImage());
        QVERIFY(image->fallback()->isVisible());
    }

    void logoutReachesALoneLoginPageEvenOffline() {
        Settings f;
        QVERIFY(f.open());
        // The backend is stopped first, so logout has to finish without it.
        f.app.backend().stop();
        f.click(QStringLiteral("settingsLogout"));
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("loginPage"));
        QCOMPARE(f.app.navigator().depth(), 1);
        QVERIFY(!f.app.secureStore().values.contains(QStringLiteral("auth_token")));
        // The API service's token is cleared as well as the stored one.
        QVERIFY(!f.app.services().api().token().has_value());
    }
};

// Generates main and runs every slot of TestSettingsPages.
QTEST_MAIN(TestSettingsPages)
#include "tst_settings_pages.moc"
