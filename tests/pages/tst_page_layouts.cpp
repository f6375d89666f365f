// What the pages look like at a narrow and a wide window, in the light and the dark scheme: the
// fields whole, their labels on one line, thin scrollbars only where something overflows.
// With TOVIMO_PICTURES set to a folder, every picture checked is written there as well.

#include "app/app_shell.h"
#include "pages/account/profile_page.h"
#include "support/ui/page_fixture.h"
#include "widgets/app_style.h"
#include "widgets/bottom_sheet.h"
#include "widgets/contrast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the application's palette and style for one scheme, light when `dark` is false; cleanup
// calls it with false so a dark row never carries over into the rows and tests after it.
void setScheme(bool dark) {
    QApplication::setPalette(shellPalette(dark));
    applyApplicationStyle(dark);
}

// Writes a picture only when TOVIMO_PICTURES names a folder; unset or empty returns at once, so
// the pictures never affect whether a test passes. mkpath also makes any missing parent folders,
// and the result of save is not checked.
void keepPicture(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TOVIMO_PICTURES");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The rectangle of `child` in `ancestor`'s coordinates.
QRect rectIn(const QWidget* child, const QWidget* ancestor) {
    // mapTo of the child's own origin gives its top-left corner in the ancestor; the size does not
    // change. A child at (10, 20) in a parent that sits at (5, 5) in the ancestor yields a
    // rectangle starting at (15, 25).
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

// The strongest contrast any pixel of the widget's picture has with its corner, the ground.
double strongestContrast(QWidget* widget) {
    // Taken from the window, so the picture holds what is painted under the widget too.
    QWidget* window = widget->window();
    const QImage picture = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
    // Pixel (1, 1), one step inside the corner, is taken as the ground, so the widget's corner
    // must show the ground and not its content.
    const QColor ground = picture.pixelColor(1, 1);
    // Starting at 1 means a picture with no pixel above 1 returns 1; each pixel can only raise the
    // result, so a single strong stroke of an icon is enough to pass a threshold.
    double best = 1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            best = std::max(best, contrastRatio(picture.pixelColor(x, y), ground));
    return best;
}

// Tells whether the style gives the bar arrow buttons. The option is filled with the bar's own
// state so the style works out the sub-control rectangles the same way it would when painting.
bool showsArrows(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.pageStep = bar->pageStep();
    const QRect add = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
    const QRect sub = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar);
    // A non-empty rectangle for either step button, the add-line or the sub-line one, counts as
    // arrows shown.
    return !add.isEmpty() || !sub.isEmpty();
}

// The control's top-left corner shows the ground around it: its frame is rounded, not square.
bool cornerIsRounded(QWidget* control) {
    QWidget* window = control->window();
    // The whole window is grabbed because the sample above the control lies outside the control
    // itself.
    const QImage picture = window->grab().toImage();
    const QColor corner = picture.pixelColor(control->mapTo(window, QPoint(0, 0)));
    // The ground is sampled 3 pixels above the control's horizontal middle, just outside its
    // frame.
    const QColor ground = picture.pixelColor(control->mapTo(window, QPoint(control->width() / 2, -3)));
    // If the corner pixel is within 1.15 of that ground, the frame leaves its square corner
    // unpainted; a square frame would paint it in the border or fill colour instead.
    return contrastRatio(corner, ground) < 1.15;
}

// The empty part of a chat's message list shows the page's own ground (its colour, theme or
// picture), not a fill of the list's own.
bool listShowsPageGround(QWidget* page, const QString& listName) {
    // findChild searches every descendant by object name; a missing list returns false so the
    // calling QVERIFY fails.
    auto* list = page->findChild<QAbstractScrollArea*>(listName);
    if (!list) return false;
    QWidget* viewport = list->viewport();
    // The spot is 4 pixels in from the viewport's bottom-left corner, in viewport coordinates.
    const QPoint spot(4, viewport->height() - 4);
    QWidget* window = page->window();
    const QColor shown = window->grab().toImage().pixelColor(viewport->mapTo(window, spot));
    // The page alone, without any of its children.
    QImage ground(page->size(), QImage::Format_ARGB32_Premultiplied);
    // Magenta marks whatever the page does not paint itself, so a page without its own background
    // fails the comparison.
    ground.fill(Qt::magenta);
    // DrawWindowBackground alone, without DrawChildren, renders only the page's own background,
    // which is the reference the list must let through.
    page->render(&ground, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The same spot is mapped into page coordinates, because this image is the page's size, not
    // the window's.
    const QColor own = ground.pixelColor(viewport->mapTo(page, spot));
    // A ratio under 1.05 counts as the same colour; this allows for small differences from
    // blending.
    if (contrastRatio(shown, own) < 1.05) return true;
    qWarning("%s shows %s over the page's %s", qPrintable(listName), qPrintable(shown.name()), qPrintable(own.name()));
    return false;
}

}  // namespace

// Each slot is a Qt Test case. A slot ending in _data fills the rows that its namesake then runs
// once each, and cleanup runs after every row.
class TestPageLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Restores the light scheme so the next row starts from the default whatever this one chose.
    void cleanup() { setScheme(false); }

    // Each field's frame lies whole inside its card, at its full height, with its label on one
    // line; the code's send button stays level with its field after the checks showed messages.
    void theEmailFormsAreWhole_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("submit");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // Two forms times two sizes times two schemes gives eight rows, named for example
        // "registerPage 420x780 dark".
        for (const auto& [link, page, submit] :
             {std::tuple{"forgotPasswordButton", "resetPasswordPage", "resetSubmitButton"},
              std::tuple{"registerButton", "registerPage", "registerSubmitButton"}})
            for (const QSize size : {QSize(420, 780), QSize(1000, 700)})
                for (const bool dark : {false, true})
                    QTest::addRow("%s %dx%d %s", page, size.width(), size.height(), dark ? "dark" : "light")
                        << link << page << submit << size << dark;
    }
    void theEmailFormsAreWhole() {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QFETCH(QString, submit);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        setScheme(dark);
        PageFixture f;
        // The window is resized before the page opens so the page is first laid out at the size
        // under test.
        f.app.root().window().resize(size);
        QVERIFY(f.openFromLogin(link, page));
        // The first pass measures the form as opened. The second clicks submit first, so the
        // layout is checked again once the checks' messages may have grown the card.
        for (const bool checked : {false, true}) {
            if (checked) f.click(submit);
            QWidget* card = f.top()->findChild<QWidget*>(QStringLiteral("formCard"));
            QVERIFY(card);
            // QTRY_VERIFY keeps processing events until the card is shown with a height or the
            // timeout ends.
            QTRY_VERIFY(card->isVisible() && card->height() > 0);
            // Lets pending layout and paint events run so the picture and the measurements see the
            // settled form.
            QCoreApplication::processEvents();
            // A name such as "resetPasswordPage-420x780-light-checked"; the suffix is empty on the
            // first pass.
            keepPicture(f.top(), QStringLiteral("%1-%2x%3-%4%5")
                                     .arg(page)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(dark ? "dark" : "light", checked ? "-checked" : ""));
            const auto edits = card->findChildren<QLineEdit*>();
            // At least four fields are expected on each of these forms.
            QVERIFY(edits.size() >= 4);
            for (QLineEdit* edit : edits) {
                const QRect frame = rectIn(edit, card);
                QVERIFY2(card->rect().contains(frame), qPrintable(edit->objectName()));
                // A field squeezed below its minimum size hint would clip its text or frame even
                // while lying inside the card.
                QVERIFY2(edit->height() >= edit->minimumSizeHint().height(), qPrintable(edit->objectName()));
                auto* row = edit->parentWidget();
                // The label is looked for among all descendants of the field's parent row, so each
                // field needs a row that holds a label with this name.
                auto* label = row->findChild<QLabel*>(QStringLiteral("fieldLabel"));
                QVERIFY(label);
                // A height under two line spacings means the label wraps to no second line.
                QVERIFY2(label->height() < 2 * label->fontMetrics().lineSpacing(), qPrintable(label->text()));
                // A width narrower than the text's advance would cut or elide the label.
                QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                         qPrintable(label->text()));
            }
            auto* subtitle = card->findChild<QLabel*>(QStringLiteral("formSubtitle"));
            QVERIFY2(subtitle->height() < 2 * subtitle->fontMetrics().lineSpacing(), qPrintable(subtitle->text()));
            // Direct children's geometry is already in card coordinates, so it can be compared
            // with the card's rect; hidden children are skipped.
            for (QWidget* child : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisible())
                    QVERIFY2(card->rect().contains(child->geometry()), qPrintable(child->objectName()));

            QPushButton* send = f.button(QStringLiteral("sendCodeButton"));
            // The code field's name depends on which of the two forms is open.
            QLineEdit* code = f.field(page == QLatin1String("registerPage") ? QStringLiteral("registerCode")
                                                                            : QStringLiteral("resetCode"));
            // Prints the geometry of both controls on every run, to show how they differ when the
            // comparison below fails.
            qWarning() << rectIn(send, card) << rectIn(code, card) << send->parentWidget()
                       << code->parentWidget()->geometry() << code->geometry();
            // Equal vertical centres in card coordinates and equal heights keep the send button
            // level with the code field.
            QCOMPARE(rectIn(send, card).center().y(), rectIn(code, card).center().y());
            QCOMPARE(send->height(), code->height());
        }
    }

    // Icons of the home page's bar and input on the theme's ground: at least 3:1, light and dark.
    // The ground shows through the message list.
    void homeIconsReadOnTheirGround_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QSize>("size");
        for (const char* theme : {"light", "dark", "ocean"})
            for (const QSize size : {QSize(420, 780), QSize(1000, 700)})
                QTest::addRow("%s %dx%d", theme, size.width(), size.height()) << theme << QString() << size;
        // Two more rows set a chat background path, one in each scheme and at different sizes.
        QTest::newRow("dark over a picture") << "dark"
                                             << "/uploads/none.png" << QSize(420, 780);
        QTest::newRow("light over a picture") << "light"
                                              << "/uploads/none.png" << QSize(1000, 700);
    }
    void homeIconsReadOnTheirGround() {
        QFETCH(QString, theme);
        QFETCH(QString, background);
        QFETCH(QSize, size);
        // Only the "dark" theme selects the dark scheme; "ocean" runs with the light palette.
        setScheme(theme == QLatin1String("dark"));
        PageFixture f(demoToken());
        // The demo user's record is changed before startSignedIn, so the application reads the
        // theme and background when it starts.
        Json& user = *f.world->userNamed(DemoWorld::kUsername);
        user["theme"] = theme.toStdString();
        // With an empty background the user's record keeps whatever chat_background it already
        // had.
        if (!background.isEmpty()) user["chat_background"] = background.toStdString();
        f.app.root().window().resize(size);
        QVERIFY(f.startSignedIn());
        auto* newChat = f.app.find<QToolButton>(QStringLiteral("newChatButton"));
        QVERIFY(newChat);
        QTRY_VERIFY(newChat->isVisible());
        QVERIFY(f.settle());
        QCoreApplication::processEvents();
        keepPicture(&f.app.root().window(), QStringLiteral("home-%1%2-%3x%4")
                                                .arg(theme, background.isEmpty() ? "" : "-picture")
                                                .arg(size.width())
                                                .arg(size.height()));
        for (const char* name : {"menuButton", "newChatButton", "attachButton", "microphoneButton"}) {
            auto* button = f.app.find<QToolButton>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            button->clearFocus();  // the focus frame would stand for the ground
            const double contrast = strongestContrast(button);
            // 3:1 is the level WCAG sets for graphical objects; the message names the button and
            // its measured ratio.
            QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(name).arg(contrast)));
        }
        auto* home = f.app.find<QWidget>(QStringLiteral("mainChatPage"));
        QVERIFY(home);
        // The home page's message list must let the themed ground show through, not paint over it.
        QVERIFY(listShowsPageGround(home, QStringLiteral("messageList")));
    }

    // A check box's square stands out of the dialog's ground in both schemes, ticked or not.
    void checkBoxesStandOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("checked");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        // The light scheme is checked only unticked.
        QTest::newRow("dark, ticked") << true << true;
    }
    void checkBoxesStandOut() {
        QFETCH(bool, dark);
        QFETCH(bool, checked);
        setScheme(dark);
        // A bare dialog, so only the application's palette and style decide how the box looks.
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* box = new QCheckBox(QStringLiteral("小明"), &dialog);
        box->setChecked(checked);
        layout->addWidget(box);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStyleOptionButton option;
        option.initFrom(box);
        // The indicator's rectangle comes from the style, in the box's own coordinates, and is
        // mapped into the dialog for the grab.
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage picture = dialog.grab(QRect(box->mapTo(&dialog, square.topLeft()), square.size())).toImage();
        // The ground is the palette's window colour rather than a sampled pixel.
        const QColor ground = dialog.palette().window().color();
        double edge = 1;
        for (int y = 0; y < picture.height(); ++y)
            edge = std::max(edge, contrastRatio(picture.pixelColor(0, y), ground));
        QVERIFY2(edge >= 3.0, qPrintable(QStringLiteral("the square's edge reads %1:1").arg(edge)));
    }

    // A field shows a scrollbar only when its text overflows; every scrollbar is the thin one
    // without arrow buttons. The one-to-one chat's ground shows through its message list.
    void scrollbarsOnlyWhereTextOverflows_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void scrollbarsOnlyWhereTextOverflows() {
        QFETCH(bool, dark);
        setScheme(dark);
        PageFixture f(demoToken());
        QVERIFY(f.startSignedIn());
        (void)f.app.navigator().pushNamed(
            QStringLiteral("/chat"),
            {{QStringLiteral("friendId"), 2}, {QStringLiteral("friendName"), QStringLiteral("小明")}});
        auto* chatInput = f.top()->findChild<QPlainTextEdit*>(QStringLiteral("chatInput"));
        QVERIFY(chatInput);
        QTRY_VERIFY(chatInput->isVisible());
        QVERIFY(f.settle());
        QCoreApplication::processEvents();
        keepPicture(&f.app.root().window(), QStringLiteral("chat-empty-%1").arg(dark ? "dark" : "light"));
        QVERIFY(listShowsPageGround(f.top(), QStringLiteral("chatMessageList")));
        // An empty input must not show a bar.
        QVERIFY(!chatInput->verticalScrollBar()->isVisible());
        // Twelve lines are more than the input shows at once, so its text overflows.
        chatInput->setPlainText(QStringLiteral("一行字\n").repeated(12));
        QTRY_VERIFY(chatInput->verticalScrollBar()->isVisible());
        keepPicture(&f.app.root().window(), QStringLiteral("chat-long-%1").arg(dark ? "dark" : "light"));
        QScrollBar* bar = chatInput->verticalScrollBar();
        QVERIFY(!showsArrows(bar));
        // A bar at most 10 pixels wide counts as the thin one.
        QVERIFY2(bar->width() <= 10, qPrintable(QString::number(bar->width())));
        // Returns to the home page before the standalone check.
        f.app.navigator().pop();

        // Any scroll area of the application takes the same bar.
        auto* inside = new QWidget;
        // A 1000-pixel-high content in a 100-pixel-high area forces the vertical bar to show.
        // setWidget makes the scroll area the owner of the content.
        inside->setMinimumSize(200, 1000);
        QScrollArea scroll;
        scroll.setWidget(inside);
        scroll.resize(200, 100);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        QVERIFY(scroll.verticalScrollBar()->isVisible());
        QVERIFY(!showsArrows(scroll.verticalScrollBar()));
        // A plain QScrollArea outside the pages shows that the style applied by
        // applyApplicationStyle covers every scroll bar.
        QVERIFY(scroll.verticalScrollBar()->width() <= 10);
    }

    // The sheets take the kit's rounded fields and buttons; the profile's labels sit level with
    // their fields.
    void theProfileSheetsAndFormLookLikeTheApplication_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // Two sizes times two schemes gives four rows.
        for (const QSize size : {QSize(420, 780), QSize(1000, 700)})
            for (const bool dark : {false, true})
                QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light") << size << dark;
    }
    void theProfileSheetsAndFormLookLikeTheApplication() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        setScheme(dark);
        PageFixture f(demoToken());
        f.app.root().window().resize(size);
        QVERIFY(f.startSignedIn());
        // The page gets the signed-in user, or a default User when there is none.
        auto* page = new ProfilePage(f.app.root().context(), f.app.root().signedInUser().value_or(User{}));
        QVERIFY(f.push(page));
        QVERIFY(f.settle());
        // The form is the phone field's parent; the labels are looked for among its descendants.
        auto* form = page->findChild<QLineEdit*>(QStringLiteral("profilePhone"))->parentWidget();
        for (const char* name : {"profilePhone", "profileEmail"}) {
            auto* field = page->findChild<QLineEdit*>(QString::fromLatin1(name));
            QLabel* label = nullptr;
            for (QLabel* candidate : form->findChildren<QLabel*>())
                if (candidate->buddy() == field) label = candidate;
            QVERIFY2(label, name);
            // Centres may differ by one pixel to allow for rounding.
            QVERIFY2(std::abs(rectIn(label, form).center().y() - rectIn(field, form).center().y()) <= 1, name);
        }
        keepPicture(
            &f.app.root().window(),
            QStringLiteral("profile-%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light"));

        for (const char* opener : {"deleteAccountButton", "profileAvatarButton"}) {
            auto* button = page->findChild<QAbstractButton*>(QString::fromLatin1(opener));
            QVERIFY2(button, opener);
            button->click();
            BottomSheet* sheet = nullptr;
            // The sheet is looked for again on every retry, because it is created only after the
            // click.
            QTRY_VERIFY2((sheet = f.app.root().window().findChild<BottomSheet*>()) && sheet->isVisible(), opener);
            // Slid in whole.
            auto* panel = sheet->findChild<QWidget*>(QStringLiteral("bottomSheetPanel"));
            // QRect's bottom is top plus height minus 1, so this holds once the panel's lower edge
            // reaches the sheet's last row, that is, once it has finished sliding in.
            QTRY_COMPARE(panel->geometry().bottom(), sheet->height() - 1);
            keepPicture(&f.app.root().window(), QStringLiteral("%1-%2x%3-%4")
                                                    .arg(opener)
                                                    .arg(size.width())
                                                    .arg(size.height())
                                                    .arg(dark ? "dark" : "light"));
            for (QLineEdit* edit : sheet->findChildren<QLineEdit*>())
                QVERIFY2(cornerIsRounded(edit), qPrintable(edit->objectName()));
            for (QPushButton* push : sheet->findChildren<QPushButton*>())
                QVERIFY2(cornerIsRounded(push), qPrintable(push->objectName()));
            // Closing the sheet and waiting until it is gone keeps the next opener's findChild
            // from finding the old sheet.
            sheet->finish();
            QTRY_VERIFY(!f.app.root().window().findChild<BottomSheet*>());
        }
    }

    // Tab goes through a page's controls in reading order: down the page, left to right in a row.
    void tabFollowsTheVisualOrder_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        // An empty link means the login page itself is checked, with no page opened from it.
        QTest::newRow("login") << QString() << "loginPage";
        QTest::newRow("registration") << "registerButton"
                                      << "registerPage";
        QTest::newRow("reset") << "forgotPasswordButton"
                               << "resetPasswordPage";
    }
    void tabFollowsTheVisualOrder() {
        QFETCH(QString, link);
        QFETCH(QString, page);
        PageFixture f;
        QWidget& window = f.app.root().window();
        if (link.isEmpty()) {
            QVERIFY(f.start() && f.app.waitForLoginForm());
        } else {
            QVERIFY(f.openFromLogin(link, page));
        }
        // The window must be active for focus changes and Tab key presses to take effect.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* top = f.top();
        QList<QWidget*> focusable;
        for (QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisibleTo(top) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) focusable << w;
        QVERIFY(focusable.size() >= 4);
        // Any first focus is set and awaited so the window really holds focus before the starting
        // control is chosen.
        focusable.first()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(QApplication::focusWidget());
        // Start at the control nearest the top.
        QWidget* first = *std::min_element(focusable.begin(), focusable.end(), [&](QWidget* a, QWidget* b) {
            return rectIn(a, top).top() < rectIn(b, top).top();
        });
        first->setFocus(Qt::TabFocusReason);
        QStringList order;
        QWidget* previous = nullptr;
        // At most one step per focusable control, stopping early when focus leaves the page or
        // returns to a control already visited.
        for (int i = 0; i < focusable.size(); ++i) {
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            if (!top->isAncestorOf(now) || order.contains(now->objectName())) break;
            order << now->objectName();
            if (previous) {
                const QRect a = rectIn(previous, top);
                const QRect b = rectIn(now, top);
                // Two controls share a row when their centres differ by less than half the taller
                // height. With heights 36 and 40 and centres at 100 and 115, 15 is less than 20,
                // so the second control must lie further right.
                const bool sameRow = std::abs(a.center().y() - b.center().y()) < std::max(a.height(), b.height()) / 2;
                // Otherwise the next control must sit lower on the page than the previous one.
                const bool reads = sameRow ? b.left() > a.left() : b.center().y() > a.center().y();
                QVERIFY2(reads, qPrintable(order.join(" → ")));
            }
            previous = now;
            QTest::keyClick(now, Qt::Key_Tab);
        }
        // At least four distinct controls must have been reached before the loop stopped.
        QVERIFY2(order.size() >= 4, qPrintable(order.join(" → ")));
    }
};

// QTEST_MAIN makes the QApplication and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPageLayouts)
#include "tst_page_layouts.moc"
