// The desktop's colour-scheme preference over a fake portal on the test's own session bus.
#include "app/app_shell.h"
#include "platform/color_scheme_portal.h"
#include "support/fake_settings_portal.h"
#include "support/run_task.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kScheme = QStringLiteral("color-scheme");
}  // namespace

class TestColorSchemePortal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutAPortalTheSchemeIsLight() {
        ColorSchemePortal portal;
        QVERIFY(runTask(portal.start()).ok());
        QVERIFY(!portal.prefersDark());
    }

    void theStoredPreferenceIsRead_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefer dark") << QVariant(1u) << true;
        QTest::newRow("no preference") << QVariant(0u) << false;
        QTest::newRow("prefer light") << QVariant(2u) << false;
        QTest::newRow("a value of another type") << QVariant(QStringLiteral("dark")) << false;
    }
    void theStoredPreferenceIsRead() {
        QFETCH(QVariant, value);
        QFETCH(bool, dark);
        FakeSettingsPortal fake;
        QVERIFY(fake.start());
        fake.setValue(kAppearance, kScheme, value);
        ColorSchemePortal portal;
        QVERIFY(runTask(portal.start()).ok());
        QCOMPARE(fake.reads(), 1);
        QCOMPARE(portal.prefersDark(), dark);
    }

    void changesAreFollowedAndOtherSettingsIgnored() {
        FakeSettingsPortal fake;
        QVERIFY(fake.start());
        ColorSchemePortal portal;
        QSignalSpy spy(&portal, &ColorSchemePortal::prefersDarkChanged);
        QVERIFY(runTask(portal.start()).ok());
        fake.change(kAppearance, QStringLiteral("accent-color"), QVariant(1u));
        fake.change(QStringLiteral("org.gnome.desktop.interface"), kScheme, QVariant(1u));
        fake.change(kAppearance, kScheme, QVariant(1u));
        QTRY_VERIFY(portal.prefersDark());
        QCOMPARE(spy.size(), 1);
        fake.change(kAppearance, kScheme, QVariant(0u));
        QTRY_VERIFY(!portal.prefersDark());
        QCOMPARE(spy.size(), 2);
    }

    void theApplicationPaletteFollows() {
        FakeSettingsPortal fake;
        QVERIFY(fake.start());
        ColorSchemePortal portal;
        QApplication::setPalette(shellPalette(false));
        ShellBrightness brightness(portal);
        QVERIFY(runTask(portal.start()).ok());
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 128);
        fake.change(kAppearance, kScheme, QVariant(1u));
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window), shellPalette(true).color(QPalette::Window));
        QVERIFY(brightness.isDark());
        fake.change(kAppearance, kScheme, QVariant(2u));
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window), shellPalette(false).color(QPalette::Window));
    }
};

QTEST_MAIN(TestColorSchemePortal)
#include "tst_dbus_color_scheme_portal.moc"
