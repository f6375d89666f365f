// The desktop's colour-scheme preference over a fake portal in a process of its own, on the
// test's private session bus: this process shares no registry of D-Bus types with it, as with
// the real portal.
#include "app/app_shell.h"
#include "platform/color_scheme_portal.h"
#include "support/run_task.h"
#include "widgets/app_bar.h"
#include "widgets/contrast.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kScheme = QStringLiteral("color-scheme");

// The fake portal's process: it holds the portal's name until it is destroyed.
class PortalProcess {
public:
    PortalProcess() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TOVIMO_FAKE_SETTINGS_PORTAL), {});
        ready_ = process_.waitForStarted(10000) && readLine() == QLatin1String("ready");
    }
    ~PortalProcess() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    // The stored preference, as "u 1" or "s dark".
    bool store(const QString& value) { return command(QStringLiteral("set ") + value); }
    // A setting changed: SettingChanged on the bus.
    bool change(const QString& group, const QString& key, const QString& value) {
        return command(QStringLiteral("change %1 %2 %3").arg(group, key, value));
    }

private:
    bool command(const QString& line) {
        process_.write(line.toUtf8() + '\n');
        return readLine() == QLatin1String("ok");
    }
    QString readLine() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000)) return {};
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    bool ready_ = false;
};

QColor windowColor() { return QApplication::palette().color(QPalette::Window); }

// The window colours the application palette took, one for each change.
class PaletteLog : public QObject {
public:
    PaletteLog() { qApp->installEventFilter(this); }
    QList<QColor> colors;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) colors << windowColor();
        return false;
    }
};

bool strictlyBetween(int value, int a, int b) { return value > std::min(a, b) && value < std::max(a, b); }

}  // namespace

class TestColorSchemePortal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QApplication::setPalette(shellPalette(false)); }

    // First of all: an answer of the portal carrying a variant registers QDBusVariant in this
    // process as a side effect, and would hide a subscription that was refused without it.
    void changesAreFollowedAndOtherSettingsIgnored() {
        PortalProcess fake;
        QVERIFY(fake.ready());
        ColorSchemePortal portal;
        QSignalSpy spy(&portal, &ColorSchemePortal::prefersDarkChanged);
        QVERIFY(runTask(portal.start()).ok());
        QVERIFY(fake.change(kAppearance, QStringLiteral("accent-color"), QStringLiteral("u 1")));
        QVERIFY(fake.change(QStringLiteral("org.gnome.desktop.interface"), kScheme, QStringLiteral("u 1")));
        QVERIFY(fake.change(kAppearance, kScheme, QStringLiteral("u 1")));
        QTRY_VERIFY(portal.prefersDark());
        QCOMPARE(spy.size(), 1);
        QVERIFY(fake.change(kAppearance, kScheme, QStringLiteral("u 0")));
        QTRY_VERIFY(!portal.prefersDark());
        QCOMPARE(spy.size(), 2);
    }

    void withoutAPortalTheSchemeIsLight() {
        ColorSchemePortal portal;
        QVERIFY(runTask(portal.start()).ok());
        QVERIFY(!portal.prefersDark());
    }

    void theStoredPreferenceIsRead_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefer dark") << "u 1" << true;
        QTest::newRow("no preference") << "u 0" << false;
        QTest::newRow("prefer light") << "u 2" << false;
        QTest::newRow("a value of another type") << "s dark" << false;
    }
    void theStoredPreferenceIsRead() {
        QFETCH(QString, value);
        QFETCH(bool, dark);
        PortalProcess fake;
        QVERIFY(fake.ready());
        QVERIFY(fake.store(value));
        ColorSchemePortal portal;
        QVERIFY(runTask(portal.start()).ok());
        QCOMPARE(portal.prefersDark(), dark);
    }

    // The start path: a dark preference found after the first frame darkens the window, and a
    // change while it runs blends the palette over, not in one jump.
    void theWindowFollowsFromItsFirstFrame() {
        PortalProcess fake;
        QVERIFY(fake.ready());
        QVERIFY(fake.store(QStringLiteral("u 1")));
        const QColor light = shellPalette(false).color(QPalette::Window);
        const QColor dark = shellPalette(true).color(QPalette::Window);
        QWidget window;
        window.resize(420, 780);
        followDesktopBrightness(window);
        QCOMPARE(windowColor(), light);
        window.show();
        QTRY_COMPARE(windowColor(), dark);
        QCOMPARE(window.palette().color(QPalette::Window), dark);

        PaletteLog log;
        QVERIFY(fake.change(kAppearance, kScheme, QStringLiteral("u 2")));
        QTRY_COMPARE(windowColor(), light);
        const bool blended = std::any_of(log.colors.cbegin(), log.colors.cend(), [&](const QColor& c) {
            return strictlyBetween(c.lightness(), light.lightness(), dark.lightness());
        });
        QVERIFY2(blended, "the palette jumped");

        QVERIFY(fake.change(kAppearance, kScheme, QStringLiteral("u 1")));
        QTRY_COMPARE(windowColor(), dark);
    }

    // A page's bar follows the desktop's preference as it arrives, the back arrow "←" included:
    // it reads on the bar (3:1) in either scheme.
    void theBackArrowReadsInEitherScheme() {
        PortalProcess fake;
        QVERIFY(fake.ready());
        QVERIFY(fake.store(QStringLiteral("u 2")));
        QWidget window;
        window.resize(420, 780);
        Navigator navigator(&window);
        auto* bar = new AppBar(QStringLiteral("设置"), &navigator, &window);
        bar->resize(420, AppBar::kHeight);
        followDesktopBrightness(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The arrow's strongest ink against the bar's ground, from what the bar paints.
        const auto arrowContrast = [bar] {
            QPushButton* back = bar->backButton();
            const QImage picture = bar->grab().toImage();
            const QColor ground = picture.pixelColor(bar->width() / 2, 2);
            double best = 1;
            const QRect box(back->mapTo(bar, QPoint(0, 0)), back->size());
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    best = std::max(best, contrastRatio(picture.pixelColor(x, y), ground));
            return best;
        };
        const QColor dark = shellPalette(true).color(QPalette::Window);
        const QColor light = shellPalette(false).color(QPalette::Window);
        QVERIFY(fake.change(kAppearance, kScheme, QStringLiteral("u 1")));
        QTRY_COMPARE(windowColor(), dark);
        QTRY_VERIFY(isDarkGround(bar->grab().toImage().pixelColor(bar->width() / 2, 2)));
        QTRY_VERIFY2(arrowContrast() >= 3.0, qPrintable(QString::number(arrowContrast())));
        QVERIFY(fake.change(kAppearance, kScheme, QStringLiteral("u 2")));
        QTRY_COMPARE(windowColor(), light);
        QTRY_VERIFY(!isDarkGround(bar->grab().toImage().pixelColor(bar->width() / 2, 2)));
        QTRY_VERIFY2(arrowContrast() >= 3.0, qPrintable(QString::number(arrowContrast())));
    }
};

QTEST_MAIN(TestColorSchemePortal)
#include "tst_dbus_color_scheme_portal.moc"
