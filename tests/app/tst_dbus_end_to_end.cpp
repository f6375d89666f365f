// The application as a user meets it: the process-wide services built as main() builds them,
// with the system keyring (a gnome-keyring on the test's private bus), the settings file and
// the demo world of the local backend. Sign in, restart, sign out, restart.
#include "app/app_services.h"
#include "app/app_shell.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/sorvela_app.h"
#include "pages/login_page.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "support/demo_world.h"
#include "support/local_backend.h"
#include "support/run_task.h"
#include "support/test_keyring.h"
#include "support/ui/app_harness.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kTokenKey = QStringLiteral("auth_token");

// What the keyring holds for the application, read by a store of its own.
std::optional<QString> tokenInKeyring() {
    KeychainSecureStore store;
    // The read yields an optional inside an optional: the outer one is empty when the read fails,
    // the inner one when no entry exists. value_or folds both cases into std::nullopt, so a failed
    // read and an absent token compare the same.
    const std::optional<std::optional<QString>> read = runTask(store.read(kTokenKey)).value;
    return read.value_or(std::nullopt);
}

// Counts LoginPage widgets anywhere in the application, not only inside the window, so a page that
// was detached but not yet deleted still counts.
int loginPagesAlive() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) count += qobject_cast<LoginPage*>(widget) ? 1 : 0;
    return count;
}

// Every file under the folder that holds the text.
QStringList filesContaining(const QString& folder, const QString& text) {
    QStringList found;
    // Walks subfolders and includes hidden files, so dot-files written under the data or config
    // folders are searched too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Files that cannot be opened are skipped silently. The match is on the raw bytes against
        // the UTF-8 form of the text.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) found << file.fileName();
    }
    return found;
}

}  // namespace

class TestDbusEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // An empty answer means the private keyring is running. Any other text is the reason it is
        // not, and it skips every slot of the test case.
        const QString unavailable = keyring_.start();
        if (!unavailable.isEmpty()) QSKIP(qPrintable(unavailable));
        QVERIFY(files_.isValid());
        applyApplicationShell(*qApp);

        // The settings file and the schedule under this test's folder, the backend from the settings.
        qunsetenv("TOVIMO_BACKEND_HOST");
        qunsetenv("TOVIMO_BACKEND_CA");
        qputenv("XDG_DATA_HOME", files_.filePath(QStringLiteral("data")).toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, files_.filePath(QStringLiteral("config")));
        world_ = DemoWorld::install(backend_);
        QVERIFY(backend_.start());
        // The settings are written before any start, so every startApplication reads this backend.
        QSettings settings(iniFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("backend/host"), backend_.host());
        settings.setValue(QStringLiteral("backend/ca_file"), backend_.caFile());
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    void cleanup() {
        // Only a failed slot stops the application here. The slots run in order and share state: a
        // passing slot leaves the application running and signedInToken_ set for the next one.
        if (QTest::currentTestFailed()) stopApplication();
    }

    void theDemoAccountSignsInFromTheLoginPage() {
        QVERIFY(!tokenInKeyring());
        startApplication();
        QTRY_COMPARE_WITH_TIMEOUT(topPage(), QStringLiteral("loginPage"), 20000);
        // With an empty keyring the start attempts no restore, so no profile request reaches the
        // backend.
        QVERIFY(backend_.requestsTo(kProfilePath).isEmpty());
        QVERIFY(waitForLoginForm(navigator(), 20000));
        saveScreenshot(QStringLiteral("e2e_login_page.png"));

        auto* username = find<QLineEdit>(QStringLiteral("username_field"));
        auto* password = find<QLineEdit>(QStringLiteral("password_field"));
        auto* loginButton = find<QPushButton>(QStringLiteral("loginButton"));
        QVERIFY(username && password && loginButton);
        QTest::keyClicks(username, DemoWorld::kUsername);
        QTest::keyClicks(password, DemoWorld::kPassword);
        QTest::mouseClick(loginButton, Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(topPage(), QStringLiteral("mainPage"), 20000);
        // Depth 1 means the main page replaced the login page instead of being pushed on top of
        // it.
        QCOMPARE(navigator().depth(), 1);
        verifyHomeOfDemo();
        QCOMPARE(backend_.requestsTo(kLoginPath).size(), 1);

        const std::optional<QString> token = services_->api().token();
        QVERIFY(token && !token->isEmpty());
        QVERIFY(world_->userForToken(*token));
        QTRY_VERIFY_WITH_TIMEOUT(socketSignedInAsDemo(), 20000);
        QVERIFY(authFrameCarried(*token));

        QCOMPARE(tokenInKeyring(), token);
        QVERIFY(QFile::exists(iniFile()));
        // The token must be in the keyring and in no plain file under the folder, whether settings
        // or data, so the expected list is empty.
        QCOMPARE(filesContaining(files_.path(), *token), QStringList());
        saveScreenshot(QStringLiteral("e2e_home_page.png"));
        signedInToken_ = *token;
    }

    void aRestartRestoresTheSessionFromTheKeyring() {
        QVERIFY(!signedInToken_.isEmpty());
        stopApplication();
        // Records are cleared after the stop, so the checks below see only the restart's traffic.
        backend_.clearRequests();
        backend_.clearFrames();

        startApplication();
        QTRY_COMPARE_WITH_TIMEOUT(topPage(), QStringLiteral("mainPage"), 20000);
        verifyHomeOfDemo();
        // The login page made ready while the keyring answered is gone with the restore.
        QCOMPARE(loginPagesAlive(), 0);
        QVERIFY(root_->isLoggedIn());
        QCOMPARE(services_->api().token(), std::optional<QString>(signedInToken_));
        QVERIFY(backend_.requestsTo(kLoginPath).isEmpty());
        const QList<RecordedRequest> profiles = backend_.requestsTo(kProfilePath);
        QVERIFY(!profiles.isEmpty());
        // The restored token goes out as a bearer header on the first profile request, for example
        // "Bearer " followed by the token.
        QCOMPARE(profiles.first().header("authorization"), (QStringLiteral("Bearer ") + signedInToken_).toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(socketSignedInAsDemo(), 20000);
        QVERIFY(authFrameCarried(signedInToken_));
    }

    void aLogoutEndsTheSessionForTheNextStart() {
        // This slot depends on the application left running by the previous one.
        QVERIFY(root_);
        backend_.clearRequests();
        // The sign-out goes through the API service directly, not through the window.
        const TaskOutcome logout = runTask(services_->api().logout());
        QVERIFY2(logout.ok(), qPrintable(logout.what));
        QCOMPARE(backend_.requestsTo(kLogoutPath).size(), 1);
        QCOMPARE(backend_.requestsTo(kLogoutPath).first().header("authorization"),
                 (QStringLiteral("Bearer ") + signedInToken_).toUtf8());
        QVERIFY(!services_->api().token());
        QCOMPARE(tokenInKeyring(), std::nullopt);
        // The world no longer maps the token to a user, so the backend invalidated it as well as
        // the client dropping it.
        QVERIFY(!world_->userForToken(signedInToken_));

        stopApplication();
        backend_.clearRequests();
        startApplication();
        QTRY_COMPARE_WITH_TIMEOUT(topPage(), QStringLiteral("loginPage"), 20000);
        QVERIFY(!root_->isLoggedIn());
        QVERIFY(backend_.requestsTo(kProfilePath).isEmpty());
        stopApplication();
    }

private:
    // This must be the file the application's QSettings reads in the user scope under the path set
    // in initTestCase, since initTestCase writes the backend there.
    QString iniFile() const { return files_.filePath(QStringLiteral("config/Tovimo/Tovimo.ini")); }

    // As main() does, without the log file and the process-wide handlers.
    void startApplication() {
        // Each start builds new services and a new root, so a restart reads the keyring and the
        // settings again.
        services_ = AppServices::createForProcess({QStringLiteral("tovimo")});
        root_ = std::make_unique<SorvelaApp>(*services_);
        root_->start();
        root_->window().show();
    }
    void stopApplication() {
        // The root is released before the services, because it is built on *services_.
        root_.reset();
        services_.reset();
        // Flushes pending deleteLater calls so widgets of the stopped run are gone before the next
        // start. loginPagesAlive relies on this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Navigator& navigator() const { return root_->navigator(); }
    QString topPage() const {
        // Returns an empty string while stopped, so QTRY polling is valid at any moment.
        QWidget* top = root_ ? navigator().currentPage() : nullptr;
        return top ? top->objectName() : QString();
    }
    template <typename T>
    T* find(const QString& name) const {
        return root_->window().findChild<T*>(name);
    }

    void verifyHomeOfDemo() {
        auto* home = qobject_cast<MainPage*>(navigator().currentPage());
        QVERIFY(home);
        QCOMPARE(home->user().username, DemoWorld::kUsername);
        // Id 1 is the user that socketSignedInAsDemo and authFrameCarried look for.
        QCOMPARE(home->user().id, std::optional<qint64>(1));
        QVERIFY(root_->isReadyForTaps());
        auto* name = find<QLabel>(QStringLiteral("drawerUserName"));
        QVERIFY(name);
        QCOMPARE(name->text(), DemoWorld::kUsername);
    }

    // The demo world accepted an "auth" frame of user 1 on an open socket.
    bool socketSignedInAsDemo() const {
        for (int id : backend_.openSocketIds())
            if (world_->socketUser(id) == 1) return true;
        return false;
    }
    bool authFrameCarried(const QString& token) const {
        for (const QString& text : backend_.receivedFrames()) {
            // Frames that do not parse as objects are skipped. user_id must equal the text "1",
            // and token must equal the whole token.
            const Json frame = json::tryParse(text.toUtf8());
            if (frame.is_object() && frame.value("type", "") == "auth" && frame.value("user_id", "") == "1" &&
                frame.value("token", "") == token.toStdString())
                return true;
        }
        return false;
    }

    void saveScreenshot(const QString& name) {
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        // Screenshots are taken only when TOVIMO_TEST_OUTPUT names a folder that exists or can be
        // created.
        if (out.isEmpty() || !QDir().mkpath(out)) return;
        // The login column fades in; the picture waits for it.
        (void)QTest::qWaitFor([this] { return !root_->window().findChild<QWidget*>(QStringLiteral("fadeInCover")); },
                              5000);
        root_->window().grab().save(out + QLatin1Char('/') + name);
    }

    // Members are destroyed in reverse order: root_ and services_ first, then the world, the
    // backend, the folder, and the keyring last, after everything that used it.
    TestKeyring keyring_;
    QTemporaryDir files_;
    LocalBackend backend_;
    std::shared_ptr<DemoWorld> world_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<SorvelaApp> root_;
    QString signedInToken_;
};

// QTEST_MAIN creates the QApplication that qApp refers to in initTestCase.
QTEST_MAIN(TestDbusEndToEnd)
#include "tst_dbus_end_to_end.moc"
