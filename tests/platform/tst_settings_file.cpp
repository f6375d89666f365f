// The settings file is QSettings' INI: what is stored is read back by QSettings, a later store
// and another running copy of the application, and two copies writing at once lose nothing.
#include "platform/key_value_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// As a child process: `--write FILE PREFIX COUNT` writes PREFIX0 .. PREFIX<COUNT-1>, one sync
// each, as another copy of the application would; `--remove FILE KEY` removes one key.
int runAsWriter(const QStringList& args) {
    SettingsKeyValueStore store(args.at(2));
    if (args.at(1) == u"--remove") {
        store.remove(args.at(3));
        return 0;
    }
    for (int i = 0; i < args.at(4).toInt(); ++i) store.setValue(args.at(3) + QString::number(i), i);
    return 0;
}

bool runWriter(const QStringList& args) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    return child.waitForFinished(30000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A file QSettings wrote, with groups, is read and rewritten with nothing lost.
    void keepsWhatItRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        {
            QSettings before(path, QSettings::IniFormat);
            before.setValue("backend/host", QStringLiteral("h"));
            before.setValue("chat_background", QStringLiteral("#ffffff"));
            before.setValue("list", QStringList{"a", "b"});
        }
        {
            SettingsKeyValueStore store(path);
            QCOMPARE(store.getString("backend/host"), QStringLiteral("h"));
            store.write({{"reminder_mode", QStringLiteral("app")}, {"chat_background", std::nullopt}});
        }
        QSettings reader(path, QSettings::IniFormat);
        QCOMPARE(reader.allKeys().size(), 3);
        QCOMPARE(reader.value("backend/host").toString(), QStringLiteral("h"));
        QCOMPARE(reader.value("list").toStringList(), (QStringList{"a", "b"}));
        QCOMPARE(reader.value("reminder_mode").toString(), QStringLiteral("app"));
        QVERIFY(!reader.contains("chat_background"));
    }

    // Texts the application keeps (JSON with quotes and backslashes, Chinese and emoji) come back
    // as they were, in a later store.
    void keepsTextsAsTheyWere() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        const QString json = QStringLiteral("[{\"id\":1,\"content\":\"a \\\"b\\\"\\\\c; d=e\",\"x\":[1,2]}]");
        const QString title = QStringLiteral("📢 来自 小王 的提醒");
        SettingsKeyValueStore(path).write({{"cached", json}, {"title", title}, {"blank", QString()}});
        const SettingsKeyValueStore later(path);
        QCOMPARE(later.getString("cached"), json);
        QCOMPARE(later.getString("title"), title);
        QCOMPARE(later.getString("blank"), QString());
    }

    // What another copy of the application wrote or removed since is kept when this one writes,
    // and read by it; a later store sees each rewrite of this one.
    void mergesWithAnotherCopy() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        SettingsKeyValueStore store(path);
        store.write({{"a", QStringLiteral("1")}, {"gone", QStringLiteral("x")}});
        QVERIFY(runWriter({"--write", path, "other", "2"}));
        QVERIFY(runWriter({"--remove", path, "gone"}));
        store.setValue("c", QStringLiteral("3"));
        QCOMPARE(store.getString("other1"), QStringLiteral("1"));
        QVERIFY(!store.contains("gone"));
        QSettings reader(path, QSettings::IniFormat);
        QCOMPARE(reader.allKeys(), (QStringList{"a", "c", "other0", "other1"}));
        for (int i = 0; i < 20; ++i) {
            store.setValue("a", QString::number(i % 10));
            const SettingsKeyValueStore later(path);
            QCOMPARE(later.getString("a"), QString::number(i % 10));
            QCOMPARE(later.getString("c"), QStringLiteral("3"));
        }
    }

    // Two copies writing at the same time: every write of each survives (QSettings' lock file).
    void twoCopiesWritingAtOnceLoseNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        constexpr int kEach = 40;
        QProcess first, second;
        first.start(QCoreApplication::applicationFilePath(), {"--write", path, "first", QString::number(kEach)});
        second.start(QCoreApplication::applicationFilePath(), {"--write", path, "second", QString::number(kEach)});
        SettingsKeyValueStore store(path);
        for (int i = 0; i < kEach; ++i) store.setValue("here" + QString::number(i), i);
        QVERIFY(first.waitForFinished(30000) && first.exitCode() == 0);
        QVERIFY(second.waitForFinished(30000) && second.exitCode() == 0);
        QSettings reader(path, QSettings::IniFormat);
        for (const char* prefix : {"first", "second", "here"})
            for (int i = 0; i < kEach; ++i)
                QVERIFY2(reader.value(prefix + QString::number(i)).toInt() == i,
                         qPrintable(prefix + QString::number(i)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Tovimo.ini"});
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && (args.at(1) == u"--write" || args.at(1) == u"--remove")) return runAsWriter(args);
    TestSettingsFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_file.moc"
