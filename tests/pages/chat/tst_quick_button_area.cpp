// The quick buttons under the chat: which names the row shows and in what order, what a tap
// does, and the dialogs that add, hide and delete categories.

#include "support/ui/chat_fixture.h"
#include "support/ui/shown_window.h"

#include "app/app_shell.h"
#include "async/async.h"
#include "pages/chat/quick_button_area.h"
#include "widgets/contrast.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// Tests the quick-button row in two ways: through the pure quick_buttons functions for ordering,
// filtering and count parsing, and through the live chat page. For the page tests, QuickFixture
// scripts the backend answers before the page opens. The UI tests press widgets found by object
// name and find dialogs among the visible top-level widgets. They judge outcomes by the recorded
// backend requests, the area's buttonNames and data, and the snack messages. Several tests script
// the custom list again after open, so the reload that follows an add or delete sees the new list.
const QString kUsage = QStringLiteral("/ai/api/button-usage/record");
const QString kCustomList = QStringLiteral("/ai/api/custom-category/list");
const QString kSystemList = QStringLiteral("/ai/api/system-category/enabled");
const QString kStats = QStringLiteral("/ai/api/button-usage/stats");
const QString kHidden = QStringLiteral("/ai/api/button/hidden-list");
const QString kAdd = QStringLiteral("/ai/api/custom-category/add");
const QString kDelete = QStringLiteral("/ai/api/custom-category/delete");
const QString kHide = QStringLiteral("/ai/api/button/hide");

// Ids count from 1 in list order, so {"读书", "健身"} becomes [{id 1, 读书}, {id 2, 健身}]. This is why
// deleting the fixture's only category sends {"id", 1}.
Json categories(const QStringList& names) {
    Json out = Json::array();
    int id = 0;
    for (const QString& name : names) out.push_back({{"id", ++id}, {"name", name}});
    return out;
}

// Hidden widgets are skipped, so a negated QTRY on this passes as soon as a dialog closes, even
// before it is deleted. A visible top-level with the name that is not a QDialog yields nullptr
// from the cast.
QDialog* shownDialog(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// A QVERIFY2 failure here returns only from this helper. The failure is still recorded against the
// test, and the message names the missing button.
void click(QWidget* parent, const QString& name) {
    auto* button = parent->findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The text a button draws for its text: "&&" is an "&", a single "&" marks a mnemonic and is not
// drawn.
QString drawnText(const QString& text) {
    // Trace: "A&&B" appends A, then at the first "&" skips to the second and appends it, then B,
    // giving "A&B". "A&B" gives "AB", because the lone "&" is dropped and B is appended. A
    // trailing "&" falls to the continue.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        else if (text[i] == QLatin1Char('&')) continue;
        out += text[i];
    }
    return out;
}

// The chat page with the four loads answered.
struct QuickFixture {
    // The defaults give one custom category 读书, no system categories, and empty usage and hidden
    // lists. Stats entries take the shape {button_name, usage_count}. The usage path is answered
    // too, so taps can record without error.
    explicit QuickFixture(const QStringList& custom = {QStringLiteral("读书")}, const QStringList& system = {},
                          Json stats = Json::array(), Json hidden = Json::array(), const Json& profile = chatProfile())
        : chat(profile) {
        LocalBackend& b = chat.app.backend();
        b.script("POST", kCustomList,
                 ScriptedAnswer::json(Json{{"success", true}, {"categories", categories(custom)}}));
        b.script("POST", kSystemList, ScriptedAnswer::json(Json{{"success", true}, {"enabled", categories(system)}}));
        b.script("POST", kStats, ScriptedAnswer::json(Json{{"success", true}, {"stats", stats}}));
        b.script("POST", kHidden, ScriptedAnswer::json(Json{{"success", true}, {"hidden", hidden}}));
        b.script("POST", kUsage, ScriptedAnswer::json(Json{{"success", true}}));
    }
    // Returns false if the page fails to open or either load is not requested within 10 s. It
    // waits for exactly one request each to the hidden list and the custom list. The row may still
    // be unbuilt when this returns, which is why tests poll buttonNames with QTRY.
    bool open() {
        if (!chat.open()) return false;
        area = chat.page->quickButtons();
        return QTest::qWaitFor([this] { return chat.app.backend().requestsTo(kHidden).size() == 1; }, 10000) &&
               QTest::qWaitFor([this] { return chat.app.backend().requestsTo(kCustomList).size() == 1; }, 10000);
    }
    ChatFixture chat;
    // Stays null until open has reached the chat page.
    QuickButtonArea* area = nullptr;
};

}  // namespace

// Each slot builds its own QuickFixture, so backend scripts and the page do not carry over between
// tests. Only the application palette is shared, and theCollapsedArrowReads restores it.
class TestQuickButtonArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Taken together, the rows fix the order: 提醒, then 工作, then enabled system categories, then
    // custom ones, with 自定义 always last. Higher usage moves a name forward and ties keep that base
    // order. Hidden names are removed, and identical names are not merged.
    void theRowOrder_data() {
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QStringList>("custom");
        QTest::addColumn<QVariantMap>("usage");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("nothing loaded") << QStringList{} << QStringList{} << QVariantMap{} << QStringList{}
                                        << QStringList{"提醒", "工作", "自定义"};
        // 读书 at 5 outranks 工作 at 3. 提醒 keeps the front even though it has no usage.
        QTest::newRow("the most used first")
            << QStringList{} << QStringList{"读书"} << QVariantMap{{"工作", 3}, {"读书", 5}} << QStringList{}
            << QStringList{"提醒", "读书", "工作", "自定义"};
        QTest::newRow("ties keep work, system, custom")
            << QStringList{"学习", "计划"} << QStringList{"读书", "健身"} << QVariantMap{} << QStringList{}
            << QStringList{"提醒", "工作", "学习", "计划", "读书", "健身", "自定义"};
        // Hiding 提醒, 工作 and 学习 leaves only the custom 读书 before 自定义.
        QTest::newRow("hidden names go, 提醒 too")
            << QStringList{"学习"} << QStringList{"读书"} << QVariantMap{} << QStringList{"提醒", "工作", "学习"}
            << QStringList{"读书", "自定义"};
        // Both the hidden entry and the usage of 9 for 自定义 are ignored; it stays last.
        QTest::newRow("自定义 cannot be hidden") << QStringList{} << QStringList{} << QVariantMap{{"自定义", 9}}
                                                 << QStringList{"自定义"} << QStringList{"提醒", "工作", "自定义"};
        QTest::newRow("duplicates stay") << QStringList{"工作"} << QStringList{} << QVariantMap{} << QStringList{}
                                         << QStringList{"提醒", "工作", "工作", "自定义"};
    }
    void theRowOrder() {
        QFETCH(QStringList, system);
        QFETCH(QStringList, custom);
        QFETCH(QVariantMap, usage);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, row);
        quick_buttons::ButtonData data;
        data.enabledSystemCategories = categories(system);
        data.customCategories = categories(custom);
        // The QVariant counts become 64-bit integers in ButtonData's usage map.
        for (auto it = usage.begin(); it != usage.end(); ++it) data.usage.insert(it.key(), it.value().toLongLong());
        data.hidden = hidden;
        QCOMPARE(quick_buttons::sortedQuickButtons(data), row);
    }

    // Dropped entries: the retired names, including one surrounded by spaces, a blank name, a
    // missing name and a null name. Kept entries come back unchanged and in order, and a
    // non-string name such as 42 is kept.
    void retiredAndBlankNamesAreFiltered() {
        const Json list = Json::array({{{"id", 1}, {"name", " Tovimo "}},
                                       {{"id", 2}, {"name", "AI助理"}},
                                       {{"id", 3}, {"name", "   "}},
                                       {{"id", 4}},
                                       {{"id", 5}, {"name", nullptr}},
                                       {{"id", 6}, {"name", "读书"}},
                                       {{"id", 7}, {"name", 42}}});
        const Json kept = quick_buttons::filterReviewSafeCategories(list);
        QCOMPARE(kept, (Json::array({{{"id", 6}, {"name", "读书"}}, {{"id", 7}, {"name", 42}}})));
    }

    // A number is taken as is and a numeric string is parsed. Null, absence or non-numeric text
    // all give 0.
    void affectedTasksIsReadLeniently_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<qint64>("count");
        QTest::newRow("a number") << Json{{"affected_tasks", 3}} << qint64(3);
        QTest::newRow("text") << Json{{"affected_tasks", "2"}} << qint64(2);
        QTest::newRow("null") << Json{{"affected_tasks", nullptr}} << qint64(0);
        QTest::newRow("absent") << Json::object() << qint64(0);
        QTest::newRow("not a number") << Json{{"affected_tasks", "很多"}} << qint64(0);
    }
    void affectedTasksIsReadLeniently() {
        QFETCH(Json, answer);
        QFETCH(qint64, count);
        QCOMPARE(quick_buttons::affectedTasks(answer), count);
    }

    // Stats give 工作 one use, so the row starts 提醒, 工作, 读书. The first tap on 读书 brings it level
    // with 工作, and the tie keeps 工作 ahead. The second tap gives 读书 2 against 1 and moves it
    // forward.
    void aTapCountsCollapsesAndSends() {
        QuickFixture f({QStringLiteral("读书")}, {}, Json::array({{{"button_name", "工作"}, {"usage_count", 1}}}));
        // The chat answer is scripted so each tap's text can be sent and counted in sentTexts.
        f.chat.app.backend().script("POST", kChatPath, ScriptedAnswer::json(Json{{"response", "好的"}}));
        QVERIFY(f.open());
        QTRY_COMPARE(f.area->buttonNames(), (QStringList{"提醒", "工作", "读书", "自定义"}));
        click(f.area, QStringLiteral("quickButton:读书"));
        // Checked without polling: the row collapses in the same step as the tap, before the text
        // is sent.
        QVERIFY(f.chat.page->quickButtonState() == QuickButtonState::kCollapsed);
        QTRY_COMPARE(f.chat.sentTexts(), QStringList{QStringLiteral("读书")});
        // The usage record carries only the button name.
        QCOMPARE(f.chat.app.backend().requestsTo(kUsage).first().json(), (Json{{"button_name", "读书"}}));
        click(f.area, QStringLiteral("quickButtonsExpand"));
        QVERIFY(f.chat.page->quickButtonState() == QuickButtonState::kVisible);
        // One tap more than 工作 had: now it leads, 读书 having 1 too but coming later.
        QCOMPARE(f.area->buttonNames(), (QStringList{"提醒", "工作", "读书", "自定义"}));
        click(f.area, QStringLiteral("quickButton:读书"));
        QTRY_COMPARE(f.chat.sentTexts().size(), 2);
        QCOMPARE(f.area->buttonNames(), (QStringList{"提醒", "读书", "工作", "自定义"}));
    }

    // 自定义 opens the management dialog instead of sending text. Cancelling it must leave no usage
    // record and no chat message.
    void customOpensTheManagementAndCountsNothing() {
        QuickFixture f;
        QVERIFY(f.open());
        click(f.area, QStringLiteral("quickButton:自定义"));
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("categoryManageDialog")));
        click(dialog, QStringLiteral("manageCancel"));
        QTRY_VERIFY(!shownDialog("categoryManageDialog"));
        QVERIFY(f.chat.app.backend().requestsTo(kUsage).isEmpty());
        QVERIFY(f.chat.sentTexts().isEmpty());
    }

    // The add answer is scripted before open, and the two-entry list only after the first load.
    // That way the first load shows 读书 alone and the reload after adding shows 健身 as well.
    void addingACategory() {
        QuickFixture f;
        LocalBackend& b = f.chat.app.backend();
        b.script("POST", kAdd,
                 ScriptedAnswer::json(Json{{"success", true}, {"category", {{"id", 2}, {"name", "健身"}}}}));
        QVERIFY(f.open());
        QTRY_VERIFY(f.area->buttonNames().contains(QStringLiteral("读书")));
        b.script("POST", kCustomList,
                 ScriptedAnswer::json(Json{{"success", true}, {"categories", categories({"读书", "健身"})}}));
        click(f.area, QStringLiteral("quickButton:自定义"));
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("categoryManageDialog")));
        click(dialog, QStringLiteral("manageAddCategory"));
        QTRY_VERIFY((dialog = shownDialog("addCategoryDialog")));
        // The count comes from the one custom category loaded by the fixture.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("categoryCountLine"))->text(),
                 QStringLiteral("当前已有 1 个自定义类别，最多可添加20个"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("categoryNameField"));
        // Ten characters as a user sees them: emoji count one each, and the eleventh is refused.
        for (int i = 0; i < 11; ++i) field->insert(QStringLiteral("字"));
        QCOMPARE(field->text(), QString(10, QChar(u'字')));
        field->clear();
        const QString emoji = QStringLiteral("😀");
        for (int i = 0; i < 11; ++i) field->insert(emoji);
        QCOMPARE(field->text(), emoji.repeated(10));
        // Spaces only count as empty: a snack appears inside the dialog and nothing on the chat's
        // snack bars, and the dialog stays open.
        field->setText(QStringLiteral("   "));
        click(dialog, QStringLiteral("addCategoryConfirm"));
        // In the dialog the user is looking at.
        QTRY_COMPARE(snacksShownIn(dialog).value(0), QStringLiteral("类别名称不能为空"));
        QVERIFY(f.chat.snackBars().shownMessages().isEmpty());
        QVERIFY(dialog->isVisible());
        field->setText(QStringLiteral(" 健身 "));
        click(dialog, QStringLiteral("addCategoryConfirm"));
        QTRY_VERIFY(!shownDialog("addCategoryDialog"));
        // The name is trimmed before sending: " 健身 " goes out as "健身".
        QCOMPARE(b.requestsTo(kAdd).first().json(), (Json{{"name", "健身"}}));
        QTRY_VERIFY(f.area->buttonNames().contains(QStringLiteral("健身")));
        QVERIFY(f.chat.snacks().contains(QStringLiteral("添加成功")));
    }

    // While the category is added its dialog cannot be left: the row then shows the new button.
    void theAddDialogStaysWhileItSaves() {
        // The add answer is scripted with after(300), so the checks below run while the request is
        // still open.
        QuickFixture f;
        LocalBackend& b = f.chat.app.backend();
        b.script("POST", kAdd,
                 ScriptedAnswer::json(Json{{"success", true}, {"category", {{"id", 2}, {"name", "健身"}}}}).after(300));
        QVERIFY(f.open());
        QTRY_VERIFY(f.area->buttonNames().contains(QStringLiteral("读书")));
        b.script("POST", kCustomList,
                 ScriptedAnswer::json(Json{{"success", true}, {"categories", categories({"读书", "健身"})}}));
        // Opens the add dialog directly, without going through the management dialog. The returned
        // async value is not awaited.
        fireAndForget(f.area->showAddCategoryDialog());
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("addCategoryDialog")));
        dialog->findChild<QLineEdit*>(QStringLiteral("categoryNameField"))->setText(QStringLiteral("健身"));
        click(dialog, QStringLiteral("addCategoryConfirm"));
        // Right after the confirm click, both buttons are disabled and Escape does not close the
        // dialog. The dialog then closes on its own once the answer arrives, and exactly one add
        // was sent.
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("addCategoryConfirm"))->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("addCategoryCancel"))->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QTRY_VERIFY(!shownDialog("addCategoryDialog"));
        QTRY_VERIFY(f.area->buttonNames().contains(QStringLiteral("健身")));
        QCOMPARE(b.requestsTo(kAdd).size(), 1);
    }

    void twentyCategoriesAreTheLimit() {
        QStringList many;
        // Makes names 类别0 through 类别19, filling the limit of 20 exactly.
        for (int i = 0; i < 20; ++i) many << QStringLiteral("类别%1").arg(i);
        QuickFixture f(many);
        QVERIFY(f.open());
        QTRY_COMPARE(f.area->data().customCategories.size(), size_t(20));
        fireAndForget(f.area->showAddCategoryDialog());
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("addCategoryDialog")));
        dialog->findChild<QLineEdit*>(QStringLiteral("categoryNameField"))->setText(QStringLiteral("健身"));
        // With 20 already present, confirming shows the limit snack in the dialog and sends no add
        // request.
        click(dialog, QStringLiteral("addCategoryConfirm"));
        // In the dialog the user is looking at.
        QTRY_COMPARE(snacksShownIn(dialog).value(0), QStringLiteral("自定义类别已达上限（最多20个）"));
        QVERIFY(f.chat.snackBars().shownMessages().isEmpty());
        QVERIFY(f.chat.app.backend().requestsTo(kAdd).isEmpty());
        // Closes the dialog so it does not outlive the test.
        dialog->reject();
    }

    // The dialog offers 工作, 提醒, 读书, which is not the row's order. Checking a box sends the hide at
    // once, without waiting for Done. The row drops the name, and the box stays checked
    // afterwards.
    void hidingAButton() {
        QuickFixture f;
        f.chat.app.backend().script("POST", kHide, ScriptedAnswer::json(Json{{"success", true}}));
        QVERIFY(f.open());
        QTRY_VERIFY(f.area->buttonNames().contains(QStringLiteral("读书")));
        fireAndForget(f.area->showHideButtonDialog());
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("hideButtonDialog")));
        QStringList offered;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) offered << box->text();
        QCOMPARE(offered, (QStringList{"工作", "提醒", "读书"}));
        dialog->findChild<QCheckBox*>(QStringLiteral("hideButton:提醒"))->click();
        QTRY_COMPARE(f.area->buttonNames(), (QStringList{"工作", "读书", "自定义"}));
        QCOMPARE(f.chat.app.backend().requestsTo(kHide).first().json(), (Json{{"button_name", "提醒"}}));
        QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("hideButton:提醒"))->isChecked());
        click(dialog, QStringLiteral("hideButtonDone"));
        QTRY_VERIFY(!shownDialog("hideButtonDialog"));
    }

    void aRefusedHideChangesNothing() {
        QuickFixture f;
        // A 500 answer with an empty body makes the hide fail.
        f.chat.app.backend().script("POST", kHide, ScriptedAnswer::json(500, Json::object()));
        QVERIFY(f.open());
        fireAndForget(f.area->showHideButtonDialog());
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("hideButtonDialog")));
        dialog->findChild<QCheckBox*>(QStringLiteral("hideButton:工作"))->click();
        // In the dialog the user is looking at.
        QTRY_COMPARE(snacksShownIn(dialog).value(0), QStringLiteral("隐藏失败: Exception: 隐藏按键失败"));
        QVERIFY(f.chat.snackBars().shownMessages().isEmpty());
        // On failure the box goes back to unchecked and 工作 stays in the row.
        QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("hideButton:工作"))->isChecked());
        QVERIFY(f.area->buttonNames().contains(QStringLiteral("工作")));
        dialog->accept();
    }

    void deletingTakesThreeConfirmations_data() {
        // Each row picks the warning level at which cancel is pressed; 3 confirms all three.
        QTest::addColumn<int>("cancelAt");  // 3: confirm all
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("snack");
        QTest::newRow("none affected") << 3 << Json{{"success", true}, {"affected_tasks", 0}} << "删除成功";
        // The count arrives as the string "2" and still reaches the snack through affectedTasks.
        QTest::newRow("two affected, as text")
            << 3 << Json{{"success", true}, {"affected_tasks", "2"}} << "删除成功，已影响 2 个任务";
        // Cancelled rows script no delete answer (null Json). They expect no delete request, and
        // their snack text goes unused.
        QTest::newRow("cancelled first") << 0 << Json() << "";
        QTest::newRow("cancelled last") << 2 << Json() << "";
    }
    void deletingTakesThreeConfirmations() {
        QFETCH(int, cancelAt);
        QFETCH(Json, answer);
        QFETCH(QString, snack);
        QuickFixture f;
        if (!answer.is_null()) f.chat.app.backend().script("POST", kDelete, ScriptedAnswer::json(answer));
        QVERIFY(f.open());
        QTRY_COMPARE(f.area->data().customCategories.size(), size_t(1));
        // The empty list answers the reload that follows a delete, so 读书 leaves the row.
        f.chat.app.backend().script("POST", kCustomList,
                                    ScriptedAnswer::json(Json{{"success", true}, {"categories", Json::array()}}));
        fireAndForget(f.area->showDeleteCategoryDialog());
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("deleteCategoryDialog")));
        click(dialog, QStringLiteral("deleteCategory:读书"));
        const QStringList titles{"⚠️ 第一次警告", "⚠️⚠️ 第二次警告", "🚨 最后警告"};
        // Each warning is its own dialog, named deleteWarning0 to deleteWarning2, with a title
        // that escalates by level. The body text is checked only on the first.
        for (int level = 0; level < 3; ++level) {
            const QByteArray name = "deleteWarning" + QByteArray::number(level);
            QTRY_VERIFY((dialog = shownDialog(name.constData())));
            QCOMPARE(dialog->windowTitle(), titles[level]);
            if (level == 0)
                QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("deleteWarningText"))->text(),
                         QStringLiteral("确定要删除类别\"读书\"吗？\n\n删除后，该类别下的所有任务将失去分类标记。"));
            if (level == cancelAt) {
                click(dialog, QStringLiteral("deleteWarningCancel"));
                QTRY_VERIFY(!shownDialog(name.constData()));
                // Gives a late request time to appear before asserting that none was sent.
                QTest::qWait(50);
                QVERIFY(f.chat.app.backend().requestsTo(kDelete).isEmpty());
                return;
            }
            click(dialog, QStringLiteral("deleteWarningConfirm"));
        }
        QTRY_COMPARE(f.chat.app.backend().requestsTo(kDelete).size(), 1);
        QCOMPARE(f.chat.app.backend().requestsTo(kDelete).first().json(), (Json{{"id", 1}}));
        // The delete snack appears on the chat's snack bars, not inside a dialog.
        QTRY_COMPARE(f.chat.snackBars().shownMessages().value(0), snack);
        QTRY_VERIFY(!f.area->buttonNames().contains(QStringLiteral("读书")));
    }

    // Each dialog of the quick buttons belongs to the chat page: when the page is replaced (as
    // the link assistant://plans replaces it), the dialog goes with it, and what its buttons
    // would do reaches no area that is gone.
    void aDialogGoesWithThePage_data() {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("action");
        QTest::newRow("add") << "addCategoryDialog"
                             << "addCategoryConfirm";
        QTest::newRow("manage") << "categoryManageDialog"
                                << "manageAddCategory";
        QTest::newRow("hide") << "hideButtonDialog"
                              << "hideButton:工作";
        QTest::newRow("delete") << "deleteCategoryDialog"
                                << "deleteCategory:读书";
    }
    // Add, hide and delete all answer success, so any request that slipped through would be
    // recorded. The page and dialog are held by QPointer to observe their deletion. After
    // switching to the plans page, the test presses the dialog's action if the dialog is still
    // visible. It then expects the dialog destroyed, no requests, and no follow-on dialog.
    void aDialogGoesWithThePage() {
        QFETCH(QString, dialogName);
        QFETCH(QString, action);
        QuickFixture f;
        LocalBackend& b = f.chat.app.backend();
        for (const QString& path : {kAdd, kHide, kDelete}) b.script("POST", path, ScriptedAnswer::json(Json{{"success", true}}));
        QVERIFY(f.open());
        QTRY_COMPARE(f.area->data().customCategories.size(), size_t(1));
        if (dialogName == QLatin1String("addCategoryDialog")) fireAndForget(f.area->showAddCategoryDialog());
        if (dialogName == QLatin1String("categoryManageDialog")) fireAndForget(f.area->showCustomCategoryManageDialog());
        if (dialogName == QLatin1String("hideButtonDialog")) fireAndForget(f.area->showHideButtonDialog());
        if (dialogName == QLatin1String("deleteCategoryDialog")) fireAndForget(f.area->showDeleteCategoryDialog());
        QPointer<QDialog> dialog;
        QTRY_VERIFY((dialog = shownDialog(qPrintable(dialogName))));
        // Only the add dialog has a name field. Filling it means its confirm button would really
        // try to add.
        if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("categoryNameField")))
            field->setText(QStringLiteral("健身"));
        QPointer<MainChatPage> page = f.chat.page;
        auto* home = qobject_cast<MainPage*>(f.chat.app.navigator().currentPage());
        QVERIFY(home);
        home->showPage(MainPage::kPlansPage);
        QTRY_VERIFY(!page);
        // A user still looking at the dialog presses its button.
        if (dialog && dialog->isVisible()) click(dialog, action);
        QTRY_VERIFY(!dialog);
        QTest::qWait(50);
        for (const QString& path : {kAdd, kHide, kDelete}) QVERIFY2(b.requestsTo(path).isEmpty(), qPrintable(path));
        // These are the dialogs that manageAddCategory and deleteCategory:读书 would open next, had
        // they reached a live area.
        QVERIFY(!shownDialog("addCategoryDialog"));
        QVERIFY(!shownDialog("deleteWarning0"));
    }

    // An "&" in a category's name is a character on the button and in the hide dialog, not a
    // keyboard mnemonic.
    void anAmpersandIsACharacter() {
        // The button text must escape the "&" (for example as "A&&B") so drawnText gives back A&B
        // and no mnemonic is set. The accessible name keeps the raw name.
        QuickFixture f({QStringLiteral("A&B")});
        QVERIFY(f.open());
        QTRY_VERIFY(f.area->buttonNames().contains(QStringLiteral("A&B")));
        auto* button = f.area->findChild<QAbstractButton*>(QStringLiteral("quickButton:A&B"));
        QVERIFY(button);
        QCOMPARE(drawnText(button->text()), QStringLiteral("A&B"));
        QVERIFY(QKeySequence::mnemonic(button->text()).isEmpty());
        QCOMPARE(button->accessibleName(), QStringLiteral("A&B"));
        fireAndForget(f.area->showHideButtonDialog());
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog("hideButtonDialog")));
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("hideButton:A&B"));
        QVERIFY(box);
        QCOMPARE(drawnText(box->text()), QStringLiteral("A&B"));
        QVERIFY(QKeySequence::mnemonic(box->text()).isEmpty());
        dialog->accept();
    }

    // The collapsed row's arrow reads on the chat's ground in every scheme and theme.
    void theCollapsedArrowReads_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("darkScheme");
        // Three themes times two desktop schemes make six rows.
        for (const char* theme : {"light", "dark", "ocean"})
            for (const bool dark : {false, true})
                QTest::addRow("%s theme, %s desktop", theme, dark ? "dark" : "light") << theme << dark;
    }
    void theCollapsedArrowReads() {
        QFETCH(QString, theme);
        QFETCH(bool, darkScheme);
        QApplication::setPalette(shellPalette(darkScheme));
        // The guard restores the light palette even when a QVERIFY below returns early, so later
        // tests start from the same palette.
        const auto restore = qScopeGuard([] { QApplication::setPalette(shellPalette(false)); });
        QuickFixture f({QStringLiteral("读书")}, {}, Json::array(), Json::array(), chatProfile(42, theme));
        QVERIFY(f.open());
        f.area->setState(QuickButtonState::kCollapsed);
        auto* arrow = f.area->findChild<QToolButton*>(QStringLiteral("quickButtonsExpand"));
        QTRY_VERIFY(arrow->isVisible());
        // The arrow's ink against what stands around it, in the window as it is painted.
        const QImage shot = f.chat.app.root().window().grab().toImage();
        // The arrow's rectangle in window coordinates. Example: at (100,50) with size 30x30, the
        // centre is (114,64), the icon square runs from (105,55) to (122,72), and the ground is
        // sampled at (114,53).
        const QRect box(arrow->mapTo(&f.chat.app.root().window(), QPoint(0, 0)), arrow->size());
        const QRect icon(box.center() - QPoint(9, 9), QSize(18, 18));
        const QColor ground = shot.pixelColor(box.center().x(), box.top() + 3);
        // Starts at 1, the lowest possible ratio. It keeps the best contrast of any pixel in the
        // 18x18 square against the ground, and at least one pixel must reach 3.0.
        double best = 1;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x) best = std::max(best, contrastRatio(shot.pixelColor(x, y), ground));
        QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
    }

    void nothingToDelete() {
        // With no custom categories, opening delete shows a snack on the chat's snack bars and no
        // dialog.
        QuickFixture f(QStringList{});
        QVERIFY(f.open());
        fireAndForget(f.area->showDeleteCategoryDialog());
        QTRY_COMPARE(f.chat.snackBars().shownMessages().value(0), QStringLiteral("暂无可删除的类别"));
        QVERIFY(!shownDialog("deleteCategoryDialog"));
    }
};

// QTEST_MAIN creates the QApplication the widget tests need and runs each private slot. The moc
// include is required because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestQuickButtonArea)
#include "tst_quick_button_area.moc"
