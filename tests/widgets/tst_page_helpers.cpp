/*
 * Checks page helpers through Qt Test data tables: theme colour lookup and gradients, @name
 * substitution in style sheets, avatar address completion, the Chinese edit menu that offers only
 * the actions a field allows, and the cap on backend text shown in widgets. Each _data slot builds
 * rows that the slot of the same name reads with QFETCH, once per row. The helpers take
 * std::optional inputs, so rows carry a present flag that opt turns into nullopt. This lets one
 * table cover both an absent value and an empty one.
 */
#include "models/display_text.h"
#include "widgets/avatar_url.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/reminder_action_sheet.h"
#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Wraps s in an optional only when present, so a row can feed a helper either a value or nullopt
// from the same columns.
std::optional<QString> opt(const QString& s, bool present) { return present ? std::optional(s) : std::nullopt; }

// Collects the menu's action texts in menu order, so a test can compare both the offered actions
// and their order against one list.
QStringList labels(QMenu* menu) {
    QStringList result;
    for (QAction* action : menu->actions()) result << action->text();
    return result;
}

}  // namespace

class TestPageHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows pair a theme name with the expected primary and gradient end colours as ARGB. A name
    // not matched exactly expects the same pair as "auto"; this covers a different case and an
    // empty present string. An absent name expects the "light" pair.
    void themeTable_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<uint>("primary");
        QTest::addColumn<uint>("end");
        QTest::newRow("candy") << true << "candy" << 0xFFFF69B4u << 0xFFFFB6D9u;
        QTest::newRow("sunset") << true << "sunset" << 0xFFFF8C42u << 0xFFFFB84Du;
        QTest::newRow("ocean") << true << "ocean" << 0xFF0066FFu << 0xFF00B4DBu;
        QTest::newRow("grass") << true << "grass" << 0xFF8BC34Au << 0xFF9CCC65u;
        QTest::newRow("dark") << true << "dark" << 0xFF424242u << 0xFF1A1A1Au;
        QTest::newRow("light") << true << "light" << 0xFF667EEAu << 0xFF764BA2u;
        QTest::newRow("auto") << true << "auto" << 0xFF1E90FFu << 0xFF00BFFFu;
        QTest::newRow("unknown") << true << "forest" << 0xFF1E90FFu << 0xFF00BFFFu;
        QTest::newRow("case differs") << true << "Dark" << 0xFF1E90FFu << 0xFF00BFFFu;
        QTest::newRow("empty") << true << "" << 0xFF1E90FFu << 0xFF00BFFFu;
        QTest::newRow("absent counts as light") << false << "" << 0xFF667EEAu << 0xFF764BA2u;
    }
    // The primary colour must equal the first gradient colour, so one column checks both calls;
    // the gradient must hold exactly two colours.
    void themeTable() {
        QFETCH(bool, present);
        QFETCH(QString, theme);
        QFETCH(uint, primary);
        QFETCH(uint, end);
        const auto name = opt(theme, present);
        QCOMPARE(getThemePrimaryColor(name).rgba(), primary);
        const QList<QColor> pair = getThemeGradientColors(name);
        QCOMPARE(pair.size(), 2);
        QCOMPARE(pair[0].rgba(), primary);
        QCOMPARE(pair[1].rgba(), end);
    }

    // For the rect at (10, 20) sized 100 by 50, the gradient must run from its top-left to its
    // bottom-right. That is 10+100 and 20+50, giving (110, 70), and its first and last stops must
    // be the ocean pair from the table above.
    void gradientRunsCornerToCorner() {
        const QLinearGradient g = themeGradient(QStringLiteral("ocean"), QRectF(10, 20, 100, 50));
        QCOMPARE(g.start(), QPointF(10, 20));
        QCOMPARE(g.finalStop(), QPointF(110, 70));
        QCOMPARE(g.stops().first().second.rgba(), 0xFF0066FFu);
        QCOMPARE(g.stops().last().second.rgba(), 0xFF00B4DBu);
    }

    // Style sheets name palette colours; what Qt reads must be the colour itself, alpha included.
    void themedStyleSheet_data() {
        // Substitution takes an @ followed by a name that starts with a letter and runs to the
        // longest match, so @inkSecondary is not read as @ink plus text. Unknown names, %n
        // placeholders, a trailing @ and an @ followed by a digit are left as written. In @@ink
        // only the second sign starts a name.
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("opaque") << "QLabel { color: @ink; }"
                                << "QLabel { color: #1f2430; }";
        QTest::newRow("with alpha") << "a { background: @halo; }"
                                    << "a { background: rgba(255, 255, 255, 77); }";
        QTest::newRow("several, selectors untouched")
            << "#formNote { color: @inkMuted; border: 1px solid @fieldBorder; }"
            << "#formNote { color: #8e929b; border: 1px solid #b8c3d9; }";
        QTest::newRow("a longer name is not cut short") << "b { color: @inkSecondary; }"
                                                        << "b { color: #666a73; }";
        QTest::newRow("unknown name kept") << "c { color: @nothing; }"
                                           << "c { color: @nothing; }";
        QTest::newRow("placeholders kept") << "#%1 { color: %2; }"
                                           << "#%1 { color: %2; }";
        QTest::newRow("a lone sign at the end kept") << "d { color: red; } @"
                                                     << "d { color: red; } @";
        QTest::newRow("a digit after the sign is no name") << "e { color: @1ink; }"
                                                           << "e { color: @1ink; }";
        QTest::newRow("two signs, the second names") << "f { color: @@ink; }"
                                                     << "f { color: @#1f2430; }";
        QTest::newRow("names between punctuation") << "g{color:@ink;border-color:@fieldBorder}"
                                                   << "g{color:#1f2430;border-color:#b8c3d9}";
    }
    // The global qualifier calls the free helper rather than this slot of the same name.
    void themedStyleSheet() {
        QFETCH(QString, sheet);
        QFETCH(QString, expected);
        QCOMPARE(::themedStyleSheet(sheet), expected);
    }

    // The expected "-" marks a nullopt result, since the column can hold only a string.
    void fullAvatarUrl_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");  // "-" for no image
        const QString base = QStringLiteral("https://example.test/ai");
        QTest::newRow("server path") << true << "/uploads/a.png" << base + "/uploads/a.png";
        QTest::newRow("absolute https") << true << "https://cdn.test/a.png"
                                        << "https://cdn.test/a.png";
        QTest::newRow("absolute http") << true << "http://cdn.test/a.png"
                                       << "http://cdn.test/a.png";
        QTest::newRow("capital scheme is a path")
            << true << "HTTPS://cdn.test/a.png" << base + "HTTPS://cdn.test/a.png";
        QTest::newRow("empty") << true << ""
                               << "-";
        QTest::newRow("absent") << false << ""
                                << "-";
    }
    void fullAvatarUrl() {
        QFETCH(bool, present);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // value_or maps a missing result onto the "-" marker used in the table.
        const auto url = getFullAvatarUrl(opt(path, present), QStringLiteral("https://example.test/ai"));
        QCOMPARE(url.value_or(QStringLiteral("-")), expected);
    }

    // kind picks the widget; expected lists the menu labels in order: cut, copy, paste, select
    // all. Read-only removes cut and paste, no selection removes cut and copy, an empty clipboard
    // removes paste, and a password field never offers cut or copy.
    void editMenuOffersWhatCanBeDone_data() {
        QTest::addColumn<QString>("kind");  // line, password, text, plain
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"剪切", "复制", "粘贴", "全选"};
        QTest::newRow("line, everything") << "line" << false << true << true << all;
        QTest::newRow("line, read-only") << "line" << true << true << true << QStringList{"复制", "全选"};
        QTest::newRow("line, nothing selected") << "line" << false << false << true << QStringList{"粘贴", "全选"};
        QTest::newRow("line, empty clipboard")
            << "line" << false << true << false << QStringList{"剪切", "复制", "全选"};
        QTest::newRow("password never copies") << "password" << false << true << true << QStringList{"粘贴", "全选"};
        QTest::newRow("text edit, everything") << "text" << false << true << true << all;
        QTest::newRow("text edit, read-only") << "text" << true << true << true << QStringList{"复制", "全选"};
        QTest::newRow("plain edit, everything") << "plain" << false << true << true << all;
    }
    void editMenuOffersWhatCanBeDone() {
        QFETCH(QString, kind);
        QFETCH(bool, readOnly);
        QFETCH(bool, selected);
        QFETCH(bool, clipboard);
        QFETCH(QStringList, expected);
        // The clipboard is set before each row so that whether paste is offered depends only on
        // the row's flag; an empty QString leaves it with no text.
        QApplication::clipboard()->setText(clipboard ? QStringLiteral("剪贴板") : QString());

        std::unique_ptr<QWidget> field;
        // The password kind shares the QLineEdit path and only switches the echo mode.
        if (kind == "line" || kind == "password") {
            auto* line = new QLineEdit(QStringLiteral("你好世界"));
            if (kind == "password") line->setEchoMode(QLineEdit::Password);
            line->setReadOnly(readOnly);
            // Selects the first two characters, 你好, so cut and copy have something to act on.
            if (selected) line->setSelection(0, 2);
            field.reset(line);
        } else if (kind == "text") {
            auto* text = new QTextEdit;
            text->setPlainText(QStringLiteral("你好世界"));
            text->setReadOnly(readOnly);
            if (selected) {
                // The cursor moves to 0, then extends to 2 with KeepAnchor, giving the same
                // two-character selection as setSelection on the line edit. The copy must be set
                // back on the widget for it to take effect.
                QTextCursor c = text->textCursor();
                c.setPosition(0);
                c.setPosition(2, QTextCursor::KeepAnchor);
                text->setTextCursor(c);
            }
            field.reset(text);
        } else {
            // Plain rows never set read-only, so only the editable case is covered for this
            // widget.
            auto* plain = new QPlainTextEdit(QStringLiteral("你好世界"));
            if (selected) {
                QTextCursor c = plain->textCursor();
                c.setPosition(0);
                c.setPosition(2, QTextCursor::KeepAnchor);
                plain->setTextCursor(c);
            }
            field.reset(plain);
        }
        // createMenu returns a menu the caller owns; unique_ptr frees it at the end of the row.
        std::unique_ptr<QMenu> menu(ChineseTextSelectionControls::createMenu(field.get()));
        QVERIFY(menu);
        QCOMPARE(labels(menu.get()), expected);
    }

    // Walks one field through cut, select all and paste, finding each action by object name. Each
    // step uses a freshly built menu, since the offered actions depend on the field's state when
    // the menu is built.
    void editMenuActionsActOnTheField() {
        QLineEdit field(QStringLiteral("你好世界"));
        ChineseTextSelectionControls::install(&field);
        // install must switch the field to a custom context menu so the widget's own menu is not
        // shown.
        QCOMPARE(field.contextMenuPolicy(), Qt::CustomContextMenu);

        field.setSelection(0, 2);
        std::unique_ptr<QMenu> menu(ChineseTextSelectionControls::createMenu(&field));
        // Cutting the selected 你好 leaves 世界 and puts 你好 on the clipboard, which the paste step
        // below relies on.
        menu->findChild<QAction*>(QStringLiteral("editCut"))->trigger();
        QCOMPARE(field.text(), QStringLiteral("世界"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("你好"));

        menu.reset(ChineseTextSelectionControls::createMenu(&field));
        menu->findChild<QAction*>(QStringLiteral("editSelectAll"))->trigger();
        // After the cut, select all selects the whole remaining text, 世界.
        QCOMPARE(field.selectedText(), QStringLiteral("世界"));
        menu.reset(ChineseTextSelectionControls::createMenu(&field));
        menu->findChild<QAction*>(QStringLiteral("editPaste"))->trigger();
        // Paste replaces the selection with the clipboard's 你好, so the text becomes 你好 and nothing
        // else.
        QCOMPARE(field.text(), QStringLiteral("你好"));
    }

    // The cap counts UTF-16 code units. A string of exactly kMaxDisplayChars stays whole, while
    // one unit more keeps kMaxDisplayChars - 1 units plus an ellipsis, so the result is again
    // kMaxDisplayChars long.
    void backendTextIsCappedForDisplay_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString fits = QString(kMaxDisplayChars, QLatin1Char('a'));
        QTest::newRow("short") << QStringLiteral("交房租") << QStringLiteral("交房租");
        QTest::newRow("exactly the cap") << fits << fits;
        QTest::newRow("one more") << fits + QLatin1Char('b')
                                  << QString(kMaxDisplayChars - 1, QLatin1Char('a')) + QStringLiteral("…");
        // An emoji across the cut is left out whole, never split into half a surrogate pair.
        const QString emojiAtCut = QString(kMaxDisplayChars - 2, QLatin1Char('a')) + QStringLiteral("😀xyz");
        // This input has kMaxDisplayChars + 3 units. Keeping kMaxDisplayChars - 1 would end on the
        // emoji's first surrogate, so the cut steps back one unit and the result is
        // kMaxDisplayChars - 2 letters plus the ellipsis.
        QTest::newRow("emoji at the cut")
            << emojiAtCut << QString(kMaxDisplayChars - 2, QLatin1Char('a')) + QStringLiteral("…");
    }
    void backendTextIsCappedForDisplay() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(cappedForDisplay(text), shown);
    }

    // A 20 MB reminder text froze the window while the sheet laid it out.
    void reminderSheetShowsAHugeContentCapped() {
        // The sheet is given a sized parent window before it is built.
        QWidget window;
        window.resize(420, 780);
        const Json record = {{"id", 1}, {"content", std::string(20 * 1024 * 1024, 'x')}};
        ReminderActionSheetContent sheet(record, &window);
        // The content label is found by object name; its text must be the capped string, exactly
        // kMaxDisplayChars long and ending in the ellipsis.
        const QString content = sheet.findChild<QLabel*>(QStringLiteral("reminderSheetContent"))->text();
        QCOMPARE(content.size(), kMaxDisplayChars);
        QVERIFY(content.endsWith(QStringLiteral("…")));
    }
};

// For a widgets build QTEST_MAIN creates a QApplication, which the clipboard and widget tests
// need.
QTEST_MAIN(TestPageHelpers)
#include "tst_page_helpers.moc"
