// The guestbook wall over the demo world: its notes as cards, reactions, replies, deletion,
// reports, the picture viewer with its download, and posting a note with its pictures.

#include "app/app_shell.h"
#include "async/async.h"
#include "pages/files/image_viewer_page.h"
#include "pages/social/guestbook_card.h"
#include "pages/social/guestbook_dialogs.h"
#include "pages/social/guestbook_wall_list.h"
#include "pages/social/post_sticky_note_page.h"
#include "pages/social/report_dialog.h"
#include "platform/media_pickers.h"
#include "support/run_task.h"
#include "support/ui/social_scene.h"
#include "widgets/app_style.h"
#include "widgets/network_image.h"
#include "widgets/progress_ring.h"
#include "widgets/zoom_image_view.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The endpoints the wall and the post page call. The tests count requests to them and script
// one-off answers on them, so each path must match the one the page uses exactly.
constexpr const char* kListPath = "/ai/api/social/guestbook/list-v2";
constexpr const char* kPostPath = "/ai/api/social/guestbook/post-v2";
constexpr const char* kReactionPath = "/ai/api/social/guestbook/reaction";
constexpr const char* kDeletePath = "/ai/api/social/guestbook/delete";
constexpr const char* kMarkPath = "/ai/api/social/guestbook/mark-viewed";
constexpr const char* kUploadPath = "/ai/api/image/upload";

QString labelText(QWidget* parent, const QString& name) {
    auto* label = parent ? parent->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

// Wraps raw JSON array text in the success envelope the list endpoint answers with, with the notes
// under "messages", so a test can hand the wall any list of notes.
ScriptedAnswer notes(const char* text) {
    return ScriptedAnswer::json(Json{{"success", true}, {"messages", Json::parse(text)}});
}

// Notes of every shape the wall must cope with.
const char* const kOddNotes =
    "["
    "{\"id\": 10, \"author_id\": 7, \"owner_id\": 1, \"content\": \"无色\", \"rotation\": \"tilted\", \"mood_tag\": "
    "\"nope\","
    "\"reactions\": {\"wow\": {}, \"like\": {\"count\": 4}}},"
    "{\"id\": 11, \"author_id\": 7, \"owner_id\": 8, \"author_username\": \"\", \"bg_color\": \"pink\", \"rotation\": "
    "\"-2.5\","
    "\"images\": [{\"file_path\": \"a.png\"}, {\"file_path\": \"b.png\"}],"
    "\"replies\": [{\"id\": 20, \"author_id\": 1, \"content\": \"我的\"}, {\"id\": 21, \"author_id\": 9, \"content\": "
    "\"别人的\"}]},"
    "{\"id\": 12, \"author_id\": 1, \"owner_id\": 8, \"bg_color\": \"#80FF0000\", \"rotation\": true,"
    "\"images\": [{\"file_path\": \"a.png\"}, {\"file_path\": \"b.png\"}, {\"file_path\": \"c.png\"}]},"
    "{\"id\": 13, \"author_id\": 7, \"owner_id\": 1, \"images\": [], \"image_path\": \"one.png\", \"created_at\": "
    "\"上周\"}]";

// A successful upload answer whose file path is built from the id. For example, 81 gives the path
// "/api/file/81/download", and the page keeps 81 in its uploaded ids.
ScriptedAnswer uploaded(qint64 id) {
    return ScriptedAnswer::json(Json{
        {"success", true}, {"image", {{"id", id}, {"file_path", QStringLiteral("/api/file/%1/download").arg(id)}}}});
}

// Waits for the next load of the wall to have been shown.
bool reloaded(SocialScene& s, int before) {
    // Counting from before means a load that already happened cannot satisfy the wait; one more
    // list request is needed. The second wait covers the gap between the request going out and the
    // answer being shown, since isLoading stays true until then.
    return s.waitForRequests(kListPath, before + 1) && QTest::qWaitFor([&] { return !s.wall->isLoading(); });
}
// Writes a 64x48 PNG of one colour into the scene's pictures folder, so the demo upload has a real
// file to read. The test can later check a pixel of the picture the wall serves back. The returned
// name is what the page's picked items report as file.name.
PickedFile picture(SocialScene& s, const QString& name, QColor color) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const QString path = QDir(s.pictures.path()).filePath(QStringLiteral("picked-") + name);
    image.save(path, "PNG");
    return {path, name};
}
// Opens the post page from the wall's button.
PostStickyNotePage* openPostPage(SocialScene& s) {
    // Returns nullptr if either the page never reaches the top or it never finishes loading.
    // Callers then fail on QVERIFY(page) rather than on a later null dereference.
    QTest::mouseClick(s.wall->findChild<QPushButton*>("postNoteButton"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return s.app.topPage() == QStringLiteral("postStickyNotePage"); })) return nullptr;
    auto* page = qobject_cast<PostStickyNotePage*>(s.app.navigator().currentPage());
    return QTest::qWaitFor([&] { return !page->isLoading(); }) ? page : nullptr;
}

// A long wall in the demo world: notes 101 on, the newest last, some with pictures and replies.
void seedLongWall(SocialScene& s, int count) {
    // Ids run on from 101. Every fourth note (i % 4 == 0) is followed by a reply that takes the
    // next id. For 120 notes that makes 30 replies and 150 ids, so the last note, i = 119 with no
    // reply, is 250.
    Json& notes = s.state("notes");
    qint64 id = 101;
    for (int i = 0; i < count; ++i) {
        const qint64 note = id++;
        Json images = Json::array();
        // Picture counts cycle 0, 1, 2 with i, so the long wall mixes cards with no pictures, one,
        // and two.
        for (int k = 0; k < i % 3; ++k)
            images.push_back({{"file_path", QStringLiteral("uploads/guestbook/n%1-%2.jpg").arg(note).arg(k)}});
        // The rotation runs from -2 to 2 degrees with i % 5. The author alternates between 2 and
        // 3, and the like count runs from 1 to 4.
        notes.push_back({{"id", note},
                         {"owner_id", 1},
                         {"author_id", 2 + i % 2},
                         {"content", QStringLiteral("第 %1 张便签").arg(note)},
                         {"mood_tag", "happy"},
                         {"bg_color", "#FFF9C4"},
                         {"rotation", double(i % 5) - 2},
                         {"images", images},
                         {"parent_id", nullptr},
                         {"visibility", "all_friends"},
                         {"reactions", {{"like", {{"count", 1 + i % 4}}}}},
                         {"created_at", "2024-05-01 08:00:00"},
                         {"viewed", true}});
        // The reply's parent_id is the note just pushed, so it shows inside that note's card
        // rather than as a card of its own.
        if (i % 4 == 0)
            notes.push_back({{"id", id++},
                             {"owner_id", 1},
                             {"author_id", 3},
                             {"content", QStringLiteral("回复 %1").arg(note)},
                             {"rotation", 0},
                             {"images", Json::array()},
                             {"parent_id", note},
                             {"reactions", Json::object()},
                             {"created_at", "2024-05-01 09:00:00"},
                             {"viewed", true}});
    }
}

// What a card shows, as one text: its labels in order.
QString cardContent(QWidget* card) {
    // Labels come in findChildren order as objectName=text joined by '|'. Two cards give the same
    // string only when the same labels show the same texts, which is how a rebuilt or
    // scrolled-back card is compared with what it showed before.
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>()) texts << label->objectName() + '=' + label->text();
    return texts.join(QLatin1Char('|'));
}

// Goes through the wall's notes in order and keeps only the cards the list has actually built. A
// note without a readable id asks for card 0. QPointer lets a test later tell whether a card it
// collected has since been deleted.
QList<QPointer<StickyNoteCard>> builtCards(GuestbookPage* wall) {
    QList<QPointer<StickyNoteCard>> cards;
    for (const Json& note : wall->notes())
        if (StickyNoteCard* card = wall->list()->builtCard(json::lenientId(note, "id").value_or(0))) cards << card;
    return cards;
}

// In a picture of the list's sight: the rows of it that some card covers, and of each card in
// sight, how much of its part in sight shows its paper's colour (a card placed but not painted
// shows the page's ground there).
struct SightPaint {
    // The number of viewport rows with at least one card over them, whatever that card's paint.
    int covered = 0;
    // The object names of the cards in sight whose paper colour was not found on screen.
    QStringList unpainted;
};
SightPaint paintOfSight(GuestbookPage* wall) {
    QWidget* viewport = wall->list()->viewport();
    // The grab is in device pixels, while card geometry is in logical pixels. Each sample point is
    // therefore scaled by the image's device pixel ratio below.
    const QImage sight = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = sight.devicePixelRatio();
    SightPaint out;
    // One flag per logical row of the viewport. A row counts once however many cards overlap it.
    QList<bool> rows(viewport->height(), false);
    for (const QPointer<StickyNoteCard>& card : builtCards(wall)) {
        // The card's rectangle in viewport coordinates, clipped to the viewport. A card partly
        // scrolled out counts only for its part in sight.
        const QRect place = QRect(card->mapTo(viewport, QPoint(0, 0)), card->size()) & viewport->rect();
        if (!card->isVisible() || place.isEmpty()) continue;
        for (int y = place.top(); y <= place.bottom(); ++y) rows[y] = true;
        // A card with fewer than 40 rows in sight still counts toward coverage, but it is too thin
        // a strip to judge its paint.
        if (place.height() < 40) continue;
        const QColor paper = card->paperColor();
        int near = 0, all = 0;
        // Samples every third pixel each way and keeps 16 pixels off each side. The paper is
        // painted 12 in from the card's sides, so the samples stay on the paper even when it is
        // tilted a little.
        for (int y = place.top(); y <= place.bottom(); y += 3)
            for (int x = place.left() + 16; x < place.right() - 16; x += 3) {
                const QColor seen = sight.pixelColor(QPoint(int(x * ratio), int(y * ratio)));
                ++all;
                // A sample matches when each of red, green and blue is within 15 of the paper
                // colour.
                near += std::abs(seen.red() - paper.red()) < 16 && std::abs(seen.green() - paper.green()) < 16 &&
                        std::abs(seen.blue() - paper.blue()) < 16;
            }
        // A card is unpainted when it gave no samples or fewer than a quarter matched. With 100
        // samples, 24 matches gives 96 < 100, which is unpainted, while 25 gives 100, which is
        // painted.
        if (all == 0 || near * 4 < all) out.unpainted << card->objectName();
    }
    out.covered = int(rows.count(true));
    return out;
}

}  // namespace

class TestGuestbookPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends QStandardPaths locations to test folders, so the tests never write into the
    // user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The demo world holds two notes. Opening the wall marks them viewed, which clears the unread
    // count and hides the wall tab's badge.
    void wallShowsTheNotesAndIsMarkedViewedOnce() {
        SocialScene s;
        QVERIFY(s.openWall());
        QCOMPARE(s.wall->notes().size(), size_t(2));
        QCOMPARE(s.centre->wallUnreadCount(), qint64(0));
        QVERIFY(!s.centre->findChild<QLabel*>("socialTabWallBadge")->isVisibleTo(s.centre));
        // card(1) is note id 1. It is written by someone else on the user's own wall, which is why
        // the delete action is offered below.
        StickyNoteCard* birthday = s.wall->card(1);
        QVERIFY(birthday);
        QCOMPARE(labelText(birthday, "noteAuthor"), QStringLiteral("小明"));
        QCOMPARE(labelText(birthday, "noteMood"), QStringLiteral("😊"));
        QCOMPARE(labelText(birthday, "noteContent"), QStringLiteral("生日快乐！"));
        QCOMPARE(birthday->rotation(), -2.5);
        QCOMPARE(birthday->paperColor().rgba(), QRgb(0xFFFFF59D));
        QCOMPARE(labelText(birthday->findChild<QWidget*>("noteReaction_like"), "reactionEmoji"), QStringLiteral("👍"));
        QCOMPARE(labelText(birthday->findChild<QWidget*>("noteReaction_like"), "reactionCount"), QStringLiteral("2"));
        QVERIFY(birthday->findChild<QWidget*>("notePicture_0"));
        // Another's note on the user's own wall: the owner deletes it.
        QVERIFY(birthday->findChild<QAction*>("noteMenu_delete"));
        StickyNoteCard* thanks = s.wall->card(2);
        QCOMPARE(thanks->rotation(), 1.5);
        QCOMPARE(labelText(thanks->findChild<QWidget*>("noteReply_3"), "replyAuthor"), QStringLiteral("demo"));
        // Server order, newest first.
        QCOMPARE(json::lenientId(s.wall->notes()[0], "id"), std::optional<qint64>(2));
        // One mark-viewed request on opening. The F5 reload below must not send a second one.
        QCOMPARE(s.requests(kMarkPath), 1);
        const int loads = s.requests(kListPath);
        QTest::keyClick(s.centre, Qt::Key_F5);
        QVERIFY(reloaded(s, loads));
        // Gives a late mark-viewed request time to be counted before the test asserts that none
        // came.
        QTest::qWait(100);
        QCOMPARE(s.requests(kMarkPath), 1);
    }

    // Each odd note has values the wall cannot use as given: no bg_color, a word as rotation, an
    // unknown mood, no author name. The card falls back to defaults for each.
    void cardsReadWhatTheBackendSends() {
        SocialScene s;
        s.app.backend().script("GET", kListPath, notes(kOddNotes));
        QVERIFY(s.openWall());
        StickyNoteCard* plainNote = s.wall->card(10);
        QVERIFY(plainNote);
        // Note 10 has no bg_color, so it gets the default paper. The rotation "tilted" reads as 0,
        // and the mood "nope" shows no mood label at all.
        QCOMPARE(plainNote->paperColor().rgba(), QRgb(0xFFFFF9C4));
        QCOMPARE(plainNote->rotation(), 0.0);
        QVERIFY(!plainNote->findChild<QLabel*>("noteMood"));
        QCOMPARE(labelText(plainNote, "noteAuthor"), QStringLiteral("未知用户"));
        // In the server's order; a type without an emoji shows itself, a missing count is 0.
        auto* chips = plainNote->findChild<QWidget*>("noteReactions");
        QStringList order;
        for (QWidget* w : chips->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) order << w->objectName();
        QCOMPARE(order, QStringList({"noteReaction_wow", "noteReaction_like", "noteAddReaction"}));
        QCOMPARE(labelText(chips->findChild<QWidget*>("noteReaction_wow"), "reactionEmoji"), QStringLiteral("wow"));
        QCOMPARE(labelText(chips->findChild<QWidget*>("noteReaction_wow"), "reactionCount"), QStringLiteral("0"));

        // Note 11 is neither written nor owned by user 1, so only reporting is offered. An empty
        // author_username shows empty rather than the unknown-user text, and "pink" is not a
        // colour code, so the paper is the default. The string "-2.5" is read as a number.
        StickyNoteCard* others = s.wall->card(11);
        QCOMPARE(others->paperColor().rgba(), QRgb(0xFFFFF9C4));
        QCOMPARE(others->rotation(), -2.5);
        QCOMPARE(labelText(others, "noteAuthor"), QString());
        QVERIFY(others->findChild<QAction*>("noteMenu_report"));
        QVERIFY(!others->findChild<QAction*>("noteMenu_delete"));
        // Two pictures are shown at 160x160 each. Note 12 below has three, shown at 100x100.
        QCOMPARE(others->findChild<QWidget*>("notePicture_1")->size(), QSize(160, 160));
        // Relative picture paths are resolved against the API base, so "one.png" becomes base +
        // "/one.png".
        const QString base = s.app.root().context().api.apiBaseUrl();

        // Note 12 is written by user 1, so its writer may delete it. "#80FF0000" keeps its 0x80
        // alpha, and rotation true is not a number, so it reads as 0.
        StickyNoteCard* mine = s.wall->card(12);
        QCOMPARE(mine->paperColor().rgba(), QRgb(0x80FF0000));
        QCOMPARE(mine->rotation(), 0.0);
        QVERIFY(mine->findChild<QAction*>("noteMenu_delete"));
        QCOMPARE(mine->findChild<QWidget*>("notePicture_2")->size(), QSize(100, 100));

        // Note 13 has an empty images array but an image_path. That one picture shows alone, 150
        // high and wider than 200.
        StickyNoteCard* single = s.wall->card(13);
        QWidget* one = single->findChild<QWidget*>("notePicture_0");
        QCOMPARE(one->height(), 150);
        QVERIFY(one->width() > 200);
        QVERIFY(!single->findChild<QWidget*>("notePicture_1"));
        QCOMPARE(labelText(single, "noteTime"), QStringLiteral("上周"));
        // Fetched once painted: a picture that does not load shows the grey box.
        s.wall->findChild<QScrollArea*>("guestbookList")->ensureWidgetVisible(one);
        QTRY_VERIFY(one->findChild<QLabel*>("notePictureBroken")->isVisible());
        QCOMPARE(one->findChild<NetworkImage*>()->url(), QUrl(base + "/one.png"));

        // The reply of the user is deleted, another's reported: a long press offers one of them.
        QTest::mouseClick(others->findChild<QWidget*>("noteReply_21"), Qt::RightButton);
        auto* report = s.waitForTopLevel<ReportDialog>("reportDialog");
        QVERIFY(report);
        QCOMPARE(report->windowTitle(), QStringLiteral("举报回复"));
        // scriptOnce makes only the first report fail. The retry after the button is enabled again
        // gets the world's normal answer.
        s.app.backend().scriptOnce("POST", "/ai/api/social/report", ScriptedAnswer::json(500, {{"message", "忙"}}));
        QTest::mouseClick(report->findChild<QPushButton*>("reportSubmit"), Qt::LeftButton);
        // Shown in the dialog, where the user is looking, not under it in the main window.
        QVERIFY(s.waitForSnack(QStringLiteral("举报失败: Exception: 忙"), report));
        QVERIFY(!s.snacks().shownMessages().contains(QStringLiteral("举报失败: Exception: 忙")));
        QTRY_VERIFY(report->findChild<QPushButton*>("reportSubmit")->isEnabled());
        QTest::mouseClick(report->findChild<QPushButton*>("reportSubmit"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("举报已提交，我们会尽快处理")));
        // The report names the reply as a guestbook_message, with the default reason "harassment"
        // and empty details.
        QCOMPARE(
            s.app.backend().requestsTo("/ai/api/social/report").last().json(),
            Json::parse(
                R"({"target_type": "guestbook_message", "target_id": 21, "reason": "harassment", "details": ""})"));
        QTRY_VERIFY(!SocialScene::shown("reportDialog"));
        // Reply 20 is by user 1, so a right click asks to delete it. Cancelling must send no
        // delete request.
        QTest::mouseClick(others->findChild<QWidget*>("noteReply_20"), Qt::RightButton);
        auto* box = s.waitForTopLevel<QDialog>("deleteNoteDialog");
        QVERIFY(box);
        QTest::mouseClick(box->findChild<QPushButton*>("deleteNoteCancel"), Qt::LeftButton);
        QTRY_VERIFY(!SocialScene::shown("deleteNoteDialog"));
        QCOMPARE(s.requests(kDeletePath), 0);
    }

    // The first load is answered after 800 ms with a stale list. The second load starts after the
    // first request is out and finishes first. The wall must keep the newer result.
    void theLoadStartedLastSetsTheListAndAFailedOneKeepsIt() {
        SocialScene s;
        QVERIFY(s.openWall());
        s.app.backend().scriptOnce("GET", kListPath, notes(R"([{"id": 99, "content": "旧的"}])").after(800));
        const int loads = s.requests(kListPath);
        auto first = s.wall->loadMessages();
        QVERIFY(s.waitForRequests(kListPath, loads + 1));
        runTask(s.wall->loadMessages());
        // Not loading although the first load is still pending, so the flag follows the newest
        // load only.
        QVERIFY(!s.wall->isLoading());
        // Lets the slow first load finish. Its note 99 must not replace the two notes the second
        // load brought.
        runTask(std::move(first));
        QCOMPARE(s.wall->notes().size(), size_t(2));
        QVERIFY(!s.wall->card(99));
        QVERIFY(s.wall->card(1));

        // A 500 with an empty body gives the generic load-failure text. The notes already shown
        // stay, and their cards stay visible.
        s.app.backend().scriptOnce("GET", kListPath, ScriptedAnswer::json(500, Json::object()));
        runTask(s.wall->loadMessages());
        QVERIFY(s.waitForSnack(QStringLiteral("加载失败: Exception: 获取便签列表失败")));
        QVERIFY(!s.wall->isLoading());
        QVERIFY(s.wall->card(1) && s.wall->card(2));
        QTRY_VERIFY(s.wall->card(1)->isVisible());
    }

    // Reacting with like to note 1 raises its count from 2 to 3. After the reload only that card
    // is built again: cardsBuilt grows by exactly 1 and card(2) is the same object.
    void reactionsAddOneEachAndReloadOnlyTheChangedCard() {
        SocialScene s;
        QVERIFY(s.openWall());
        StickyNoteCard* thanks = s.wall->card(2);
        const int built = s.wall->cardsBuilt();
        int loads = s.requests(kListPath);
        QTest::mouseClick(s.wall->card(1)->findChild<QWidget*>("noteReaction_like"), Qt::LeftButton);
        QVERIFY(reloaded(s, loads));
        QCOMPARE(s.app.backend().requestsTo(kReactionPath).last().json(),
                 Json::parse(R"({"message_id": 1, "reaction_type": "like"})"));
        QTRY_COMPARE(labelText(s.wall->card(1)->findChild<QWidget*>("noteReaction_like"), "reactionCount"),
                     QStringLiteral("3"));
        QCOMPARE(s.wall->cardsBuilt(), built + 1);
        QCOMPARE(s.wall->card(2), thanks);

        loads = s.requests(kListPath);
        // The add chip opens a sheet offering like, love and haha in that order. Picking haha
        // gives note 2 a new chip with count 1.
        QTest::mouseClick(thanks->findChild<QWidget*>("noteAddReaction"), Qt::LeftButton);
        BottomSheet* sheet = s.waitForSheet("reactionPickerSheet");
        QVERIFY(sheet);
        QStringList options;
        for (QWidget* w : sheet->content()->findChildren<QWidget*>())
            if (w->objectName().startsWith("reactionOption_")) options << w->objectName();
        QCOMPARE(options, QStringList({"reactionOption_like", "reactionOption_love", "reactionOption_haha"}));
        QTest::mouseClick(sheet->content()->findChild<QWidget*>("reactionOption_haha"), Qt::LeftButton);
        QVERIFY(reloaded(s, loads));
        QTRY_VERIFY(s.wall->card(2)->findChild<QWidget*>("noteReaction_haha"));
        QCOMPARE(labelText(s.wall->card(2)->findChild<QWidget*>("noteReaction_haha"), "reactionCount"),
                 QStringLiteral("1"));

        // A failed reaction shows the server's message and must not reload the wall.
        s.app.backend().scriptOnce("POST", kReactionPath, ScriptedAnswer::json(400, {{"message", "太快了"}}));
        loads = s.requests(kListPath);
        runTask(s.wall->addReaction(1, QStringLiteral("love")));
        QVERIFY(s.waitForSnack(QStringLiteral("添加表情失败: Exception: 太快了")));
        // Gives a stray reload time to show up before the list request count is compared.
        QTest::qWait(100);
        QCOMPARE(s.requests(kListPath), loads);
    }

    void aFailedReplyKeepsItsText() {
        SocialScene s;
        QVERIFY(s.openWall());
        QTest::mouseClick(s.wall->card(1)->findChild<QWidget*>("noteReplyBar"), Qt::LeftButton);
        auto* dialog = s.waitForTopLevel<ReplyDialog>("replyDialog");
        QVERIFY(dialog);
        // The reply dialog offers 18 emoji buttons.
        QCOMPARE(dialog->findChildren<QPushButton*>(QRegularExpression("^replyEmoji_")).size(), 18);
        // Text of spaces only: send does nothing. No post request goes out and the dialog stays
        // open.
        dialog->field()->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(dialog->findChild<QPushButton*>("replySend"), Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(s.requests(kPostPath), 0);
        QVERIFY(dialog->isVisible());
        dialog->field()->setPlainText(QStringLiteral(" 谢谢 "));
        // The cursor stays at the start: the emojis still go to the end, in the order tapped.
        dialog->field()->moveCursor(QTextCursor::Start);
        QTest::mouseClick(dialog->findChild<QPushButton*>("replyEmoji_0"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>("replyEmoji_3"), Qt::LeftButton);
        // Emoji 0 and then emoji 3 were appended at the end, although the cursor stood at the
        // start.
        QCOMPARE(dialog->field()->toPlainText(), QStringLiteral(" 谢谢 😊👍"));

        // The failed send shows its snack inside the dialog, keeps the typed text, and enables
        // send again for a retry.
        s.app.backend().scriptOnce("POST", kPostPath, ScriptedAnswer::json(500, {{"message", "服务器忙"}}));
        QTest::mouseClick(dialog->findChild<QPushButton*>("replySend"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("回复失败: Exception: 服务器忙"), dialog));
        QVERIFY(!s.snacks().shownMessages().contains(QStringLiteral("回复失败: Exception: 服务器忙")));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->field()->toPlainText(), QStringLiteral(" 谢谢 😊👍"));
        QTRY_VERIFY(dialog->findChild<QPushButton*>("replySend")->isEnabled());

        const int loads = s.requests(kListPath);
        // The third send gets the world's normal answer.
        QTest::mouseClick(dialog->findChild<QPushButton*>("replySend"), Qt::LeftButton);
        // While the reply is sent the dialog cannot be left.
        QCOMPARE(dialog->findChild<QPushButton*>("replySend")->text(), QStringLiteral("发送中..."));
        QVERIFY(!dialog->findChild<QPushButton*>("replyCancel")->isEnabled());
        // Escape while sending must not close the dialog.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QVERIFY(s.waitForSnack(QStringLiteral("回复成功")));
        QTRY_VERIFY(!SocialScene::shown("replyDialog"));
        const Json body = s.app.backend().requestsTo(kPostPath).last().json();
        // The sent content is trimmed: " 谢谢 😊👍" becomes "谢谢 😊👍". A reply carries parent_id 1, a
        // null mood_tag and no visibility.
        QCOMPARE(body.at("content"), Json("谢谢 😊👍"));
        QCOMPARE(body.at("owner_id"), Json(2));  // the writer of the note
        QCOMPARE(body.at("parent_id"), Json(1));
        QCOMPARE(body.at("mood_tag"), Json());
        QVERIFY(!body.contains("visibility"));
        QVERIFY(reloaded(s, loads));
        // The demo world gives the new reply id 4, after the existing ids 1 to 3, so it shows as
        // noteReply_4 in note 1's card.
        QTRY_VERIFY(s.wall->card(1)->findChild<QWidget*>("noteReply_4"));
    }

    void theUserDeletesOwnReply() {
        SocialScene s;
        QVERIFY(s.openWall());
        const int loads = s.requests(kListPath);
        // Reply 3 is by the user, so a right click leads to the delete confirmation.
        QTest::mouseClick(s.wall->card(2)->findChild<QWidget*>("noteReply_3"), Qt::RightButton);
        auto* box = s.waitForTopLevel<QDialog>("deleteNoteDialog");
        QVERIFY(box);
        QCOMPARE(box->findChild<QLabel*>("qt_msgbox_label")->text(), QStringLiteral("确定要删除这张便签吗？"));
        QTest::mouseClick(box->findChild<QPushButton*>("deleteNoteConfirm"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("已删除")));
        // Deleting a reply uses the same delete endpoint as a note, keyed by message_id.
        QCOMPARE(s.app.backend().requestsTo(kDeletePath).last().json(), Json::parse(R"({"message_id": 3})"));
        QVERIFY(reloaded(s, loads));
        QTRY_VERIFY(!s.wall->card(2)->findChild<QWidget*>("noteReply_3"));
    }

    // Note 1 has one picture, so the viewer hides its counter. The loaded slide allows zoom beyond
    // 1.
    void aPictureOpensInTheViewerAndIsSavedWithoutReplacingAFile() {
        SocialScene s;
        QVERIFY(s.openWall());
        QTest::mouseClick(s.wall->card(1)->findChild<QWidget*>("notePicture_0"), Qt::LeftButton);
        auto* viewer = s.waitForTopLevel<NotePictureViewer>("notePictureViewer");
        QVERIFY(viewer);
        QVERIFY(!viewer->findChild<QLabel*>("noteViewerCounter")->isVisible());
        QTRY_VERIFY(viewer->currentSlide() && !viewer->currentSlide()->view()->image().isNull());
        QCOMPARE(viewer->currentSlide()->view()->maxZoom() > 1, true);

        auto* download = viewer->findChild<QToolButton*>("noteViewerDownload");
        QTest::mouseClick(download, Qt::LeftButton);
        // In the viewer's window, above its download button.
        QVERIFY(s.waitForSnack(QStringLiteral("正在下载图片..."), viewer));
        QVERIFY(s.waitForSnack(QStringLiteral("图片已保存: cake.jpg"), viewer));
        QVERIFY(s.snacks().shownMessages().filter(QStringLiteral("图片")).isEmpty());
        auto* bar = viewer->findChild<QWidget*>(QStringLiteral("snackBar"));
        QVERIFY(bar && bar->window() == viewer);
        // The viewer's snack bar must sit above the download button so it does not cover it.
        QTRY_VERIFY(bar->isVisible() && bar->geometry().bottom() < download->geometry().top());
        QTest::mouseClick(download, Qt::LeftButton);
        // A second download of the same picture is saved as "cake (1).jpg" beside "cake.jpg", and
        // both files exist.
        QVERIFY(s.waitForSnack(QStringLiteral("图片已保存: cake (1).jpg")));
        QDir folder(s.pictures.path());
        QVERIFY(folder.exists("cake.jpg") && folder.exists("cake (1).jpg"));
        QVERIFY(QImage(folder.filePath("cake.jpg")).width() > 0);

        // With no pictures folder, downloading fails with a message instead of saving anywhere.
        s.app.services().downloads().setPicturesFolder(std::nullopt);
        QTest::mouseClick(download, Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("下载失败: Exception: 无法获取保存路径")));
        QTest::mouseClick(viewer->findChild<QToolButton*>("noteViewerClose"), Qt::LeftButton);
        QTRY_VERIFY(!SocialScene::shown("notePictureViewer"));

        // Three pictures opened at the last: the counter follows the moves.
        const QString base = s.app.root().context().api.apiBaseUrl();
        // Opened at index 2 of three, the counter reads "3 / 3" because it counts from 1. The Left
        // key moves to "2 / 3".
        auto open = s.wall->showImageViewer(
            {base + "/uploads/guestbook/a.jpg", base + "/uploads/guestbook/b.jpg", base + "/uploads/guestbook/c.jpg"},
            2);
        viewer = s.waitForTopLevel<NotePictureViewer>("notePictureViewer");
        QCOMPARE(viewer->findChild<QLabel*>("noteViewerCounter")->text(), QStringLiteral("3 / 3"));
        QTest::keyClick(viewer, Qt::Key_Left);
        QCOMPARE(viewer->findChild<QLabel*>("noteViewerCounter")->text(), QStringLiteral("2 / 3"));
        QTest::keyClick(viewer, Qt::Key_Escape);
        // Escape closes the viewer. Awaiting the open task lets it finish before the scene is torn
        // down.
        runTask(std::move(open));
    }

    // ---- posting ----

    void aNoteWithAMoodAndAPictureIsPosted() {
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        // The post page opened from the user's own wall writes to owner 1.
        QCOMPARE(page->ownerId(), qint64(1));
        page->textField()->setPlainText(QStringLiteral("今天很开心"));
        QTest::mouseClick(page->findChild<QWidget*>("moodChip_happy"), Qt::LeftButton);
        // Swatch 2 sends bg_color "#C8E6C9", and the new card shows that colour.
        QTest::mouseClick(page->findChild<QWidget*>("colorSwatch_2"), Qt::LeftButton);
        QCOMPARE(page->findChild<QWidget*>("colorSwatch_2")->property("chosen"), QVariant(true));
        s.app.imagePicker().pictures = {picture(s, "sun.png", Qt::yellow)};
        QTest::mouseClick(page->findChild<QWidget*>("addPictureTile"), Qt::LeftButton);
        // The scene's picker hands back the one picture set here, and it is uploaded at once. The
        // add tile's counter then reads "(1/3)".
        QVERIFY(s.waitForSnack(QStringLiteral("成功上传1张图片")));
        QCOMPARE(page->pictures().uploadedIds().size(), 1);
        QCOMPARE(labelText(page, "addPictureText"), QStringLiteral("添加图片 (1/3)"));
        const int loads = s.requests(kListPath);
        QTest::mouseClick(page->findChild<QPushButton*>("postNoteSubmit"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("便签发布成功")));
        // Posting closes the post page and returns to the social centre.
        QCOMPARE(s.app.topPage(), QStringLiteral("socialCenterPage"));
        const Json body = s.app.backend().requestsTo(kPostPath).last().json();
        QCOMPARE(body.at("content"), Json("今天很开心"));
        QCOMPARE(body.at("owner_id"), Json(1));
        QCOMPARE(body.at("mood_tag"), Json("happy"));
        QCOMPARE(body.at("bg_color"), Json("#C8E6C9"));
        QCOMPARE(body.at("image_ids").size(), size_t(1));
        // image_id repeats the first of image_ids. The default visibility is all_friends, sent
        // with no friend list.
        QCOMPARE(body.at("image_id"), body.at("image_ids")[0]);
        QCOMPARE(body.at("visibility"), Json("all_friends"));
        QVERIFY(!body.contains("visible_to_users"));
        QVERIFY(reloaded(s, loads));
        // The demo world gives the posted note id 4.
        QTRY_VERIFY(s.wall->card(4));
        StickyNoteCard* posted = s.wall->card(4);
        QCOMPARE(labelText(posted, "noteMood"), QStringLiteral("😊"));
        QCOMPARE(posted->paperColor().rgba(), QRgb(0xFFC8E6C9));
        // Its picture is served where the wall asks for it.
        QTest::mouseClick(posted->findChild<QWidget*>("notePicture_0"), Qt::LeftButton);
        auto* viewer = s.waitForTopLevel<NotePictureViewer>("notePictureViewer");
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->currentSlide() && !viewer->currentSlide()->view()->image().isNull());
        QCOMPARE(viewer->currentSlide()->view()->image().pixelColor(10, 10), QColor(Qt::yellow));
        viewer->reject();
    }

    void postingRules() {
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        // Blank text: nothing is sent.
        page->textField()->setPlainText(QStringLiteral("  \n "));
        QTest::mouseClick(page->findChild<QPushButton*>("postNoteSubmit"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("请输入便签内容")));
        QCOMPARE(s.requests(kPostPath), 0);
        // No more than 500 characters go in.
        page->textField()->setPlainText(QString(499, QLatin1Char('a')));
        page->textField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(page->textField(), QStringLiteral("bcd"));
        QCOMPARE(page->textField()->toPlainText().size(), 500);
        QCOMPARE(labelText(page, "noteTextCounter"), QStringLiteral("500/500"));
        page->textField()->setPlainText(QStringLiteral("给朋友们"));
        // The chosen mood chip again clears the mood.
        QTest::mouseClick(page->findChild<QWidget*>("moodChip_cheer"), Qt::LeftButton);
        QCOMPARE(page->moodTag(), std::optional<QString>("cheer"));
        QTest::mouseClick(page->findChild<QWidget*>("moodChip_cheer"), Qt::LeftButton);
        QCOMPARE(page->moodTag(), std::nullopt);
        // The start colour is offered first, so its swatch is marked.
        QCOMPARE(page->findChild<QWidget*>("colorSwatch_0")->property("chosen"), QVariant(true));

        // Two chosen friends are counted and sent; "private" keeps them but does not send them.
        QTest::mouseClick(page->findChild<QWidget*>("visibility_specific_friends"), Qt::LeftButton);
        auto* chooser = s.waitForTopLevel<QDialog>("friendChooserDialog");
        QVERIFY(chooser);
        chooser->findChild<QCheckBox*>("friendChoice_2")->setChecked(true);
        chooser->findChild<QCheckBox*>("friendChoice_3")->setChecked(true);
        QTest::mouseClick(chooser->findChild<QPushButton*>("friendChooserCancel"), Qt::LeftButton);
        QTRY_VERIFY(!SocialScene::shown("friendChooserDialog"));
        QCOMPARE(page->chosenFriends(), QList<qint64>({2, 3}));
        QCOMPARE(labelText(page->findChild<QWidget*>("visibility_specific_friends"), "visibilitySubtitle"),
                 QStringLiteral("已选择 2 位好友"));
        // A rejected post sends visible_to_users [2, 3], keeps the text, and shows the submit
        // button again.
        s.app.backend().scriptOnce("POST", kPostPath, ScriptedAnswer::json(400, {{"message", "内容违规"}}));
        QTest::mouseClick(page->findChild<QPushButton*>("postNoteSubmit"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("发布失败: Exception: 内容违规")));
        QCOMPARE(s.app.backend().requestsTo(kPostPath).last().json().at("visible_to_users"), Json::parse("[2, 3]"));
        QTRY_VERIFY(page->findChild<QPushButton*>("postNoteSubmit")->isVisible());
        QCOMPARE(page->textField()->toPlainText(), QStringLiteral("给朋友们"));

        // Choosing private resets the friends subtitle. The post then carries no friend list, a
        // null mood, the start colour, and null image_ids since no picture was added.
        QTest::mouseClick(page->findChild<QWidget*>("visibility_private"), Qt::LeftButton);
        QCOMPARE(labelText(page->findChild<QWidget*>("visibility_specific_friends"), "visibilitySubtitle"),
                 QStringLiteral("选择特定好友可见"));
        QTest::mouseClick(page->findChild<QPushButton*>("postNoteSubmit"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("便签发布成功")));
        const Json body = s.app.backend().requestsTo(kPostPath).last().json();
        QCOMPARE(body.at("visibility"), Json("private"));
        QVERIFY(!body.contains("visible_to_users"));
        QCOMPARE(body.at("mood_tag"), Json());
        QCOMPARE(body.at("bg_color"), Json("#FFF9C4"));
        QCOMPARE(body.at("image_ids"), Json());
    }

    // Each upload answer is scripted in order. The first pick gives a.png id 70 and fails b.png,
    // which is dropped from the page.
    void uploadOutcomesAndTheAddTile() {
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        // The second of two fails: one thumbnail and one id stay.
        s.app.backend().scriptOnce("POST", kUploadPath, uploaded(70));
        s.app.backend().scriptOnce("POST", kUploadPath, ScriptedAnswer::json(500, {{"error", "太大了"}}));
        s.app.imagePicker().pictures = {picture(s, "a.png", Qt::red), picture(s, "b.png", Qt::green)};
        runTask(page->pickImage());
        QVERIFY(s.waitForSnack(QStringLiteral("成功上传1张，失败1张")));
        QCOMPARE(page->pictures().size(), 1);
        QCOMPARE(page->pictures().items()[0].file.name, QStringLiteral("a.png"));
        QCOMPARE(page->pictures().uploadedIds(), QList<qint64>({70}));

        // Two more, both fail: they go, the first stays.
        s.app.backend().scriptOnce("POST", kUploadPath, ScriptedAnswer::json(500, Json::object()));
        s.app.backend().scriptOnce("POST", kUploadPath, ScriptedAnswer::json(500, Json::object()));
        s.app.imagePicker().pictures = {picture(s, "c.png", Qt::blue), picture(s, "d.png", Qt::cyan)};
        runTask(page->pickImage());
        QVERIFY(s.waitForSnack(QStringLiteral("图片上传失败，请重试")));
        QCOMPARE(page->pictures().size(), 1);

        // Three at most: the picker's extra pictures are left out and the add tile goes.
        s.app.imagePicker().pictures = {picture(s, "e.png", Qt::gray), picture(s, "f.png", Qt::black),
                                        picture(s, "g.png", Qt::white)};
        runTask(page->pickImage());
        QVERIFY(s.waitForSnack(QStringLiteral("成功上传2张图片")));
        QCOMPARE(page->pictures().size(), 3);
        QVERIFY(!page->findChild<QWidget*>("addPictureTile")->isVisibleTo(page));
        // A pick at three pictures is refused with the limit snack.
        runTask(page->pickImage());
        QVERIFY(s.waitForSnack(QStringLiteral("最多只能添加3张图片")));
        // Removing item 1 (e.png) leaves a.png and f.png, so f.png moves to index 1. Id 70 stays
        // first in the uploaded ids.
        QTest::mouseClick(page->findChild<QWidget*>("pickedPicture_1")->findChild<QToolButton*>("removePicture"),
                          Qt::LeftButton);
        QCOMPARE(page->pictures().size(), 2);
        QVERIFY(page->findChild<QWidget*>("addPictureTile")->isVisibleTo(page));
        QCOMPARE(labelText(page, "addPictureText"), QStringLiteral("添加图片 (2/3)"));
        QCOMPARE(page->pictures().items()[1].file.name, QStringLiteral("f.png"));
        QCOMPARE(page->pictures().uploadedIds().size(), 2);
        QCOMPARE(page->pictures().uploadedIds()[0], qint64(70));
    }

    void removingAPictureWhileItUploadsAndPostingDuringABatch() {
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        page->textField()->setPlainText(QStringLiteral("三张照片"));
        // Both uploads answer after 400 ms, so the batch is still running while the test acts.
        // a.png's upload comes first and gets 81, b.png's gets 82.
        s.app.backend().scriptOnce("POST", kUploadPath, uploaded(81).after(400));
        s.app.backend().scriptOnce("POST", kUploadPath, uploaded(82).after(400));
        s.app.imagePicker().pictures = {picture(s, "a.png", Qt::red), picture(s, "b.png", Qt::green)};
        auto pick = page->pickImage();
        QVERIFY(s.waitForRequests(kUploadPath, 1));
        // While uploading, the second picture shows a spinner and the add tile hides.
        QVERIFY(page->isUploading());
        QVERIFY(page->findChild<QWidget*>("pickedPicture_1")->findChild<QWidget*>("pictureUploading"));
        QVERIFY(!page->findChild<QWidget*>("addPictureTile")->isVisibleTo(page));
        // A second pick during the batch is refused with a snack asking to wait.
        runTask(page->pickImage());
        QVERIFY(s.waitForSnack(QStringLiteral("请等待当前图片上传完成")));
        // The picture uploading goes: its id never comes into the note, the other one's does.
        QTest::mouseClick(page->findChild<QWidget*>("pickedPicture_0")->findChild<QToolButton*>("removePicture"),
                          Qt::LeftButton);
        QCOMPARE(page->pictures().size(), 1);
        // "发布" while the batch runs waits for it: the remaining picture is posted.
        QTest::mouseClick(page->findChild<QPushButton*>("postNoteSubmit"), Qt::LeftButton);
        // Submitting during the batch shows the spinner while the post waits for the uploads to
        // end.
        QVERIFY(page->findChild<ProgressRing*>("postNoteSpinner")->isVisibleTo(page));
        QVERIFY(s.waitForSnack(QStringLiteral("便签发布成功")));
        // Lets the pick task finish before its result is checked against the sent note.
        runTask(std::move(pick));
        const Json body = s.app.backend().requestsTo(kPostPath).last().json();
        QCOMPARE(body.at("image_ids"), Json::parse("[82]"));
        QCOMPARE(body.at("image_id"), Json(82));
    }

    // ---- a long wall ----

    void aLongWallShowsItsFirstPageAndAChangeRebuildsOneCard() {
        SocialScene s;
        // 120 notes and 30 replies, with ids 101 to 250.
        seedLongWall(s, 120);
        QVERIFY(s.openWall());
        // The wall asks for 50, newest first.
        QCOMPARE(s.wall->notes().size(), size_t(50));
        QCOMPARE(json::lenientId(s.wall->notes()[0], "id"), std::optional<qint64>(250));
        // The list request asks for 50 notes, so only the newest 50 of the 120 come back, starting
        // at 250.
        QCOMPARE(s.app.backend().requestsTo(kListPath).last().queryValue("limit"), QStringLiteral("50"));
        // Only what is in sight is built.
        const QList<QPointer<StickyNoteCard>> before = builtCards(s.wall);
        QVERIFY(!before.isEmpty());
        QVERIFY(before.size() < 50);
        // The fiftieth note is far out of sight, so no card has been built for it.
        QVERIFY(!s.wall->list()->builtCard(json::lenientId(s.wall->notes()[49], "id").value_or(0)));

        // A reaction on the second card: that card alone is built again, with the new count.
        StickyNoteCard* second = before.at(1);
        const qint64 id = *second->noteId();
        const QString count = labelText(second->findChild<QWidget*>("noteReaction_like"), "reactionCount");
        QStringList others;
        for (int i = 0; i < before.size(); ++i)
            if (i != 1) others << cardContent(before[i]);
        const QPointer<StickyNoteCard> old = second;
        const int loads = s.requests(kListPath);
        QTest::mouseClick(second->findChild<QWidget*>("noteReaction_like"), Qt::LeftButton);
        QVERIFY(reloaded(s, loads));
        QTRY_COMPARE(labelText(s.wall->card(id)->findChild<QWidget*>("noteReaction_like"), "reactionCount"),
                     QString::number(count.toInt() + 1));
        // The old card object is deleted once its replacement is built.
        QTRY_VERIFY(!old);
        QStringList after;
        for (int i = 0; i < before.size(); ++i) {
            if (i == 1) continue;
            // Every other card is the same object and shows the same labels as before the
            // reaction.
            QVERIFY(before[i]);  // the very same card
            after << cardContent(before[i]);
        }
        QCOMPARE(after, others);

        // A reload that brings the same notes back changes nothing: no card, no place.
        const int top = s.wall->list()->verticalScrollBar()->value();
        const QList<QPointer<StickyNoteCard>> shown = builtCards(s.wall);
        QPointer<StickyNoteCard> first = s.wall->card(250);
        const QRect place = first->geometry();
        // A refresh that brings back the same notes must keep every card object, the first card's
        // geometry and the scroll position.
        s.wall->refresh();
        // loads + 1 because the reaction already caused one reload after loads was taken.
        QVERIFY(reloaded(s, loads + 1));
        QVERIFY(first->isVisible());
        for (const auto& card : shown) QVERIFY(card);
        QCOMPARE(first->geometry(), place);
        QCOMPARE(s.wall->list()->verticalScrollBar()->value(), top);
    }

    // A backend that ignores the wall's limit sends 500 notes; a long jump of the scroll bar
    // lands among cards that were never built: every card in sight is placed and painted.
    void aLongJumpPaintsTheCardsInSight_data() {
        // Each row sets a window size and a fraction of the scroll range to jump to.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("where");
        QTest::newRow("a third down, narrow") << QSize(420, 780) << 1.0 / 3;
        QTest::newRow("a third down, wide") << QSize(1000, 700) << 1.0 / 3;
        QTest::newRow("two thirds down, narrow") << QSize(420, 780) << 2.0 / 3;
        QTest::newRow("the end, narrow") << QSize(420, 780) << 1.0;
    }
    void aLongJumpPaintsTheCardsInSight() {
        QFETCH(QSize, size);
        QFETCH(double, where);
        SocialScene s;
        seedLongWall(s, 500);
        // List requests lose their limit parameter before the demo world answers them, so the wall
        // gets every seeded note. All other requests go to the world unchanged.
        s.app.backend().setFallbackHandler([world = s.world](const RecordedRequest& request) {
            if (request.path != QLatin1String(kListPath)) return world->handle(request);
            RecordedRequest all = request;
            all.query.removeAllQueryItems(QStringLiteral("limit"));
            return world->handle(all);
        });
        QVERIFY(s.openWall());
        QVERIFY(s.wall->notes().size() >= size_t(500));
        s.app.root().window().resize(size);
        GuestbookWallList* list = s.wall->list();
        QScrollBar* bar = list->verticalScrollBar();
        // Waits until the layout makes the scroll range over ten screens, so the jump really lands
        // among cards never built.
        QTRY_VERIFY(bar->maximum() > 10 * list->viewport()->height());
        // The first screen must be painted before the jump, so a failure points at the jump alone.
        QTRY_VERIFY(paintOfSight(s.wall).unpainted.isEmpty());

        bar->setValue(int(bar->maximum() * where));
        const int sight = list->viewport()->height();
        // The margins above the first card and below the last (with the room for the button).
        const int bare = where < 1 ? 8 : 8 + 80;
        // The picture is written however the check ends.
        const auto keep = qScopeGuard([&] {
            // Pictures are kept only when TOVIMO_PICTURES names a folder that can be created.
            const QString folder = qEnvironmentVariable("TOVIMO_PICTURES");
            if (folder.isEmpty() || !QDir().mkpath(folder)) return;
            // Waits one second so pictures in sight have loaded before the window is grabbed.
            QTest::qWait(1000);  // the pictures in sight come
            s.app.root().window().grab().save(QDir(folder).filePath(
                QStringLiteral("wall-jump-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(int(where * 100))));
        });
        SightPaint painted;
        // Each try stores its measurement, so a failure message reports the last rows covered and
        // the cards left unpainted.
        const auto settled = [&] {
            painted = paintOfSight(s.wall);
            return painted.covered >= sight - bare && painted.unpainted.isEmpty();
        };
        QTRY_VERIFY2(settled(), qPrintable(QStringLiteral("%1 of %2 rows covered; unpainted: %3")
                                               .arg(painted.covered)
                                               .arg(sight)
                                               .arg(painted.unpainted.join(QLatin1Char(' ')))));
    }

    void aCardScrolledOutAndBackInShowsTheSameContent() {
        SocialScene s;
        // 60 notes, enough that the first cards are far from the end of the list.
        seedLongWall(s, 60);
        QVERIFY(s.openWall());
        GuestbookWallList* list = s.wall->list();
        const qint64 firstId = *json::lenientId(s.wall->notes()[0], "id");
        const qint64 fourthId = *json::lenientId(s.wall->notes()[3], "id");
        const QString first = cardContent(s.wall->card(firstId));
        const QString fourth = cardContent(s.wall->card(fourthId));
        QScrollBar* bar = list->verticalScrollBar();
        // Screen by screen to the end: the first cards are let go far from the sight.
        QTRY_VERIFY(bar->maximum() > 0);
        // Steps one screen at a time, letting events run each step so the list sees every
        // position. setValue stops at the maximum, so the loop ends.
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + list->viewport()->height());
            QCoreApplication::processEvents();
        }
        // The first card has been released once the list is far from it.
        QTRY_VERIFY(!list->builtCard(firstId));
        bar->setValue(0);
        // Back at the top it is built again and must show exactly the labels it had before.
        QTRY_VERIFY(list->builtCard(firstId) && list->builtCard(firstId)->isVisible());
        QCOMPARE(cardContent(list->builtCard(firstId)), first);
        QCOMPARE(cardContent(s.wall->card(fourthId)), fourth);
    }

    // Values of the wrong types in one note: the others show whole, this one what it can.
    void aNoteOfWrongTypesAmongGoodOnes() {
        // Note 41 has a wrong type in every field. Note 42 has wrong types only inside its
        // reactions and replies.
        SocialScene s;
        s.app.backend().script(
            "GET", kListPath,
            notes(R"([{"id": 40, "author_username": "小明", "content": "前一张", "reactions": {"like": {"count": 2}}},
                      {"id": 41, "author_id": "x", "owner_id": [1], "author_username": 7, "content": {"a": 1},
                       "mood_tag": 5, "bg_color": 12, "rotation": {}, "images": "a.png", "image_path": 3,
                       "created_at": 20240501, "reactions": [1, 2], "replies": {"id": 1}},
                      {"id": 42, "author_username": "小红", "content": "后一张", "mood_tag": "happy",
                       "reactions": {"like": 3, "love": {"count": "many"}},
                       "replies": [7, {"id": "r", "author_username": ["x"], "content": 9, "created_at": {}},
                                   {"id": 50, "author_id": 1, "author_username": "demo", "content": "好"}]}])"));
        QVERIFY(s.openWall());
        StickyNoteCard* before = s.wall->card(40);
        StickyNoteCard* odd = s.wall->card(41);
        StickyNoteCard* after = s.wall->card(42);
        QVERIFY(before && odd && after);
        QCOMPARE(labelText(before, "noteContent"), QStringLiteral("前一张"));
        QCOMPARE(labelText(before->findChild<QWidget*>("noteReaction_like"), "reactionCount"), QStringLiteral("2"));
        // Each unreadable field falls back: unknown author, empty content and time, no rotation,
        // default paper, no pictures and no mood. A non-numeric author_id is not the user, so
        // report is offered.
        QCOMPARE(labelText(odd, "noteAuthor"), QStringLiteral("未知用户"));
        QCOMPARE(labelText(odd, "noteContent"), QString());
        QCOMPARE(labelText(odd, "noteTime"), QString());
        QCOMPARE(odd->rotation(), 0.0);
        QCOMPARE(odd->paperColor().rgba(), QRgb(0xFFFFF9C4));
        QVERIFY(!odd->findChild<QWidget*>("notePicture_0"));
        QVERIFY(!odd->findChild<QLabel*>("noteMood"));
        QVERIFY(odd->findChild<QAction*>("noteMenu_report"));
        QVERIFY(odd->findChild<QWidget*>("noteAddReaction"));
        QCOMPARE(labelText(after, "noteContent"), QStringLiteral("后一张"));
        QCOMPARE(labelText(after, "noteMood"), QStringLiteral("😊"));
        // "like": 3 is not an object and "many" is not a number, so both counts show 0.
        QCOMPARE(labelText(after->findChild<QWidget*>("noteReaction_like"), "reactionCount"), QStringLiteral("0"));
        QCOMPARE(labelText(after->findChild<QWidget*>("noteReaction_love"), "reactionCount"), QStringLiteral("0"));
        // A reply whose id cannot be read is keyed 0. Its author falls back to the unknown-user
        // text, and a good reply beside it still shows.
        QCOMPARE(labelText(after->findChild<QWidget*>("noteReply_0"), "replyAuthor"), QStringLiteral("未知用户"));
        QCOMPARE(labelText(after->findChild<QWidget*>("noteReply_50"), "replyContent"), QStringLiteral("好"));
        // One bad note must not make the whole load fail.
        QVERIFY(s.snacks().shownMessages().filter(QStringLiteral("加载失败")).isEmpty());
    }

    // ---- what the wall opens ----

    void whatTheWallOpensFitsItsWindowAndGoesWithIt_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("reply dialog") << "replyDialog";
        QTest::newRow("report dialog") << "reportDialog";
        QTest::newRow("deletion") << "deleteNoteDialog";
        QTest::newRow("picture viewer") << "notePictureViewer";
        QTest::newRow("reaction sheet") << "reactionPickerSheet";
    }
    // Each row opens one thing from note 1's card on a narrow window.
    void whatTheWallOpensFitsItsWindowAndGoesWithIt() {
        QFETCH(QString, what);
        SocialScene s;
        QVERIFY(s.openWall());
        QWidget& window = s.app.root().window();
        window.resize(420, 780);
        StickyNoteCard* card = s.wall->card(1);
        QPointer<QWidget> opened;
        if (what == QLatin1String("replyDialog")) {
            QTest::mouseClick(card->findChild<QWidget*>("noteReplyBar"), Qt::LeftButton);
            opened = s.waitForTopLevel<ReplyDialog>(what);
            QVERIFY(opened);
            // The reply dialog keeps at least 16 pixels clear of the window's width.
            QVERIFY(opened->width() <= window.width() - 16);
        } else if (what == QLatin1String("reportDialog")) {
            // The report and delete dialogs are opened directly. Their tasks are not awaited
            // because the page pops while they are open.
            fireAndForget(s.wall->showReportDialog(1, QStringLiteral("举报留言")));
            opened = s.waitForTopLevel<ReportDialog>(what);
        } else if (what == QLatin1String("deleteNoteDialog")) {
            fireAndForget(s.wall->deleteMessage(1));
            opened = s.waitForTopLevel<QDialog>(what);
        } else if (what == QLatin1String("notePictureViewer")) {
            QTest::mouseClick(card->findChild<QWidget*>("notePicture_0"), Qt::LeftButton);
            opened = s.waitForTopLevel<NotePictureViewer>(what);
        } else {
            QTest::mouseClick(card->findChild<QWidget*>("noteAddReaction"), Qt::LeftButton);
            opened = s.waitForSheet(what);
        }
        QVERIFY(opened);
        // The social centre goes (the back key): what its wall opened goes with it.
        s.app.navigator().pop();
        QTRY_COMPARE(s.app.topPage(), QStringLiteral("mainPage"));
        // opened is a QPointer, so the check passes whether the opened widget was hidden or
        // deleted.
        QTRY_VERIFY(!opened || !opened->isVisible());
        // Leaving must not send anything on behalf of the closed dialog or sheet.
        QCOMPARE(s.requests(kReactionPath) + s.requests(kDeletePath) + s.requests(kPostPath), 0);
    }

    void theReportButtonIsNamedAsItReads() {
        SocialScene s;
        QVERIFY(s.openWall());
        fireAndForget(s.wall->showReportDialog(1, QStringLiteral("举报留言")));
        auto* report = s.waitForTopLevel<ReportDialog>("reportDialog");
        QVERIFY(report);
        auto* submit = report->findChild<QPushButton*>("reportSubmit");
        QCOMPARE(submit->accessibleName(), QStringLiteral("提交举报"));
        // The report fails after 300 ms, which leaves time to check the busy state.
        s.app.backend().scriptOnce("POST", "/ai/api/social/report",
                                   ScriptedAnswer::json(500, {{"message", "忙"}}).after(300));
        QTest::mouseClick(submit, Qt::LeftButton);
        QCOMPARE(submit->text(), QStringLiteral("提交中..."));
        // The accessible name follows the button's busy text and returns once the attempt has
        // failed.
        QCOMPARE(submit->accessibleName(), QStringLiteral("提交中..."));
        // While the report is sent the dialog cannot be left.
        QVERIFY(!report->findChild<QPushButton*>("reportCancel")->isEnabled());
        QTest::keyClick(report, Qt::Key_Escape);
        QVERIFY(report->isVisible());
        QVERIFY(s.waitForSnack(QStringLiteral("举报失败: Exception: 忙")));
        QTRY_COMPARE(submit->accessibleName(), QStringLiteral("提交举报"));
        report->reject();
    }

    // ---- posting: the text, a covered page, the picker ----

    void aFullFieldKeepsItsText_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("counter");
        // a499 is 499 characters and full is 500, the field's limit.
        const QString a499(499, QLatin1Char('a'));
        const QString full = a499 + QStringLiteral("z");
        // The emoji is two UTF-16 units, yet it fills the last place whole, and the counter reads
        // "500/500".
        QTest::newRow("an emoji at 499 goes in whole") << a499 << 499 << "insert" << "😀" << a499 + "😀" << "500/500";
        // Of two pasted emoji, only the first fits.
        QTest::newRow("two emoji at 499: the first fits") << a499 << 499 << "paste" << "😀😀" << a499 + "😀" << "500/500";
        // A full field takes no more, whether typed at the start or pasted in the middle.
        QTest::newRow("typing at the start of a full field") << full << 0 << "type" << "xy" << full << "500/500";
        QTest::newRow("pasting into a full field") << full << 250 << "paste" << "你好" << full << "500/500";
        // The family emoji is several code points joined together. The counter counts it as one,
        // so "你好" plus it reads "3/500".
        QTest::newRow("a family emoji counts as one")
            << QStringLiteral("你好") << 2 << "insert" << QStringLiteral("👨‍👩‍👧") << QStringLiteral("你好👨‍👩‍👧") << "3/500";
    }
    void aFullFieldKeepsItsText() {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, counter);
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        QPlainTextEdit* field = page->textField();
        field->setPlainText(start);
        QTextCursor at = field->textCursor();
        at.setPosition(cursor);
        field->setTextCursor(at);
        field->setFocus();
        if (how == QLatin1String("type")) {
            QTest::keyClicks(field, input);
        } else if (how == QLatin1String("paste")) {
            QApplication::clipboard()->setText(input);
            field->paste();
        } else {
            field->textCursor().insertText(input);  // as an input method commits it
        }
        QCOMPARE(field->toPlainText(), expected);
        QCOMPARE(labelText(page, "noteTextCounter"), counter);
        QTest::mouseClick(page->findChild<QPushButton*>("postNoteSubmit"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("便签发布成功")));
        // The content sent is exactly what the field shows.
        QCOMPARE(s.app.backend().requestsTo(kPostPath).last().json().at("content"), Json(expected.toStdString()));
    }

    void aNotePostedWhileCoveredFinishesWhenUncovered() {
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        page->textField()->setPlainText(QStringLiteral("盖住了也要发出去"));
        // The post succeeds after 300 ms, time enough for another page to come over the post page
        // first.
        s.app.backend().scriptOnce("POST", kPostPath, ScriptedAnswer::json(Json{{"success", true}}).after(300));
        QTest::mouseClick(page->findChild<QPushButton*>("postNoteSubmit"), Qt::LeftButton);
        // Another page comes over it while the note is posted (a tapped notification).
        auto* cover = new QWidget;
        cover->setObjectName(QStringLiteral("coverPage"));
        auto covered = s.app.navigator().push(cover);
        // The post finishes while covered. The success snack is held back and the top page stays
        // the cover.
        QTRY_VERIFY(page->hasPosted());
        QCOMPARE(s.app.topPage(), QStringLiteral("coverPage"));
        QVERIFY(!s.snacks().shownMessages().contains(QStringLiteral("便签发布成功")));
        const int loads = s.requests(kListPath);
        // Uncovering shows the snack, closes the post page and reloads the wall.
        s.app.navigator().pop();
        QVERIFY(s.waitForSnack(QStringLiteral("便签发布成功")));
        QTRY_COMPARE(s.app.topPage(), QStringLiteral("socialCenterPage"));
        QVERIFY(reloaded(s, loads));
        // Lets the push task of the cover page end.
        runTask(std::move(covered));
    }

    void thePickerOffersOnlyTheRoomLeft() {
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        s.app.imagePicker().pictures = {picture(s, "a.png", Qt::red), picture(s, "b.png", Qt::green)};
        runTask(page->pickImage());
        QVERIFY(s.waitForSnack(QStringLiteral("成功上传2张图片")));
        // The picker is told how much room is left: 3 when the page is empty, 1 after two
        // pictures.
        QCOMPARE(s.app.imagePicker().calls.last().second.maxCount, 3);
        // One place left; a picker that let two be chosen anyway: one goes in, and the user hears why.
        s.app.imagePicker().pictures = {picture(s, "c.png", Qt::blue), picture(s, "d.png", Qt::cyan)};
        // This picker returns two pictures although one was asked for. Only c.png is taken, and
        // the limit snack says why.
        runTask(page->pickImage());
        QCOMPARE(s.app.imagePicker().calls.last().second.maxCount, 1);
        QVERIFY(s.waitForSnack(QStringLiteral("最多只能添加3张图片")));
        QVERIFY(s.waitForSnack(QStringLiteral("成功上传1张图片")));
        QCOMPARE(page->pictures().size(), 3);
        QCOMPARE(page->pictures().items()[2].file.name, QStringLiteral("c.png"));
    }

    // ---- a turned note ----

    void aTurnedCardKeepsItsCornersInItsRoom_data() {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wholeSize");
        // wholeSize marks rows where the turn is expected to keep the paper's size; in the others
        // the top edge's length is expected to change.
        QTest::newRow("upright") << 0.0 << QSize(420, 300) << true;
        QTest::newRow("a slight tilt anticlockwise") << -2.5 << QSize(420, 300) << true;
        QTest::newRow("the demo's largest tilt") << 3.0 << QSize(420, 260) << true;
        QTest::newRow("a tall note") << 3.0 << QSize(420, 900) << false;
        QTest::newRow("a steep turn") << 30.0 << QSize(420, 300) << false;
        QTest::newRow("on its side") << -90.0 << QSize(420, 300) << false;
    }
    void aTurnedCardKeepsItsCornersInItsRoom() {
        QFETCH(double, degrees);
        QFETCH(QSize, size);
        QFETCH(bool, wholeSize);
        const QRect card(QPoint(0, 0), size);
        // For a 420x300 card the paper is 396x284 at (12, 8). The room it may fill runs from -8 to
        // 308 down and 0 to 420 across.
        const QTransform turn = StickyNoteCard::turnFor(card, degrees);
        // The paper as the card paints it: 12 in from the sides, 8 from top and bottom.
        const QRectF paper = QRectF(card).adjusted(12, 8, -12, -8);
        const QRectF turned = turn.map(QPolygonF(paper)).boundingRect();
        // Within the card across, and within the gaps to the neighbours' papers.
        const QRectF room = QRectF(card).adjusted(0, -8, 0, 8);
        // Half a pixel of slack allows for rounding in the mapped corners.
        QVERIFY2(room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(turned),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(turned.x()).arg(turned.y()).arg(turned.width()).arg(turned.height())));
        const QLineF top(turn.map(paper.topLeft()), turn.map(paper.topRight()));
        // Comparing the turned top edge with the paper's width shows whether the turn kept the
        // paper's size.
        QCOMPARE(qFuzzyCompare(top.length(), paper.width()), wholeSize);
        // Turned clockwise on screen for a positive angle, as one piece.
        if (degrees != 0) QCOMPARE(top.p2().y() > top.p1().y(), degrees > 0);
    }

    // The wall and the post page at a narrow and a wide window, light and dark: nothing scrolls
    // sideways. With TOVIMO_PICTURES set to a folder, the pictures are written there.
    void pictures_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // Four rows: each of two window sizes in light and in dark.
        for (const QSize size : {QSize(420, 780), QSize(1000, 700)})
            for (const bool dark : {false, true})
                QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light") << size << dark;
    }
    void pictures() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        // Palette, style and font are application-wide, so the original font is saved first and
        // all three are set back at the end.
        QApplication::setPalette(shellPalette(dark));
        applyApplicationStyle(dark);
        const QFont font = QApplication::font();
        applyApplicationFont();
        SocialScene s;
        QVERIFY(s.openWall());
        QWidget& window = s.app.root().window();
        window.resize(size);
        const QString folder = qEnvironmentVariable("TOVIMO_PICTURES");
        const QString name =
            QStringLiteral("%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
        // Waits 300 ms for layout and pictures, then grabs the whole window when a folder is set.
        auto keep = [&](const QString& what) {
            QTest::qWait(300);
            if (!folder.isEmpty() && QDir().mkpath(folder))
                window.grab().save(QDir(folder).filePath(what + QLatin1Char('-') + name + QStringLiteral(".png")));
        };
        keep(QStringLiteral("wall"));
        // Nothing on the wall may scroll sideways at either width.
        QVERIFY(!s.wall->findChild<QScrollArea*>("guestbookList")->horizontalScrollBar()->isVisible());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        page->textField()->setPlainText(QStringLiteral("今天去公园散步，天气很好"));
        page->chooseMood(QStringLiteral("happy"));
        page->chooseVisibility(QStringLiteral("private"));
        keep(QStringLiteral("post"));
        QVERIFY(!page->findChild<QScrollArea*>("postNoteForm")->horizontalScrollBar()->isVisible());
        s.app.navigator().pop();
        QTRY_COMPARE(s.app.topPage(), QStringLiteral("socialCenterPage"));
        QTest::mouseClick(s.wall->card(1)->findChild<QWidget*>("noteReplyBar"), Qt::LeftButton);
        auto* reply = s.waitForTopLevel<ReplyDialog>("replyDialog");
        QVERIFY(reply);
        QTest::qWait(200);
        // The reply dialog is a top-level window of its own, so it is grabbed by itself rather
        // than through the main window.
        if (!folder.isEmpty())
            reply->grab().save(QDir(folder).filePath(QStringLiteral("reply-") + name + QStringLiteral(".png")));
        reply->reject();
        QTRY_VERIFY(!SocialScene::shown("replyDialog"));
        QTest::mouseClick(s.wall->card(1)->findChild<QWidget*>("noteAddReaction"), Qt::LeftButton);
        BottomSheet* sheet = s.waitForSheet("reactionPickerSheet");
        QVERIFY(sheet);
        keep(QStringLiteral("reactions"));
        // Closes the reaction sheet without choosing anything.
        sheet->finish();
        QApplication::setPalette(shellPalette(false));
        applyApplicationStyle(false);
        QApplication::setFont(font);
    }

    // Popping the post page without posting must not reload the wall or show the success snack.
    void leavingThePostPageChangesNothing() {
        SocialScene s;
        QVERIFY(s.openWall());
        PostStickyNotePage* page = openPostPage(s);
        QVERIFY(page);
        const int loads = s.requests(kListPath);
        s.app.navigator().pop();
        QTRY_COMPARE(s.app.topPage(), QStringLiteral("socialCenterPage"));
        // Gives a stray reload time to appear before the count is compared.
        QTest::qWait(100);
        QCOMPARE(s.requests(kListPath), loads);
        QVERIFY(!s.snacks().shownMessages().contains(QStringLiteral("便签发布成功")));
    }
};

// Builds the test runner's main, which runs every private slot in order. The .moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGuestbookPage)
#include "tst_guestbook_page.moc"
