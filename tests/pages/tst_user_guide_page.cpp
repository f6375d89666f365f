// The guide "点我成精" over the demo world: its seven cards as shown, and its theme colour.
#include "app/main_page.h"
#include "pages/settings/user_guide_page.h"
#include "support/ui/page_fixture.h"
#include "widgets/app_bar.h"

#include <QTextDocument>
#include <QtTest>

namespace {

// Signs in with the demo token. page is set by open(), or directly by a test that must change the
// world before the page is built.
struct Guide : PageFixture {
    Guide() : PageFixture(demoToken()) {}
    UserGuidePage* page = nullptr;

    // Returns false when sign-in fails. Otherwise it builds the page on the root's context and
    // returns whether the push succeeded.
    bool open() {
        if (!startSignedIn()) return false;
        page = new UserGuidePage(app.root().context());
        return push(page);
    }
    // What a body label shows, as text.
    QStringList bodies() const {
        QStringList out;
        for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("guideBody"))) {
            // The label holds HTML. QTextDocument turns it into the visible text, with line breaks
            // as '\n', which the tests compare line by line.
            QTextDocument document;
            document.setHtml(label->text());
            out << document.toPlainText();
        }
        return out;
    }
    QStringList titles() const {
        QStringList out;
        for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("guideTitle"))) out << label->text();
        return out;
    }
    // The colour each themed element is painted in, as "#rrggbb", one entry per distinct colour.
    QSet<QString> paintedColors() const {
        QSet<QString> colors;
        for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("guideTitle")))
            colors << label->palette().color(QPalette::WindowText).name();
        auto* closing = page->findChild<QLabel*>(QStringLiteral("guideClosingLine"));
        colors << closing->palette().color(QPalette::WindowText).name();
        auto* bar = page->findChild<AppBar*>(QStringLiteral("appBar"));
        // The app bar is sampled from a grab, at its middle column and row 2, so the colour
        // compared is the one actually painted.
        colors << bar->grab().toImage().pixelColor(bar->width() / 2, 2).name();
        for (QLabel* icon : page->findChildren<QLabel*>(QStringLiteral("guideIcon"))) {
            const QImage image = icon->pixmap().toImage();
            QColor seen;
            // Scans rows top to bottom and each row left to right for the first fully opaque
            // pixel. The inner break ends the row, and the outer condition stops once a colour is
            // seen.
            for (int y = 0; y < image.height() && !seen.isValid(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255) {
                        seen = image.pixelColor(x, y);
                        break;
                    }
            colors << seen.name();
        }
        return colors;
    }
};

// Matches the closing line of sections 2 to 7.
const QString kTwelveBlanks = QStringLiteral("            ");

}  // namespace

class TestUserGuidePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheSevenSectionsAsWritten() {
        Guide f;
        QVERIFY(f.open());
        f.page->resize(420, 780);
        QCOMPARE(f.titles(), (QStringList{"欢迎使用Lumeno", "快速上手", "使用保存与查询", "设置提醒", "图片与文件",
                                          "好友与留言墙", "常见问答"}));
        const QStringList bodies = f.bodies();
        QCOMPARE(bodies.size(), 7);
        QCOMPARE(bodies[0], QStringLiteral("它可以帮您记录内容、整理事项、设置提醒、管理文件，也可以与密友交流、"
                                           "分享文件和协作提醒。"));
        // Sections 2 to 7 close with a line of twelve blanks; the first does not.
        for (int i = 1; i < 7; ++i) {
            const QStringList lines = bodies[i].split('\n');
            QCOMPARE(lines.last(), kTwelveBlanks);
        }
        const QStringList start = bodies[1].split('\n');
        // The first four lines of the quick-start section; the fourth is an empty line before the
        // next example.
        QCOMPARE(start.mid(0, 4), (QStringList{"1. 让助理保存一段文字，直接输入点击发送就行", "例：现在心情不好......",
                                               "    新疆的风景美啦！", ""}));
        QCOMPARE(start.value(6), QStringLiteral("    新疆 结果：新疆的风景美啦！"));
        // Every example line of the saving section, and only those, is indented by two blanks.
        const QStringList saving = bodies[2].split('\n');
        // There are 16 lines, and only the first 15 are checked. The 16th is the twelve-blank
        // closing line, which also starts with two blanks but is no example.
        QCOMPARE(saving.size(), 16);
        for (const QString& line : saving.mid(0, 15))
            QCOMPARE(line.startsWith(QLatin1String("  ")), line.trimmed().startsWith(QStringLiteral("例：")));
        QCOMPARE(saving.value(12), QStringLiteral("  例：查询 2026年1月1日-2026年3月19日"));
        QCOMPARE(saving.value(14), QStringLiteral("• 注意：查询只查通过“保存”记下来的内容。"));
        // The whole reminder section: three lines, then the closing blanks.
        QCOMPARE(bodies[3], QStringLiteral("例：明天上午9点提醒我开会\n例：每天早上8点提醒我吃药\n"
                                           "也可以将提醒事项时同提醒好友\n") +
                                kTwelveBlanks);
        const QStringList answers = bodies[6].split('\n');
        QCOMPARE(answers.size(), 12);
        QCOMPARE(answers.value(7), QStringLiteral("A：不算。只有“查询 ...”才是保存内容查询。"));
        QCOMPARE(answers.value(10), QStringLiteral("A：在，数据保存在云端账号里。"));
        QCOMPARE(f.page->findChild<QLabel*>(QStringLiteral("guideClosingLine"))->text(),
                 QStringLiteral("先试一句：保存 今天把这页看懂了"));
    }

    void paintsInTheThemeColourOnceTheProfileArrives_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("profileFails");
        QTest::addColumn<QString>("color");
        QTest::newRow("candy") << "candy" << false << "#ff69b4";
        // With the profile unreachable, the page stays in its default colour although the user's
        // theme is candy.
        QTest::newRow("profile unreachable") << "candy" << true << "#667eea";
    }
    void paintsInTheThemeColourOnceTheProfileArrives() {
        QFETCH(QString, theme);
        QFETCH(bool, profileFails);
        QFETCH(QString, color);
        Guide f;
        (*f.world->user(1))["theme"] = theme.toStdString();
        QVERIFY(f.startSignedIn());
        QVERIFY(f.settle());
        if (profileFails) f.app.backend().script("GET", kProfilePath, ScriptedAnswer::drop());
        // Clears earlier requests so the count below sees only the page's own profile request.
        f.app.backend().clearRequests();
        f.page = new UserGuidePage(f.app.root().context());
        QVERIFY(f.push(f.page));
        // Pushing the page makes it fetch the profile exactly once.
        QTRY_COMPARE(f.requests(kProfilePath).size(), 1);
        QVERIFY(f.settle());
        // A set of one colour means every title, the closing line, the bar and every icon share
        // it. QTRY waits for the repaint after the profile arrives.
        QTRY_COMPARE(f.paintedColors(), QSet<QString>{color});
        QCOMPARE(f.titles().size(), 7);
    }
};

QTEST_MAIN(TestUserGuidePage)
#include "tst_user_guide_page.moc"
