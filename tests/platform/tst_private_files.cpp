// The files that hold reminder texts are the owner's alone, whatever the umask says.
#include "platform/key_value_store.h"
#include "platform/schedule_store.h"
#include "platform/staged_file.h"
#include "services/log_service.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// Writes one entry through the store of that kind; returns the file and its folder.
std::pair<QString, QString> writeWith(const QString& kind, const QString& root) {
    if (kind == "settings") {
        const QString folder = root + "/config/Tovimo";
        SettingsKeyValueStore store(folder + "/Tovimo.ini");
        store.setValue(QStringLiteral("reminder_mode"), QStringLiteral("app"));
        return {folder + "/Tovimo.ini", folder};
    }
    if (kind == "schedule") {
        const QString folder = root + "/data/Tovimo";
        ScheduleStore store(folder + "/notification_schedule.json");
        store.upsert(ScheduledEntry{1, "交房租提醒", "九点", QDateTime::currentDateTimeUtc().addDays(1), "{}"});
        return {folder + "/notification_schedule.json", folder};
    }
    LogService log;
    log.initialize(root + "/Documents");
    log.warn(QStringLiteral("交房租提醒"));
    return {root + "/Documents/logs/app.log", root + "/Documents/logs"};
}

}  // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
    mode_t savedUmask_ = 0;

private Q_SLOTS:
    void init() { savedUmask_ = ::umask(0); }
    void cleanup() { ::umask(savedUmask_); }

    void filesAreOwnerOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("existedWorldReadable");
        for (const char* kind : {"settings", "schedule", "log"}) {
            QTest::newRow(kind) << QString(kind) << false;
            QTest::newRow(qPrintable(QString(kind) + " left 0644 by an older version")) << QString(kind) << true;
        }
    }
    void filesAreOwnerOnly() {
        QFETCH(QString, kind);
        QFETCH(bool, existedWorldReadable);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        if (existedWorldReadable) {
            const auto [file, folder] = writeWith(kind, root.path());
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
        }
        const auto [file, folder] = writeWith(kind, root.path());
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(folder), 0700);
    }

    // A staged version is whole in the file's place once put there, and until then (or when it
    // cannot be) the file is as it was and nothing else is left in its folder.
    void stagedFileReplacesWholeOrNotAtAll_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("commit");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QByteArray>("after");  // what the file holds then; empty: it is no file
        QTest::newRow("a new file") << "nothing" << true << true << true << QByteArray("new");
        QTest::newRow("over a file") << "a file" << true << true << true << QByteArray("new");
        QTest::newRow("never put in place") << "a file" << false << true << false << QByteArray("old");
        QTest::newRow("its folder is missing") << "no folder" << true << false << false << QByteArray();
        QTest::newRow("a folder in its place") << "a folder" << true << true << false << QByteArray();
    }
    void stagedFileReplacesWholeOrNotAtAll() {
        QFETCH(QString, before);
        QFETCH(bool, commit);
        QFETCH(bool, written);
        QFETCH(bool, committed);
        QFETCH(QByteArray, after);
        QTemporaryDir root;
        const QString folder = root.filePath("data");
        const QString path = folder + "/notification_schedule.json";
        if (before != "no folder") QVERIFY(QDir().mkpath(folder));
        if (before == "a folder") QVERIFY(QDir().mkpath(path));
        if (before == "a file") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        {
            private_files::StagedFile file(path);
            QCOMPARE(file.write("new"), written);
            QCOMPARE(file.errorString().isEmpty(), written);
            if (before == "a file") {
                QFile old(path);
                QVERIFY(old.open(QIODevice::ReadOnly));
                QCOMPARE(old.readAll(), QByteArray("old"));
            }
            if (commit) QCOMPARE(file.commit(), committed);
            QCOMPARE(file.errorString().isEmpty(), committed || (written && !commit));
        }
        if (after.isEmpty()) {
            QVERIFY(!QFileInfo(path).isFile());
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), after);
        }
        if (committed) QCOMPARE(modeOf(path), 0600);
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(left, before == "no folder" ? QStringList() : QStringList{"notification_schedule.json"});
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
