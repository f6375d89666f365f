// The settings file is written by our own INI writer and read by QSettings: what QSettings reads
// back is what was stored, and the bytes are those QSettings itself writes for the same values.
#include "platform/ini_text.h"
#include "platform/key_value_store.h"
#include "support/run_task.h"

#include <QDateTime>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray writtenByQSettings(const QString& path, const QMap<QString, QVariant>& values) {
    QFile::remove(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) settings.setValue(it.key(), it.value());
    }
    return fileBytes(path);
}

// The keys and values as "k=v" in key order: what the store holds, or what QSettings reads.
QString listed(const QStringList& keys, const std::function<QString(const QString&)>& value) {
    QStringList pairs;
    for (const QString& key : keys) pairs << key + '=' + value(key);
    pairs.sort();
    return pairs.join(u',');
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesWhatQSettingsWrites_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const auto row = [](const char* name, const QString& key, const QVariant& value) {
            QTest::newRow(name) << key << value;
        };
        row("plain", "reminder_mode", QStringLiteral("app"));
        row("empty", "k", QString());
        row("chinese and emoji", "k", QStringLiteral("📢 来自 小王 的提醒"));
        row("json with quotes, commas and backslashes", "cached",
            QStringLiteral("[{\"id\":1,\"content\":\"a \\\"b\\\"\\\\c\",\"x\":[1,2]}]"));
        row("separators quote the value", "k", QStringLiteral("a;b=c"));
        row("outer blanks quote the value", "k", QStringLiteral(" padded "));
        row("control characters and hex digits after them", "k",
            QStringLiteral("a\x01" "bcg\tz\r\n\a\b\f\v\x7f"));
        row("a nul", "k",
            QString::fromLatin1("a\0"
                                "1b",
                                4));
        row("a leading at sign", "k", QStringLiteral("@Variant(x)"));
        row("a lone surrogate", "k", QString(QChar(0xD800)) + QStringLiteral("x"));
        row("a lone surrogate at the end", "k", QStringLiteral("x") + QChar(0xDC00));
        row("a long text, a surrogate pair across its blocks", "k",
            QString(4095, u'a') + QStringLiteral("😀\"提醒\", \x01f\\") + QString(5000, u'b') + QStringLiteral("\n"));
        row("a long text, a broken surrogate far in", "k",
            QString(5000, u'a') + QChar(0xD800) + QStringLiteral("提醒"));
        row("a key that needs escaping", "名 字 %", QStringLiteral("v"));
        row("a key in a group", "backend/host", QStringLiteral("example.org"));
        row("the group named general", "general/x", QStringLiteral("y"));
        row("a string list", "k", QStringList{"@a", "b, c", " d"});
        row("an empty list", "k", QStringList{});
        row("a list of one", "k", QStringList{"only"});
        row("bytes", "k",
            QByteArray("\x01\xff"
                       "a)",
                       4));
        row("a number", "k", 42);
        row("a flag", "k", true);
        row("no value", "k", QVariant());
        row("a rectangle", "k", QRect(1, 2, 3, 4));
        row("a date-time", "k", QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));
    }
    void writesWhatQSettingsWrites() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        const QMap<QString, QVariant> values{{key, value}, {QStringLiteral("other"), QStringLiteral("x")}};
        QCOMPARE(ini_text::encode(values), writtenByQSettings(path, values));
        SettingsKeyValueStore store(dir.filePath("store.ini"));
        store.setValue(key, value);
        store.setValue(QStringLiteral("other"), QStringLiteral("x"));
        QCOMPARE(fileBytes(store.fileName()), fileBytes(path));
    }

    // A file QSettings wrote, with groups, is read and rewritten with nothing lost.
    void keepsWhatItRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        const QMap<QString, QVariant> before{{"backend/host", QStringLiteral("h")},
                                              {"chat_background", QStringLiteral("#ffffff")},
                                               {"list", QStringList{"a", "b"}}};
        writtenByQSettings(path, before);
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

    // A prepared write changes neither the store nor its file until it is finished, and what
    // was written meanwhile, here or by another process, is kept.
    void aPreparedWriteWaitsUntilFinished_data() {
        QTest::addColumn<QString>("meanwhile");  // who else writes between preparing and finishing
        QTest::addColumn<bool>("finish");
        QTest::addColumn<QString>("expected");  // the store's values and the file's after
        QTest::addColumn<bool>("fileWritten");  // by the prepared write or the one meanwhile
        QTest::newRow("finished") << "" << true << "a=2,b=x" << true;
        QTest::newRow("dropped unfinished") << "" << false << "a=1,b=x" << false;
        QTest::newRow("nothing to change") << "unchanged" << true << "a=1,b=x" << false;
        QTest::newRow("the store written meanwhile") << "store" << true << "a=2,b=x,c=3" << true;
        QTest::newRow("another process wrote meanwhile") << "process" << true << "a=2,b=x,c=3" << true;
    }
    void aPreparedWriteWaitsUntilFinished() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, finish);
        QFETCH(QString, expected);
        QFETCH(bool, fileWritten);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        SettingsKeyValueStore store(path);
        store.write({{"a", QStringLiteral("1")}, {"b", QStringLiteral("x")}});
        const QByteArray before = fileBytes(path);
        const QList<KeyValueStore::Write> writes{
            {"a", meanwhile == "unchanged" ? QStringLiteral("1") : QStringLiteral("2")}};
        auto prepared = store.prepare(writes);
        QVERIFY(runTask(prepared->ready()).ok());
        QCOMPARE(store.getString("a"), QStringLiteral("1"));
        QCOMPARE(fileBytes(path), before);
        if (meanwhile == "store") store.setValue("c", QStringLiteral("3"));
        if (meanwhile == "process") QSettings(path, QSettings::IniFormat).setValue("c", QStringLiteral("3"));
        if (finish) prepared->finish();
        prepared.reset();
        QCOMPARE(fileBytes(path) != before, fileWritten);
        QCOMPARE(listed(store.contains("c") ? QStringList{"a", "b", "c"} : QStringList{"a", "b"},
                        [&](const QString& key) { return store.getString(key).value_or(QString()); }),
                 expected);
        QSettings reader(path, QSettings::IniFormat);
        QCOMPARE(listed(reader.allKeys(), [&](const QString& key) { return reader.value(key).toString(); }), expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Tovimo.ini"});
    }

    // What another process wrote since is merged, as QSettings merges it; and a later reader in
    // this process sees each rewrite, however fast and however alike in size.
    void seesOtherWritersAndIsSeen() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tovimo.ini");
        SettingsKeyValueStore store(path);
        store.setValue("a", QStringLiteral("1"));
        {
            QSettings other(path, QSettings::IniFormat);
            other.setValue("b", QStringLiteral("2"));
        }
        store.setValue("a", QStringLiteral("3"));
        for (int i = 0; i < 20; ++i) {
            store.setValue("a", QString::number(i % 10));
            SettingsKeyValueStore later(path);
            QCOMPARE(later.getString("a"), QString::number(i % 10));
            QCOMPARE(later.getString("b"), QStringLiteral("2"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
