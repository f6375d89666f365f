// Deep links and the voice shortcut: what a link asks for, the start link reaching a listener
// that comes late (once per process), and the shortcut channel against a scripted native side.

#include "platform/link_intake.h"
#include "platform/method_channel.h"
#include "services/deep_link_service.h"
#include "services/siri_shortcut_service.h"
#include "support/fake_link_source.h"
#include "support/native_channel.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

// Registers the two optional types with Qt's metatype system so addColumn and QFETCH can carry
// them as test data, including the empty optional used for "no action" rows.
Q_DECLARE_METATYPE(std::optional<DeepLinkAction>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Activity type that the shortcut service turns into the name "voice-record", both for the start
// activity and for calls coming in from the platform.
const QString kVoiceActivity = QStringLiteral("com.drovask.lumeno.voiceRecord");

// Appends every link the service emits to the given list. The service is the connection's context
// object, so the connection is dropped when that service is destroyed; the list only has to
// outlive the service.
void collect(DeepLinkService& service, QStringList& into) {
    QObject::connect(&service, &DeepLinkService::linkReceived, &service,
                     [&into](const QString& link) { into << link; });
}

}  // namespace

// Each slot below builds its own service and fake source or channel, so no state carries over
// between tests.
class TestDeepLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Scheme and host are matched without regard to case, and only the lumeno and assistant
    // schemes count. A host that names an action wins over the path. With an empty host, only a
    // single leading slash is taken off the path, so "////plans" keeps two and fails. The path is
    // matched exactly as written, and text that QUrl cannot parse gives no action.
    void parseLink_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<DeepLinkAction>>("action");
        const std::optional<DeepLinkAction> none;
        QTest::newRow("host voice-record") << "lumeno://voice-record" << std::optional(DeepLinkAction::kVoiceRecord);
        QTest::newRow("other scheme host chat") << "assistant://chat" << std::optional(DeepLinkAction::kChat);
        QTest::newRow("path without slash") << "lumeno:plans" << std::optional(DeepLinkAction::kPlans);
        QTest::newRow("path with one slash") << "assistant:/reminders" << std::optional(DeepLinkAction::kReminders);
        QTest::newRow("empty host, path") << "lumeno:///plans" << std::optional(DeepLinkAction::kPlans);
        QTest::newRow("host wins over path") << "lumeno://chat/plans" << std::optional(DeepLinkAction::kChat);
        QTest::newRow("scheme and host in capitals")
            << "LUMENO://REMINDERS" << std::optional(DeepLinkAction::kReminders);
        QTest::newRow("path keeps its case") << "lumeno:Plans" << none;
        QTest::newRow("two slashes left in path") << "lumeno:////plans" << none;
        QTest::newRow("unknown action") << "lumeno://settings" << none;
        QTest::newRow("no action") << "lumeno:" << none;
        QTest::newRow("other scheme") << "https://plans" << none;
        QTest::newRow("no scheme") << "plans" << none;
        QTest::newRow("unparseable host") << "lumeno://[plans" << none;
        QTest::newRow("unparseable escape") << "lumeno:pl%zzans" << none;
    }
    // Each row checks that parseLink returns exactly the expected optional, with an empty optional
    // meaning the link is ignored.
    void parseLink() {
        QFETCH(QString, link);
        QFETCH(std::optional<DeepLinkAction>, action);
        QCOMPARE(DeepLinkService::parseLink(link), action);
    }

    // The start link is stored at initialize and handed out later, so QTRY polls the event loop
    // until it arrives. Only the first listener connected gets it; the second one only sees the
    // live link sent afterwards.
    void startLinkReachesTheFirstLateListenerOnce() {
        FakeLinkSource source;
        source.initialLink = QStringLiteral("lumeno://reminders");
        DeepLinkService service(source);
        QVERIFY(runTask(service.initialize()).ok());

        QStringList first;
        collect(service, first);
        QTRY_COMPARE(first, QStringList{QStringLiteral("lumeno://reminders")});
        QStringList second;
        collect(service, second);
        source.send(QStringLiteral("assistant://chat"));
        QTRY_COMPARE(second, QStringList{QStringLiteral("assistant://chat")});
        // The first listener stays connected, so it receives the live link as well, after the
        // start link.
        QCOMPARE(first, (QStringList{QStringLiteral("lumeno://reminders"), QStringLiteral("assistant://chat")}));
    }

    // A later sign-in makes a new service: the start link is not replayed to it.
    void startLinkIsDeliveredOncePerProcess() {
        // One intake stands for the whole process and is shared by both sessions, so the "already
        // delivered" state lives in it rather than in a service.
        LinkIntake intake(QStringLiteral("unused"));
        intake.setInitialLink(QStringLiteral("lumeno://plans"));
        QStringList received;
        {
            DeepLinkService firstSession(intake);
            QVERIFY(runTask(firstSession.initialize()).ok());
            collect(firstSession, received);
            QTRY_COMPARE(received, QStringList{QStringLiteral("lumeno://plans")});
        }
        DeepLinkService secondSession(intake);
        QVERIFY(runTask(secondSession.initialize()).ok());
        QStringList later;
        collect(secondSession, later);
        // A live link emitted straight from the intake reaches only the second session. The
        // unchanged received list shows that the start link was neither replayed nor sent to the
        // destroyed session.
        Q_EMIT intake.linkReceived(QStringLiteral("lumeno://chat"));
        QTRY_COMPARE(later, QStringList{QStringLiteral("lumeno://chat")});
        QCOMPARE(received, QStringList{QStringLiteral("lumeno://plans")});
    }

    // Plain QCOMPARE, not QTRY, relies on live links from the fake source arriving synchronously
    // during send.
    void sourceErrorEndsNothingAndDisposeStopsLinks() {
        FakeLinkSource source;
        DeepLinkService service(source);
        QVERIFY(runTask(service.initialize()).ok());
        QStringList received;
        collect(service, received);
        // A source error must not stop the subscription: the link sent right after still arrives.
        source.fail(QStringLiteral("broken pipe"));
        source.send(QStringLiteral("lumeno://plans"));
        QCOMPARE(received, QStringList{QStringLiteral("lumeno://plans")});
        // After dispose, links from the same source no longer reach the service's listeners.
        service.dispose();
        source.send(QStringLiteral("lumeno://chat"));
        QCOMPARE(received, QStringList{QStringLiteral("lumeno://plans")});
    }

    // answered=false leaves the channel with no scripted answer for the method. The task must
    // still succeed and give no shortcut, exactly as for null, non-text or unknown activities.
    void initialShortcut_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<std::optional<QString>>("shortcut");
        QTest::newRow("voice-record activity")
            << true << R"("com.drovask.lumeno.voiceRecord")" << std::optional<QString>(QStringLiteral("voice-record"));
        QTest::newRow("other activity") << true << R"("com.drovask.lumeno.other")" << std::optional<QString>();
        QTest::newRow("nothing") << true << "null" << std::optional<QString>();
        QTest::newRow("not a text") << true << "42" << std::optional<QString>();
        QTest::newRow("no native side") << false << "" << std::optional<QString>();
    }
    void initialShortcut() {
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(std::optional<QString>, shortcut);
        auto channel = std::make_shared<NativeChannel>(SiriShortcutService::kChannelName);
        // Answers are keyed by method name, and the JSON parsed from the row text is returned as
        // the native side's reply.
        if (answered) channel->answers.insert(QStringLiteral("getInitialActivity"), Json::parse(answer.toStdString()));
        SiriShortcutService service(channel);
        const auto outcome = runTask(service.getInitialShortcut());
        QVERIFY(outcome.ok());
        // The task's value holds the optional itself, so it is dereferenced once to compare with
        // the row's optional.
        QCOMPARE(*outcome.value, shortcut);
        // Exactly one native call happens in every row, even when nothing answers it.
        QCOMPARE(channel->calls.size(), 1);
        QCOMPARE(channel->calls[0].method, QStringLiteral("getInitialActivity"));
    }

    // The donation is compared as dumped JSON text, so key order matters: activityType, title,
    // suggestedInvocationPhrase, description.
    void donationSendsFourKeysInOrderAndNeverThrows() {
        auto channel = std::make_shared<NativeChannel>(SiriShortcutService::kChannelName);
        // A null answer stands for a native side that accepts the donation and returns nothing.
        channel->answers.insert(QStringLiteral("donateShortcut"), nullptr);
        SiriShortcutService service(channel, SiriShortcutService::kDonatesOnly);
        QVERIFY(runTask(service.donateVoiceRecordShortcut()).ok());
        QCOMPARE(channel->calls.size(), 1);
        QCOMPARE(channel->calls[0].method, QStringLiteral("donateShortcut"));
        QCOMPARE(
            QString::fromStdString(channel->calls[0].arguments.dump()),
            QStringLiteral(R"({"activityType":"com.drovask.lumeno.voiceRecord","title":"Lumeno语音记录",)"
                           R"("suggestedInvocationPhrase":"用Lumeno记录","description":"打开Lumeno并开始语音记录"})"));

        // This desktop's channel: every call fails with MissingPluginError, swallowed.
        SiriShortcutService desktop;
        // Neither the donation nor the start-shortcut query may fail the task here. The query has
        // to come back as an empty optional.
        QVERIFY(runTask(desktop.donateVoiceRecordShortcut()).ok());
        const auto initial = runTask(desktop.getInitialShortcut());
        QVERIFY(initial.ok());
        QVERIFY(!initial.value->has_value());
    }

    // Only the "onShortcut" method with a bare string equal to the voice activity produces a
    // shortcut. The same string wrapped in a list, a null argument, another activity or another
    // method gives nothing.
    void onShortcut_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("shortcuts");
        QTest::newRow("voice-record activity")
            << "onShortcut"
            << R"("com.drovask.lumeno.voiceRecord")" << QStringList{QStringLiteral("voice-record")};
        QTest::newRow("other activity") << "onShortcut"
                                        << R"("com.drovask.lumeno.other")" << QStringList{};
        QTest::newRow("no argument") << "onShortcut"
                                     << "null" << QStringList{};
        QTest::newRow("activity in a list") << "onShortcut"
                                            << R"(["com.drovask.lumeno.voiceRecord"])" << QStringList{};
        QTest::newRow("other method") << "onActivity"
                                      << R"("com.drovask.lumeno.voiceRecord")" << QStringList{};
    }
    // handleCallFromPlatform plays the native side calling into the service's handler. Every row
    // must get back a successful null reply, whether or not a shortcut was emitted.
    void onShortcut() {
        QFETCH(QString, method);
        QFETCH(QString, argument);
        QFETCH(QStringList, shortcuts);
        auto channel = std::make_shared<NativeChannel>(SiriShortcutService::kChannelName);
        SiriShortcutService home(channel);
        QStringList received;
        connect(&home, &SiriShortcutService::shortcutReceived, this,
                [&received](const QString& name) { received << name; });
        const auto answer =
            runTask(channel->handleCallFromPlatform(MethodCall{method, Json::parse(argument.toStdString())}));
        QVERIFY(answer.ok());
        QVERIFY(answer.value->is_null());
        QCOMPARE(received, shortcuts);
    }

    // The chat page's own instance only donates: the home page's keeps the platform's calls.
    void donatingInstanceLeavesTheHandlerInPlace() {
        auto channel = std::make_shared<NativeChannel>(SiriShortcutService::kChannelName);
        SiriShortcutService home(channel);
        QSignalSpy received(&home, &SiriShortcutService::shortcutReceived);
        {
            // The donate-only instance is destroyed at the end of this block. Its lifetime must
            // not touch the handler that home registered on the same channel.
            SiriShortcutService chat(channel, SiriShortcutService::kDonatesOnly);
            QVERIFY(runTask(chat.donateVoiceRecordShortcut()).ok());
        }
        QVERIFY(runTask(channel->handleCallFromPlatform(
                            MethodCall{QStringLiteral("onShortcut"), kVoiceActivity.toStdString()}))
                    .ok());
        // One signal proves that the platform's call still reached home after chat was gone.
        QCOMPARE(received.count(), 1);

        // Once the home page's instance has gone, nobody answers.
        auto orphan = std::make_shared<NativeChannel>(SiriShortcutService::kChannelName);
        { SiriShortcutService gone(orphan); }
        // The service's handler went away with it, so the call fails, and the error names the
        // method that nobody answered.
        const auto unanswered = runTask(
            orphan->handleCallFromPlatform(MethodCall{QStringLiteral("onShortcut"), kVoiceActivity.toStdString()}));
        QVERIFY(!unanswered.ok());
        QVERIFY(unanswered.what.contains(QStringLiteral("onShortcut")));
    }
};

QTEST_GUILESS_MAIN(TestDeepLinks)
#include "tst_deep_links.moc"
