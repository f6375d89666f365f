// The one-to-one chat over the demo world: loading, polling, read marks, sending and 小明's reply.

#include "app/app_shell.h"
#include "pages/social/chat_message_view.h"
#include "pages/social/private_messages.h"
#include "services/api/api_service.h"
#include "services/websocket_service.h"
#include "support/fake_speech_recognizer.h"
#include "support/run_task.h"
#include "support/ui/chat_scene.h"
#include "support/ui/shown_window.h"
#include "support/widgets_made.h"
#include "widgets/app_style.h"
#include "widgets/contrast.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Even ids are the demo user's (1 to 2) and odd ids the friend's (2 to 1). For example,
// numbered(4) is "第 4 条" from 1 to 2, read, at a fixed time.
Json numbered(qint64 id) {
    const bool mine = id % 2 == 0;
    return {{"id", id},
            {"sender_id", mine ? 1 : 2},
            {"receiver_id", mine ? 2 : 1},
            {"content", QStringLiteral("第 %1 条").arg(id).toStdString()},
            {"message_type", "text"},
            {"is_read", 1},
            {"created_at", "2024-05-01 07:00:00"}};
}

// Messages 1 to count, the last one the demo user's, unread or read.
Json conversation(int count, bool lastRead) {
    // Builds ids 1 to count in order, and only the last one's read flag comes from lastRead. The
    // counts used here are even, so the last message is the user's own.
    Json list = Json::array();
    for (qint64 id = 1; id <= count; ++id) list.push_back(numbered(id));
    list.back()["is_read"] = lastRead ? 1 : 0;
    return list;
}

// Reads the row's message id leniently, giving -1 when it is missing or unreadable.
qint64 messageId(const ChatMessageRow* row) { return json::lenientId(row->message(), "id").value_or(-1); }

// The retries of a scroll to the list's end are over after this.
constexpr int kScrollSettledMs = 400;

// Whether the row is shown inside what the list's sight covers now.
bool inSight(ChatMessageView* view, ChatMessageRow* row) {
    // Takes the scroll value as the top of the visible band and the viewport height as its size,
    // and a visible row counts if it overlaps the band. With top 300 and height 400, a row
    // spanning 650 to 720 counts, and one starting at 700 does not.
    const int top = view->verticalScrollBar()->value();
    return row->isVisible() && row->geometry().bottom() >= top &&
           row->geometry().top() < top + view->viewport()->height();
}

}  // namespace

// Qt Test class: each private slot is a test, and each X_data slot fills the rows that X reads
// with QFETCH.
class TestChatPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Test mode keeps QStandardPaths away from the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void signatureAndAvatar_data();
    void signatureAndAvatar();
    void timeText_data();
    void timeText();

    void opensWithRowsAndMarksRead();
    void unchangedPollRedrawsNothing();
    void readMarkChangeRedrawsOneRow();
    void longConversationBuildsRowsNearSightOnly();
    void profileArrivalRestylesRowsInPlace();
    void staleAnswerNeverHidesNewerOne();
    void doublePressSendsOnce();
    void failedSendKeepsText();
    void friendRepliesASecondLater();
    void emptyConversationShowsGreeting();
    void malformedMessageNeverBlanksTheList_data();
    void malformedMessageNeverBlanksTheList();
    void dictationFillsFieldAndSendsWhatItShows();
    void aSnackBarStandsAboveTheInputBar();
    void rowsFollowTheDesktopSchemeInPlace();
};

// signature writes each message as id|sender|receiver|content|time|is_read. Messages are joined by
// "||", absent values read null, and created_at wins over timestamp. The avatar comes from the
// first message involving friend 2, using the receiver's avatar when the friend receives. A
// missing one gives null even if later messages carry one, and a sender_id of "2" as text is not
// the friend.
void TestChatPage::signatureAndAvatar_data() {
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("avatar");  // "-" when no message involves the friend, "null" for null
    QTest::newRow("empty") << "[]"
                           << ""
                           << "-";
    QTest::newRow("absent values and timestamp")
        << R"([{"id":1,"sender_id":2,"timestamp":"t","sender_avatar_url":"/a.png"}])"
        << "1|2|null|null|t|null"
        << "/a.png";
    QTest::newRow("created_at wins, two messages")
        << R"([{"id":1,"sender_id":1,"receiver_id":2,"content":"hi","created_at":"c","timestamp":"t","is_read":0,
                "receiver_avatar_url":"/b.png"},{"id":2,"sender_id":2,"receiver_id":1,"content":"yo","is_read":1}])"
        << "1|1|2|hi|c|0||2|2|1|yo|null|1"
        << "/b.png";
    QTest::newRow("first involving message gives null") << R"([{"id":1,"sender_id":2,"receiver_id":1},
            {"id":2,"sender_id":2,"sender_avatar_url":"/late.png"}])"
                                                        << "1|2|1|null|null|null||2|2|null|null|null|null"
                                                        << "null";
    QTest::newRow("text id is not the friend") << R"([{"id":1,"sender_id":"2","sender_avatar_url":"/x.png"}])"
                                               << "1|2|null|null|null|null"
                                               << "-";
}

// found is an optional of an optional. An empty outer means no message involved the friend, shown
// as "-"; an empty inner means a null avatar.
void TestChatPage::signatureAndAvatar() {
    QFETCH(QString, messages);
    QFETCH(QString, signature);
    QFETCH(QString, avatar);
    const Json list = json::parse(messages);
    QCOMPARE(private_messages::signature(list), signature);
    const auto found = private_messages::friendAvatar(list, 2);
    const QString seen = !found ? QStringLiteral("-") : found->value_or(QStringLiteral("null"));
    QCOMPARE(seen, avatar);
}

// Against 2024-05-01 12:00, the same day shows only hours and minutes, and the day before adds
// "昨天". Other days show month and day without padding and without a year. A trailing Z is not
// converted, and ideographic spaces are trimmed. Full-width digits, words, impossible dates and
// empty text all give empty text.
void TestChatPage::timeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("today") << "2024-05-01 09:05:00"
                           << "09:05";
    QTest::newRow("today ISO with zone kept as written") << "2024-05-01T23:59:10Z"
                                                         << "23:59";
    QTest::newRow("yesterday") << "2024-04-30 21:30:00"
                               << "昨天 21:30";
    QTest::newRow("older, unpadded") << "2024-03-05 09:05:00"
                                     << "3月5日 09:05";
    QTest::newRow("other year") << "2023-05-01 09:05:00"
                                << "5月1日 09:05";
    QTest::newRow("ideographic spaces around") << "\u30002024-05-01 09:05:00\u3000"
                                               << "09:05";
    QTest::newRow("full-width digits are unreadable") << "２０２４-05-01 09:05:00"
                                                      << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("unreadable") << "yesterday"
                                << "";
    QTest::newRow("impossible date") << "2024-02-31 10:00:00"
                                     << "";
}

void TestChatPage::timeText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // A fixed now keeps the rows independent of the real date.
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0));
    QCOMPARE(private_messages::formatTime(text, now), shown);
}

// The demo world holds one message from 小明 and one reply from the user, and only the user's row
// shows a read mark.
void TestChatPage::opensWithRowsAndMarksRead() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("chatFriendName"))->text(), QStringLiteral("小明"));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("chatOnline"))->text(), QStringLiteral("在线"));
    QCOMPARE(scene.rowTexts(), (QStringList{QStringLiteral("晚上一起吃饭吗？"), QStringLiteral("好啊，七点见")}));
    const QList<ChatMessageRow*> rows = page->rows();
    QVERIFY(!rows.at(0)->isMine());
    QVERIFY(rows.at(1)->isMine());
    QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("chatReadMark"))->text(), QStringLiteral("已读"));
    QVERIFY(!rows.at(0)->findChild<QLabel*>(QStringLiteral("chatReadMark")));
    QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("chatMessageTime"))->text(), QStringLiteral("18:02"));
    // The first load may finish before the profile: then the next one marks the message read.
    if (scene.requests(kMarkReadPath) == 0) QVERIFY(scene.poll());
    QVERIFY(scene.waitForRequest(kMarkReadPath, 0));
    const Json body = scene.app.backend().requestsTo(QString::fromLatin1(kMarkReadPath)).first().json();
    QCOMPARE(body.at("message_ids"), Json::array({1}));
    QCOMPARE(scene.messages().at(0).at("is_read"), Json(1));
}

// Scrolled up to read older messages, a poll that changes nothing neither makes rows nor moves
// the list.
void TestChatPage::unchangedPollRedrawsNothing() {
    ChatScene scene;
    // Forty read messages; the first poll brings the list to its end.
    scene.messages() = conversation(40, true);
    ChatPage* page = scene.open();
    QVERIFY(page);
    QVERIFY(scene.poll());
    QScrollBar* bar = page->messageView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    // Waits out the retried scroll to the end, which could otherwise pull the bar back after it
    // moves to the top.
    QTest::qWait(kScrollSettledMs);
    bar->setValue(0);
    QTRY_COMPARE(scene.rowTexts().first(), QStringLiteral("第 1 条"));
    // Counts the rows built from here on.
    const WidgetsMade<ChatMessageRow> made;
    QVERIFY(scene.poll());
    QTest::qWait(kScrollSettledMs);
    // No row was built and the bar stayed at the top.
    QCOMPARE(made.count(), 0);
    QCOMPARE(bar->value(), 0);
}

// A read mark that changes makes that one row again, and the list goes back to its end.
void TestChatPage::readMarkChangeRedrawsOneRow() {
    ChatScene scene;
    // Here message 40, the user's, is unread, so its row shows "未读".
    scene.messages() = conversation(40, false);
    ChatPage* page = scene.open();
    QVERIFY(page);
    QVERIFY(scene.poll());
    QScrollBar* bar = page->messageView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    QCOMPARE(page->rows().last()->findChild<QLabel*>(QStringLiteral("chatReadMark"))->text(), QStringLiteral("未读"));
    QTest::qWait(kScrollSettledMs);
    bar->setValue(0);
    QTRY_COMPARE(scene.rowTexts().first(), QStringLiteral("第 1 条"));
    ChatMessageRow* first = page->rows().first();
    // Ids of the messages that have a row now, message 40 among them.
    QSet<qint64> hadRows;
    for (ChatMessageRow* row : page->rows()) hadRows.insert(messageId(row));
    QVERIFY(hadRows.contains(40));
    const WidgetsMade<ChatMessageRow> made;
    // Marking 40 read in the world changes one message, and the list then returns to its end.
    scene.messages().back()["is_read"] = 1;
    QVERIFY(scene.poll());
    QTRY_COMPARE(bar->value(), bar->maximum());
    // Counted by message: the scroll to the end may build rows of messages that had none yet.
    QList<qint64> remade;
    for (const QPointer<ChatMessageRow>& row : made.made())
        if (row && hadRows.contains(messageId(row))) remade << messageId(row);
    // Among messages that already had rows, only 40 was rebuilt, and the first row is still the
    // same object.
    QCOMPARE(remade, QList<qint64>{40});
    QCOMPARE(page->rows().first(), first);
    QCOMPARE(page->rows().last()->findChild<QLabel*>(QStringLiteral("chatReadMark"))->text(), QStringLiteral("已读"));
}

void TestChatPage::longConversationBuildsRowsNearSightOnly() {
    ChatScene scene;
    // 2000 messages from numbered, and at most 150 rows may exist at each checked point.
    constexpr int kCount = 2000;
    constexpr int kMostRows = 150;
    Json list = Json::array();
    for (qint64 id = 1; id <= kCount; ++id) list.push_back(numbered(id));
    scene.messages() = list;
    const WidgetsMade<ChatMessageRow> madeAtOpen;
    // Opens with friend kReplyingFriendId and a 20 s wait for the long first load.
    ChatPage* page = scene.open(DemoWorld::kReplyingFriendId, QStringLiteral("小明"), 20000);
    QVERIFY(page);
    ChatMessageView* view = page->messageView();
    // A long answer may take longer than a poll's wait to be applied.
    const auto newest = [&] { return json::text(page->messages().back().value("content", Json())); };
    QScrollBar* bar = view->verticalScrollBar();
    // The view counts every message while building rows only near sight.
    QCOMPARE(view->messageCount(), kCount);
    QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    QVERIFY2(madeAtOpen.count() <= kMostRows, qPrintable(QString::number(madeAtOpen.count())));
    QCOMPARE(scene.rowTexts().last(), QStringLiteral("第 2000 条"));
    QVERIFY(inSight(view, page->rows().last()));

    // Up at the start the first message is there; the rows alive stay few.
    bar->setValue(0);
    // Checked at once after the scroll with no wait, so rows at the top exist as soon as the bar
    // moves.
    QCOMPARE(scene.rowTexts().first(), QStringLiteral("第 1 条"));
    QVERIFY(inSight(view, page->rows().first()));
    QVERIFY(page->rows().size() <= kMostRows);

    // A capped list drops its oldest as a new message comes: the new row is the one built.
    bar->setValue(bar->maximum());
    ChatMessageRow* previousLast = page->rows().last();
    QTRY_VERIFY(inSight(view, previousLast));
    // Held by pointer so that counting ends at reset, before later steps build more rows.
    auto madeByTheNew = std::make_unique<WidgetsMade<ChatMessageRow>>();
    // Removing the first message and adding 2001 keeps the count at 2000. Only the new message's
    // row is built, and the previous last row is kept.
    scene.messages().erase(scene.messages().begin());
    scene.messages().push_back(numbered(kCount + 1));
    QVERIFY(scene.poll());
    QVERIFY(QTest::qWaitFor([&] { return newest() == QStringLiteral("第 2001 条"); }));
    QCOMPARE(madeByTheNew->count(), 1);
    madeByTheNew.reset();
    QVERIFY(page->rows().contains(previousLast));
    QCOMPARE(scene.rowTexts().last(), QStringLiteral("第 2001 条"));
    QVERIFY(QTest::qWaitFor([&] { return inSight(view, page->rows().last()); }));

    // Scrolled away, a new message brings the list back to its end.
    bar->setValue(bar->maximum() / 2);
    scene.messages().push_back(numbered(kCount + 2));
    QVERIFY(scene.poll());
    QVERIFY(QTest::qWaitFor([&] { return newest() == QStringLiteral("第 2002 条"); }));
    QVERIFY(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
    QCOMPARE(scene.rowTexts().last(), QStringLiteral("第 2002 条"));
    QVERIFY(inSight(view, page->rows().last()));
    QVERIFY(page->rows().size() <= kMostRows);

    // Scrolled away with another page over the chat: back on it, the new message is in sight.
    bar->setValue(bar->maximum() / 3);
    // A page pushed over the chat hides the view, and the new message arrives while it is covered.
    auto* cover = new QWidget;
    cover->setObjectName(QStringLiteral("coverPage"));
    (void)scene.app.navigator().push(cover);
    QVERIFY(QTest::qWaitFor([&] { return !view->isVisible(); }));
    scene.messages().push_back(numbered(kCount + 3));
    QVERIFY(scene.poll());
    QVERIFY(QTest::qWaitFor([&] { return newest() == QStringLiteral("第 2003 条"); }));
    QTest::qWait(400);  // the retried scroll has run out while the chat was covered
    // After popping, the list shows the newest message in sight once the view is visible again.
    scene.app.navigator().pop();
    QVERIFY(QTest::qWaitFor([&] { return view->isVisible(); }));
    QVERIFY(QTest::qWaitFor([&] { return !page->rows().isEmpty() && inSight(view, page->rows().last()); }));
    QCOMPARE(scene.rowTexts().last(), QStringLiteral("第 2003 条"));
}

void TestChatPage::rowsFollowTheDesktopSchemeInPlace() {
    ChatScene scene;
    scene.messages() = conversation(6, true);
    ChatPage* page = scene.open();
    QVERIFY(page);
    // The last row is the user's. Its read mark appears once the rows have their final form,
    // before the row list is taken.
    QTRY_VERIFY(page->rows().last()->findChild<QLabel*>(QStringLiteral("chatReadMark")));
    // As the application turns: its style first, then the palette (a style sheet set after the
    // palette would give every widget back the palette it had at its last polish).
    const auto setScheme = [](bool dark) {
        applyApplicationStyle(dark);
        QApplication::setPalette(shellPalette(dark));
    };
    // Restores the light scheme when the test ends, also on failure.
    const auto back = qScopeGuard([&] { setScheme(false); });
    // The time, the read mark and the friend's text, each on what it stands on.
    const auto faults = [page] {
        QStringList out;
        const QColor ground = page->ground();
        for (ChatMessageRow* row : page->rows()) {
            for (const char* name : {"chatMessageTime", "chatReadMark"})
                if (auto* label = row->findChild<QLabel*>(QString::fromLatin1(name)))
                    if (contrastRatio(label->palette().color(QPalette::WindowText), ground) < 4.5)
                        out << QString::fromLatin1(name) + QLatin1Char(' ') + label->text();
            if (!row->isMine())
                if (auto* text = row->findChild<QLabel*>(QStringLiteral("chatMessageText")))
                    if (isDarkGround(text->palette().color(QPalette::WindowText)) == isDarkGround(ground))
                        out << QStringLiteral("text ") + text->text();
        }
        return out;
    };
    const QList<ChatMessageRow*> before = page->rows();
    QVERIFY(!before.isEmpty());
    const WidgetsMade<ChatMessageRow> made;
    // Dark then light; each time the ground follows the scheme and the faults list must empty.
    for (const bool dark : {true, false}) {
        setScheme(dark);
        QCOMPARE(isDarkGround(page->ground()), dark);
        QTRY_COMPARE(faults().join(QLatin1Char(',')), QString());
    }
    // The same rows were restyled in place, and none were built.
    QCOMPARE(page->rows(), before);
    QCOMPARE(made.count(), 0);
}

// Runs the whole app with the profile answer delayed, so the conversation is drawn before the user
// is known. The rows must then be restyled in place once the profile arrives.
void TestChatPage::profileArrivalRestylesRowsInPlace() {
    ChatScene scene;
    if (!scene.app.backendStarted()) QFAIL("no backend");
    scene.app.start();
    QVERIFY(QTest::qWaitFor([&] { return scene.app.topPage() == QStringLiteral("mainPage"); }, 20000));
    // From now on the profile answers well after the conversation.
    const Json profile = {{"success", true}, {"user", {{"id", 1}, {"username", "demo"}, {"theme", "pink"}}}};
    // script, not scriptOnce, so every profile request from now on answers after 400 ms.
    scene.app.backend().script("GET", QStringLiteral("/ai/api/user/profile"), ScriptedAnswer::json(profile).after(400));
    (void)scene.app.root().openChat(DemoWorld::kReplyingFriendId, QStringLiteral("小明"));
    QVERIFY(QTest::qWaitFor([&] { return scene.app.topPage() == QStringLiteral("chatPage"); }));
    auto* page = qobject_cast<ChatPage*>(scene.app.navigator().currentPage());
    // Gives the scene this page so that its helpers work on it.
    scene.page = page;
    QVERIFY(QTest::qWaitFor([&] { return !page->isLoading(); }));
    // There is no user yet, so neither row counts as the user's and neither shows a read mark.
    QVERIFY(!page->currentUserId());
    const QList<ChatMessageRow*> before = page->rows();
    QCOMPARE(before.size(), 2);
    QVERIFY(!before.at(1)->isMine());
    QVERIFY(!before.at(1)->findChild<QLabel*>(QStringLiteral("chatReadMark")));
    const WidgetsMade<ChatMessageRow> made;

    // When the profile arrives, the same second row takes the user's side and shows its read mark.
    QVERIFY(QTest::qWaitFor([&] { return page->currentUserId().has_value(); }));
    QCOMPARE(page->rows(), before);
    QCOMPARE(made.count(), 0);
    QVERIFY(!before.at(0)->isMine());
    QVERIFY(before.at(1)->isMine());
    QCOMPARE(before.at(1)->findChild<QLabel*>(QStringLiteral("chatReadMark"))->text(), QStringLiteral("已读"));
    QVERIFY(!before.at(0)->findChild<QLabel*>(QStringLiteral("chatReadMark")));
    // The own message now sits on the right, the friend's on the left, once laid out again.
    const auto* own = before.at(1)->findChild<QWidget*>(QStringLiteral("chatBubble"));
    const auto* theirs = before.at(0)->findChild<QWidget*>(QStringLiteral("chatBubble"));
    // The rows are laid out again later, hence the retrying check. The own bubble's centre is in
    // the right half, and the friend's in the left.
    QTRY_VERIFY(own->geometry().center().x() > before.at(1)->width() / 2);
    QVERIFY(theirs->geometry().center().x() < before.at(0)->width() / 2);
}

void TestChatPage::staleAnswerNeverHidesNewerOne() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    // A poll whose answer (the conversation as it was) comes late, after a newer load.
    const Json old = {{"success", true}, {"messages", Json::array()}};
    scene.app.backend().scriptOnce("GET", QString::fromLatin1(kConversationPath), ScriptedAnswer::json(old).after(400));
    const int before = scene.requests(kConversationPath);
    // Advancing the fake clock 5 s makes the page poll, and the wait confirms that the request
    // went out.
    scene.app.clock().advance(5s);
    QVERIFY(scene.waitForRequest(kConversationPath, before));
    scene.messages().push_back({{"id", 50},
                                {"sender_id", 1},
                                {"receiver_id", 2},
                                {"content", "刚发的"},
                                {"message_type", "text"},
                                {"is_read", 0},
                                {"created_at", "2024-05-01 08:00:00"}});
    QSignalSpy loaded(page, &ChatPage::conversationLoaded);
    // A direct load sees the new message and shows three rows before the late answer comes.
    QVERIFY(runTask(page->loadMessages(false)).ok());
    QCOMPARE(scene.rowTexts().size(), 3);
    // Both loads ended: the late answer arrived and was dropped.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 5000);
    QCOMPARE(scene.rowTexts().size(), 3);
    QCOMPARE(scene.rowTexts().last(), QStringLiteral("刚发的"));
}

void TestChatPage::doublePressSendsOnce() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    auto* input = page->findChild<QPlainTextEdit*>(QStringLiteral("chatInput"));
    auto* send = page->findChild<QPushButton*>(QStringLiteral("chatSendButton"));
    // Send is disabled with an empty field and enabled with text.
    QVERIFY(!send->isEnabled());
    input->setPlainText(QStringLiteral("  你好  "));
    QVERIFY(send->isEnabled());
    // The send answer is delayed 200 ms, so a second press and Enter land while the first waits.
    scene.app.backend().scriptOnce("POST", QString::fromLatin1(kSendPath),
                                   ScriptedAnswer::json({{"success", true}, {"message_id", 99}}).after(200));
    QTest::mouseClick(send, Qt::LeftButton);
    QVERIFY(page->isSending());
    QVERIFY(!send->isEnabled());
    (void)runTask(page->sendMessage());  // a second press while the first waits
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !page->isSending(); }));
    // Only one request goes out, with the text trimmed of its spaces, and the field is empty
    // afterwards.
    QCOMPARE(scene.requests(kSendPath), 1);
    const Json body = scene.app.backend().requestsTo(QString::fromLatin1(kSendPath)).first().json();
    QCOMPARE(body.at("content"), Json("你好"));
    QCOMPARE(body.at("message_type"), Json("text"));
    QCOMPARE(input->toPlainText(), QString());
}

// A message stands above the input bar: a click on its button reaches it while it shows.
void TestChatPage::aSnackBarStandsAboveTheInputBar() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    auto* attach = page->findChild<QAbstractButton*>(QStringLiteral("chatAttachButton"));
    QVERIFY(attach);
    scene.snacks().showMessage(QStringLiteral("发送失败: Exception: 网络错误"));
    // Waits until the snack no longer covers the attach button, then clicks through the window so
    // the click reaches whatever is on top there.
    QTRY_VERIFY(snackBarClearOf(attach));
    clickThroughWindow(attach);
    // The sheet opened while the snack still shows, and finishing the sheet closes it.
    QTRY_VERIFY(shownSheet(page->window()));
    QVERIFY(scene.snacks().isShowing());
    shownSheet(page->window())->finish();
}

void TestChatPage::failedSendKeepsText() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    auto* input = page->findChild<QPlainTextEdit*>(QStringLiteral("chatInput"));
    input->setPlainText(QStringLiteral("发不出去"));
    // A 403 refusal; its message is shown in the error tone.
    scene.app.backend().scriptOnce("POST", QString::fromLatin1(kSendPath),
                                   ScriptedAnswer::json(403, {{"message", "只能给好友发消息"}}));
    QVERIFY(runTask(page->sendMessage()).ok());
    QVERIFY(scene.showsInTone(QStringLiteral("发送失败: Exception: 只能给好友发消息"), SnackBarHost::Tone::kError));
    // The text stays in the field, sending has ended and the button is usable again.
    QCOMPARE(input->toPlainText(), QStringLiteral("发不出去"));
    QVERIFY(!page->isSending());
    QVERIFY(page->findChild<QPushButton*>(QStringLiteral("chatSendButton"))->isEnabled());
}

void TestChatPage::friendRepliesASecondLater() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    // The socket must be connected before sending.
    QVERIFY(QTest::qWaitFor([&] { return scene.app.webSocket() && scene.app.webSocket()->isConnected(); }));
    auto* input = page->findChild<QPlainTextEdit*>(QStringLiteral("chatInput"));
    input->setPlainText(QStringLiteral("在吗"));
    QVERIFY(runTask(page->sendMessage()).ok());
    QCOMPARE(scene.rowTexts().last(), QStringLiteral("在吗"));
    const int before = int(scene.messages().size());
    // The fake clock alone drives the reply: there is nothing at 999 ms, and the reply from 小明
    // comes at exactly 1000 ms.
    scene.app.clock().advance(999ms);
    QCOMPARE(int(scene.messages().size()), before);
    scene.app.clock().advance(1ms);
    QCOMPARE(int(scene.messages().size()), before + 1);
    QCOMPARE(scene.messages().back().at("sender_id"), Json(2));
    // The reply raises a notification titled with 小明's name.
    QVERIFY(QTest::qWaitFor([&] {
        for (const ShownNotification& n : scene.app.display().shown())
            if (n.title == QStringLiteral("💬 小明")) return true;
        return false;
    }));
    // The next poll shows the reply quoting the sent text.
    QVERIFY(scene.poll());
    QCOMPARE(scene.rowTexts().last(), QStringLiteral("收到：「在吗」"));
}

void TestChatPage::emptyConversationShowsGreeting() {
    ChatScene scene;
    // Friend 3, 小红. After emptying and reloading, the empty state shows with its greeting.
    ChatPage* page = scene.open(3, QStringLiteral("小红"));
    QVERIFY(page);
    scene.messages().clear();
    QVERIFY(runTask(page->loadMessages()).ok());
    auto* empty = page->findChild<QWidget*>(QStringLiteral("chatEmpty"));
    QVERIFY(empty->isVisible());
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("chatEmptyText"))->text(),
             QStringLiteral("还没有消息\n快来打个招呼吧！"));
}

// Each row puts one bad value in one field of an incoming message. shown is the text its row must
// show, and timeLine is whether its time label has text. A time that is not text leaves the time
// empty, and content of another type shows as its JSON text, such as 5 or ["a"].
void TestChatPage::malformedMessageNeverBlanksTheList_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");  // JSON text
    QTest::addColumn<QString>("shown");  // the bad message's text in its row
    QTest::addColumn<bool>("timeLine");
    QTest::newRow("time as a number") << "created_at"
                                      << "1714546800"
                                      << "坏消息" << false;
    QTest::newRow("time as an object") << "created_at"
                                       << R"({"at":"2024-05-01"})"
                                       << "坏消息" << false;
    QTest::newRow("content as a number") << "content"
                                         << "5"
                                         << "5" << true;
    QTest::newRow("content as a list") << "content"
                                       << R"(["a"])"
                                       << R"(["a"])" << true;
    QTest::newRow("type as a number") << "message_type"
                                      << "3"
                                      << "坏消息" << true;
    QTest::newRow("picture info as text") << "image_info"
                                          << R"("x.png")"
                                          << "坏消息" << true;
    QTest::newRow("picture path as a number") << "image_info"
                                              << R"({"path":7,"filename":8})"
                                              << "坏消息" << true;
    QTest::newRow("read mark as text") << "is_read"
                                       << R"("yes")"
                                       << "坏消息" << true;
    QTest::newRow("sender as text") << "sender_id"
                                    << R"("two")"
                                    << "坏消息" << true;
    QTest::newRow("avatar as a number") << "sender_avatar_url"
                                        << "9"
                                        << "坏消息" << true;
}

void TestChatPage::malformedMessageNeverBlanksTheList() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(bool, timeLine);
    ChatScene scene;
    // Keeps the two demo messages between the user and friend 2.
    Json good = Json::array();
    for (const Json& m : scene.messages())
        if (m.at("sender_id") == Json(2) || m.at("receiver_id") == Json(2)) good.push_back(m);
    QCOMPARE(int(good.size()), 2);
    // The bad message sits between them, and picture-info rows make it an image message.
    Json bad = {{"id", 99},
                {"sender_id", 2},
                {"receiver_id", 1},
                {"content", "坏消息"},
                {"is_read", 1},
                {"message_type", field == QLatin1String("image_info") ? "image" : "text"},
                {"created_at", "2024-05-01 07:00:00"}};
    // Overwrites the named field with the parsed bad value.
    bad[field.toStdString()] = json::parse(value);
    // Only the first conversation load carries the bad message.
    scene.app.backend().scriptOnce("GET", QString::fromLatin1(kConversationPath),
                                   ScriptedAnswer::json({{"messages", Json::array({good.at(0), bad, good.at(1)})}}));
    ChatPage* page = scene.open();
    QVERIFY(page);
    QTRY_COMPARE(scene.rowTexts(),
                 (QStringList{QStringLiteral("晚上一起吃饭吗？"), shown, QStringLiteral("好啊，七点见")}));
    const QList<ChatMessageRow*> rows = page->rows();
    // Every row is visible, so the bad message did not blank the list.
    for (ChatMessageRow* row : rows) QTRY_VERIFY(row->isVisible());
    QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("chatMessageTime"))->text().isEmpty(), !timeLine);
    // The good row's time is unaffected.
    QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("chatMessageTime"))->text(), QStringLiteral("18:02"));
    // The next answer is the demo world's own: the list follows it.
    QVERIFY(scene.poll());
    QTRY_COMPARE(scene.rowTexts(), (QStringList{QStringLiteral("晚上一起吃饭吗？"), QStringLiteral("好啊，七点见")}));
    for (ChatMessageRow* row : page->rows()) QTRY_VERIFY(row->isVisible());
}

void TestChatPage::dictationFillsFieldAndSendsWhatItShows() {
    // The fake recognizer is shared before the page opens and cleared at the end.
    auto recognizer = std::make_shared<FakeSpeechRecognizer>();
    SpeechRecognizer::setShared(recognizer);
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    auto* input = page->findChild<QPlainTextEdit*>(QStringLiteral("chatInput"));
    // The first toggle starts listening as attempt 1, and a partial result fills the field.
    QVERIFY(runTask(page->toggleSpeechRecognition()).ok());
    QVERIFY(page->isListening());
    QCOMPARE(page->voiceAttempt(), 1);
    recognizer->deliver(QStringLiteral("明天见"), false);
    QCOMPARE(input->toPlainText(), QStringLiteral("明天见"));
    // A new dictation: the first one's late words are ignored.
    QVERIFY(runTask(page->toggleSpeechRecognition()).ok());
    QVERIFY(runTask(page->toggleSpeechRecognition()).ok());
    QCOMPARE(page->voiceAttempt(), 2);
    recognizer->deliver(QStringLiteral("晚了"), false, 0);
    QCOMPARE(input->toPlainText(), QStringLiteral("明天见"));
    recognizer->deliver(QStringLiteral("后天见"), false);
    input->setPlainText(QStringLiteral("后天见吧"));  // edited after the dictation
    // Two quick presses while listening: one send, of what the field shows.
    auto first = launch(page->sendMessage());
    QVERIFY(runTask(page->sendMessage()).ok());
    QVERIFY(QTest::qWaitFor([&] { return first->finished; }));
    QCOMPARE(scene.requests(kSendPath), 1);
    const Json body = scene.app.backend().requestsTo(QString::fromLatin1(kSendPath)).first().json();
    QCOMPARE(body.at("content"), Json("后天见吧"));
    QVERIFY(!page->isListening());
    SpeechRecognizer::setShared(nullptr);
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestChatPage)
#include "tst_chat_page.moc"
