// The link intake between two starts of the application: a later start hands its link to the
// listening one, which passes on only one line of at most 2 KB carrying a link of ours.

#include "platform/link_intake.h"

#include <QFile>
#include <QLockFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <barrier>
#include <memory>

class TestLinkIntake : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString socketName(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void secondStartHandsItsLinkToTheFirst() {
        const QString name = socketName("handover");
        LinkIntake first(name);
        QVERIFY(first.listen());
        QSignalSpy links(&first, &LinkIntake::linkReceived);
        QSignalSpy activations(&first, &LinkIntake::activationRequested);

        LinkIntake second(name);
        QVERIFY(second.handOver(QStringLiteral("lumeno://plans")));
        QTRY_COMPARE(links.count(), 1);
        QCOMPARE(links.at(0).at(0).toString(), QStringLiteral("lumeno://plans"));
        QCOMPARE(activations.count(), 1);
        // A live socket is never taken over by a later start.
        QVERIFY(!second.listen());

        // Without a link a later start only brings the window forward.
        QVERIFY(LinkIntake(name).handOver(std::nullopt));
        QTRY_COMPARE(activations.count(), 2);
        QCOMPARE(links.count(), 1);
    }

    void firstStartFindsNobodyAndReplacesAStaleSocketFile() {
        const QString name = socketName("stale");
        LinkIntake intake(name);
        QVERIFY(!intake.handOver(QStringLiteral("lumeno://chat"), 200));
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(intake.listen());
        QVERIFY(LinkIntake(name).handOver(QStringLiteral("assistant://chat")));
        QSignalSpy links(&intake, &LinkIntake::linkReceived);
        QTRY_COMPARE(links.count(), 1);
        // Only the user may connect.
        QCOMPARE(
            QFile::permissions(name) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
    }

    // Two starts within milliseconds (a double-clicked launcher): one listens, the other hands
    // its link over and ends; neither removes the socket of the other.
    void startsAtOnceMakeOneInstance() {
        const QString name = socketName("race");
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> first{0}, handedOver{0}, alone{0};
            std::barrier ready(2), done(2);
            auto start = [&] {
                LinkIntake intake(name);
                ready.arrive_and_wait();
                switch (intake.claimStart(QStringLiteral("lumeno://chat"))) {
                case LinkIntake::StartRole::kFirst: ++first; break;
                case LinkIntake::StartRole::kHandedOver: ++handedOver; break;
                case LinkIntake::StartRole::kAlone: ++alone; break;
                }
                // The instance keeps listening until the other start has finished.
                done.arrive_and_wait();
            };
            const std::unique_ptr<QThread> a(QThread::create(start)), b(QThread::create(start));
            a->start();
            b->start();
            QVERIFY(a->wait());
            QVERIFY(b->wait());
            QCOMPARE(first.load(), 1);
            QCOMPARE(handedOver.load(), 1);
            QCOMPARE(alone.load(), 0);
        }
    }

    // A start that cannot take the lock still hands over to an instance that listens, and
    // never listens beside it.
    void heldLockStillHandsOver() {
        const QString name = socketName("held");
        LinkIntake first(name);
        QCOMPARE(first.claimStart(std::nullopt), LinkIntake::StartRole::kFirst);
        QSignalSpy links(&first, &LinkIntake::linkReceived);
        QLockFile held(name + QStringLiteral(".lock"));
        QVERIFY(held.lock());
        QCOMPARE(LinkIntake(name).claimStart(QStringLiteral("lumeno://plans"), 100), LinkIntake::StartRole::kHandedOver);
        QTRY_COMPARE(links.count(), 1);
        QVERIFY(first.isListening());
        held.unlock();
        // With nobody listening and the lock held, a start runs alone rather than take a socket.
        const QString other = socketName("held-alone");
        QLockFile otherHeld(other + QStringLiteral(".lock"));
        QVERIFY(otherHeld.lock());
        LinkIntake lone(other);
        QCOMPARE(lone.claimStart(std::nullopt, 100), LinkIntake::StartRole::kAlone);
        QVERIFY(!lone.isListening());
    }

    void startLinkIsTakenOnce() {
        LinkIntake intake(socketName("unused"));
        intake.setInitialLink(
            LinkIntake::linkInArguments({QStringLiteral("tovimo"), QStringLiteral("--backend-host"),
                                         QStringLiteral("example.org"), QStringLiteral("lumeno://reminders")}));
        QCOMPARE(intake.takeInitialLink(), std::optional<QString>(QStringLiteral("lumeno://reminders")));
        QCOMPARE(intake.takeInitialLink(), std::optional<QString>());
        QCOMPARE(LinkIntake::linkInArguments({QStringLiteral("lumeno://plans")}), std::optional<QString>());
        QCOMPARE(LinkIntake::linkInArguments({QStringLiteral("tovimo"), QStringLiteral("https://x")}),
                 std::optional<QString>());
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("reason");
        QTest::newRow("too long") << QByteArray("lumeno://plans?") + QByteArray(LinkIntake::kMaxLineBytes, 'a') + '\n'
                                  << QStringLiteral("超过 2 KB");
        QTest::newRow("other scheme") << QByteArray("https://example.org/\n") << QStringLiteral("不是本应用的链接");
        QTest::newRow("not a link") << QByteArray("lumeno://[plans\n") << QStringLiteral("不是本应用的链接");
        QTest::newRow("two lines") << QByteArray("lumeno://plans\nlumeno://chat\n") << QStringLiteral("不是一行");
        QTest::newRow("carriage return") << QByteArray("lumeno://plans\rlumeno://chat\n") << QStringLiteral("不是一行");
        QTest::newRow("no line end") << QByteArray("lumeno://plans") << QStringLiteral("不是一行");
        QTest::newRow("nothing") << QByteArray() << QStringLiteral("不是一行");
        QTest::newRow("not UTF-8") << QByteArray("lumeno://pl\xff\xfe\n") << QStringLiteral("不是 UTF-8 文本");
    }
    void refusals() {
        QFETCH(QByteArray, sent);
        QFETCH(QString, reason);
        const QString name = socketName(QTest::currentDataTag());
        LinkIntake intake(name);
        QVERIFY(intake.listen());
        QSignalSpy links(&intake, &LinkIntake::linkReceived);
        QSignalSpy activations(&intake, &LinkIntake::activationRequested);
        QSignalSpy refused(&intake, &LinkIntake::linkRefused);

        QLocalSocket peer;
        peer.connectToServer(name);
        QVERIFY(peer.waitForConnected(2000));
        peer.write(sent);
        QVERIFY(sent.isEmpty() || peer.waitForBytesWritten(2000));
        peer.disconnectFromServer();
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), reason);
        QCOMPARE(links.count(), 0);
        QCOMPARE(activations.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLinkIntake)
#include "tst_link_intake.moc"
