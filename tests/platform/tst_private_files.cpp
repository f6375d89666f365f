// The files that hold reminder texts are the owner's alone, whatever the umask says.
#include "platform/key_value_store.h"
#include "platform/schedule_store.h"
#include "services/log_service.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Keeps the setuid, setgid and sticky bits as well as the permission bits (mask 07777), so a stray
// special bit also fails the comparison with 0600 or 0700. A failed stat gives -1, which never
// equals an expected mode.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// Writes one entry through the store of that kind; returns the file and its folder.
std::pair<QString, QString> writeWith(const QString& kind, const QString& root) {
    // Matches both "settings" and "settings removed". The second kind deletes the file after the
    // store has opened it, so the write must create it again with owner-only rights.
    if (kind.startsWith("settings")) {
        const QString folder = root + "/config/Tovimo";
        SettingsKeyValueStore store(folder + "/Tovimo.ini");
        // Removed by someone while the store was open: QSettings would make it anew.
        if (kind.endsWith("removed")) QFile::remove(folder + "/Tovimo.ini");
        store.setValue(QStringLiteral("reminder_mode"), QStringLiteral("app"));
        return {folder + "/Tovimo.ini", folder};
    }
    if (kind == "schedule") {
        const QString folder = root + "/data/Tovimo";
        ScheduleStore store(folder + "/notification_schedule.json");
        store.upsert(ScheduledEntry{1, "交房租提醒", "九点", QDateTime::currentDateTimeUtc().addDays(1), "{}"});
        return {folder + "/notification_schedule.json", folder};
    }
    // Any kind other than the settings kinds and "schedule" ends here, which in the data is "log".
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
    // With umask 0, a file or folder made without an explicit mode keeps everything it asks for,
    // such as 0666. A result of 0600 therefore shows that the store set the mode itself. cleanup
    // puts the saved umask back after each row.
    void init() { savedUmask_ = ::umask(0); }
    void cleanup() { ::umask(savedUmask_); }

    void filesAreOwnerOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("existedWorldReadable");
        QTest::newRow("settings removed while open") << QStringLiteral("settings removed") << false;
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
        // For the "left 0644" rows, a first write creates the file, which is then loosened to 0644
        // and its folder to 0705. The second write below must tighten both again, not just create
        // new files tightly.
        if (existedWorldReadable) {
            const auto [file, folder] = writeWith(kind, root.path());
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
        }
        // For those rows this second write goes to files that already exist; for the other rows it
        // is the first write.
        const auto [file, folder] = writeWith(kind, root.path());
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(folder), 0700);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
