// Two checks over every page, at a narrow and a wide window, in the desktop's light and dark
// scheme and in every user theme: each visible text reads on the ground painted behind it
// (4.5:1, large text 3:1), and no visible widget is cut by its parent, squeezed below its
// minimum height, or draws its text over another text.
// With TOVIMO_PICTURES set to a folder, every picture checked is written there as well.

#include "app/app_shell.h"
#include "async/async.h"
#include "app/main_page.h"
#include "app/home_drawer.h"
#include "pages/account/change_password_page.h"
#include "pages/chat/create_reminder_dialog.h"
#include "pages/chat/reminder_dialogs.h"
#include "pages/account/profile_page.h"
#include "pages/files/file_manager_page.h"
#include "pages/social/social_center_page.h"
#include "pages/settings/ai_avatar_page.h"
#include "pages/settings/chat_background_page.h"
#include "pages/settings/theme_selection_page.h"
#include "pages/settings/user_guide_page.h"
#include "pages/social/friends_page.h"
#include "pages/social/guestbook_card.h"
#include "pages/social/guestbook_page.h"
#include "services/download_service.h"
#include "support/ui/page_fixture.h"
#include "widgets/app_style.h"
#include "widgets/bottom_sheet.h"
#include "widgets/contrast.h"
#include "widgets/drawer.h"
#include "widgets/fade_in_cover.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// As the application turns: its style first, then the palette (a style sheet set after the
// palette would give every widget back the palette it had at its last polish).
void setScheme(bool dark) {
    applyApplicationStyle(dark);
    QApplication::setPalette(shellPalette(dark));
}

// Does nothing unless the pictures environment variable is set. It makes the folder when needed
// and adds the .png suffix to the name.
void keepPicture(const QImage& picture, const QString& name) {
    const QString folder = qEnvironmentVariable("TOVIMO_PICTURES");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Labels a widget for fault messages: its object name, or its class name when it has none,
// prefixed by the nearest named ancestor below the window. For example, an unnamed QLabel inside a
// widget named loginColumn gives loginColumn/QLabel.
QString nameOf(const QWidget* widget) {
    QString name = widget->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(widget->metaObject()->className());
    for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (!up->objectName().isEmpty()) return up->objectName() + QStringLiteral("/") + name;
    return name;
}

// The child's own rectangle in the ancestor's coordinates. A 100x20 child placed at 10,30 in the
// ancestor gives QRect(10,30,100,20).
QRect rectIn(const QWidget* child, const QWidget* ancestor) {
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

// The part of the widget its ancestors let show, in the window's coordinates.
QRect shownRect(const QWidget* widget) {
    // Intersects the widget's rectangle with each ancestor's up to the window, then with the
    // window itself. A widget scrolled out of its viewport therefore comes out empty.
    const QWidget* window = widget->window();
    QRect shown = rectIn(widget, window);
    for (const QWidget* up = widget; up != window && !up->isWindow();) {
        up = up->parentWidget();
        shown &= rectIn(up, window);
    }
    return shown & window->rect();
}

// The viewport's own child is the scrolled content: larger than the viewport by design.
bool isScrolledContent(const QWidget* widget) {
    // True only when the grandparent is a scroll area whose viewport is this widget's parent.
    const QWidget* parent = widget->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// The size from which the 3:1 rule applies, taken from the font that was actually resolved: 24 px
// and up, or bold at 19 px and up.
bool isLarge(const QFont& font) {
    const QFontInfo info(font);
    return info.pixelSize() >= 24 || (info.bold() && info.pixelSize() >= 19);
}

// The buttons of a line edit's actions show an icon only; the edit places them.
bool isFieldPart(const QWidget* widget) { return qobject_cast<const QLineEdit*>(widget->parentWidget()); }

// One text on screen and where it sits. shownTexts builds it, and both the contrast check and the
// overlap check read it.
struct ShownText {
    const QWidget* widget;
    QString text;
    // Where the letters are, in the window's coordinates; clipped to what shows.
    QRect letters;
    // What may not hold another text: the letters, or the whole field of an edit.
    QRect body;
    // Chooses 3:1 over 4.5:1 in contrastFaults.
    bool large;
};

// Rich text, whether declared or guessed by mightBeRichText under AutoText, goes through a
// QTextDocument so that its tags are not counted as letters.
QString plainTextOf(const QLabel* label) {
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return label->text();
}

// A note card draws its widgets turned: a box of its child as the card paints it, in the window's
// coordinates (the bounds of the turned box).
const StickyNoteCard* cardOf(const QWidget* widget) {
    // The nearest StickyNoteCard at or above the widget, stopping below the window. Gives null
    // when there is none.
    for (const QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget())
        if (auto* card = qobject_cast<const StickyNoteCard*>(up)) return card;
    return nullptr;
}

// On a card, the box is moved into the card, passed through the card's turn (mapRect gives the
// bounding box of the turned rectangle), then moved to the window. Without a card it is a plain
// translation to the window.
QRect turnedIn(const QWidget* widget, const QRect& box) {
    if (const StickyNoteCard* card = cardOf(widget)) {
        const QRect inCard = box.translated(widget->mapTo(card, QPoint(0, 0)));
        return card->turn().mapRect(inCard).translated(card->mapTo(card->window(), QPoint(0, 0)));
    }
    return box.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

// Every text the user sees under `root`: labels, buttons, fields and their placeholders.
QList<ShownText> shownTexts(QWidget* root) {
    QList<ShownText> texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // For any widget but the root this skips windows. The root always passes, so a dialog can
        // itself be the root.
        if (!widget->isVisible() || widget->isWindow() != (widget == root && root->isWindow())) continue;
        // Skips widgets shown in another window and the icon buttons that a line edit places for
        // its actions.
        if (widget->window() != root->window() || isFieldPart(widget)) continue;
        const QRect shown = shownRect(widget);
        // A widget clipped away completely has nothing to read.
        if (shown.isEmpty()) continue;
        const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
        QString text;
        QRect letters;
        QRect body;
        // Each painted text is clipped to what shows and counts as small text, with its letter box
        // also used as its body.
        if (auto* card = qobject_cast<ThemeCard*>(widget)) {
            // A card paints its texts itself.
            const ThemeCard::Ink ink = card->ink();
            for (const auto& [painted, rect] : {std::pair{card->look().title, ink.titleRect},
                                                std::pair{card->look().description, ink.descriptionRect}}) {
                const QRect at = rect.translated(origin) & shown;
                if (!at.isEmpty()) texts << ShownText{widget, painted, at, at, false};
            }
            // The check mark is no text, but it has to show (3:1, as large text has).
            if (const QRect mark = ink.markRect.translated(origin) & shown; !mark.isEmpty())
                texts << ShownText{widget, QStringLiteral("✓"), mark, QRect(), true};
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = plainTextOf(label).trimmed();
            // Labels that show a pixmap, or whose text is empty after trimming, are skipped.
            if (text.isEmpty() || !label->pixmap().isNull()) continue;
            const int margin = label->margin();
            const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
            const int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())) |
                              (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
            // The box the font fills with this text at the label's alignment and wrapping, clipped
            // to the label's inner area.
            letters = label->fontMetrics().boundingRect(area, flags, text) & area;
            body = letters;
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // An & marks a mnemonic and is not drawn.
            text = button->text().remove(QLatin1Char('&')).trimmed();
            if (text.isEmpty()) continue;
            // Where a button puts its text beside an icon or a box depends on its style: its
            // whole inside, less the frame, is what holds the letters.
            const QRect area = button->rect().adjusted(3, 3, -3, -3);
            letters = area;
            // Only a plain push button narrows the body to its laid-out text. With an icon, or on
            // a check box, the whole inner area is the body.
            body = button->icon().isNull() && !qobject_cast<QCheckBox*>(button)
                       ? button->fontMetrics().boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text) & area
                       : area;
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // An empty edit shows its placeholder. Otherwise displayText gives what shows, so
            // password mode yields its echo characters and not the real text.
            text = edit->text().isEmpty() ? edit->placeholderText() : edit->displayText();
            if (text.trimmed().isEmpty()) continue;
            // The letters are one line of font height, centred in the edit. For a 40 px high edit
            // with an 18 px font height, the top is 20-9=11 and the height 18. The body is the
            // whole edit.
            letters = edit->rect().adjusted(8, 4, -8, -4);
            const int height = edit->fontMetrics().height();
            letters.setTop(edit->height() / 2 - height / 2);
            letters.setHeight(height);
            body = edit->rect();
        } else {
            continue;
        }
        // On a turned card, what shows is what the card lets show.
        const StickyNoteCard* card = cardOf(widget);
        const QRect sight = card ? shownRect(card) : shown;
        const QRect at = turnedIn(widget, letters);
        // A text its scroll area shows only in part is judged once it is scrolled into sight.
        if ((at & sight) != at) continue;
        // The body is turned and then clipped to sight. If it falls wholly outside, it is empty
        // and overlaps nothing.
        ShownText item{widget, text, at, turnedIn(widget, body) & sight, isLarge(widget->font())};
        // Items whose letters came out empty after turning are dropped.
        if (!item.letters.isEmpty()) texts << item;
    }
    return texts;
}

// Clears the low three bits of each colour channel and the alpha byte, so that near shades count
// as one colour. For example, 0xFF7A7B7C and 0xFF7C7C7B both become 0x00787878.
QRgb quantized(QRgb pixel) { return pixel & 0xF8F8F8; }

// The ground is the colour most pixels of the letters' box show; the ink is the pixel that
// stands out from it the most.
double contrastOfLetters(const QImage& picture, const QRect& box, QColor* inkOut, QColor* groundOut) {
    // A histogram of quantized colours over the letter box, clipped to the picture.
    QHash<QRgb, int> counts;
    const QRect area = box & picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[quantized(picture.pixel(x, y))];
    QRgb mode = 0;
    int most = -1;
    // On a tie the mode depends on the hash's iteration order. For an empty box nothing is
    // counted, ground stays invalid and the ratio stays at 1.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            mode = it.key();
        }
    // The exact colour of the ground: the first pixel that quantizes to the mode.
    QColor ground;
    for (int y = area.top(); y <= area.bottom() && !ground.isValid(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (quantized(picture.pixel(x, y)) == mode) {
                ground = picture.pixelColor(x, y);
                break;
            }
    QColor ink = ground;
    // Starts at 1, the lowest ratio any two colours have, so the ink stays the ground when no
    // pixel stands out from it.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            const double contrast = contrastRatio(pixel, ground);
            if (contrast > best) {
                best = contrast;
                ink = pixel;
            }
        }
    if (inkOut) *inkOut = ink;
    if (groundOut) *groundOut = ground;
    return best;
}

// Emoji and other symbols alone are pictures (a colour emoji has no one ink), not text.
bool isPicture(const QString& text) {
    // True when no character is a letter or digit, such as an emoji alone or ✓. An empty string
    // also counts.
    for (const QChar c : text)
        if (c.isLetterOrNumber()) return false;
    return true;
}

QStringList contrastFaults(const QList<ShownText>& texts, const QImage& picture) {
    QStringList faults;
    for (const ShownText& text : texts) {
        if (!text.widget->isEnabled()) continue;  // a control that cannot be used need not read
        // The theme card's check mark is the one symbol that is still checked.
        if (isPicture(text.text) && text.text != QStringLiteral("✓")) continue;
        QColor ink, ground;
        const double contrast = contrastOfLetters(picture, text.letters, &ink, &ground);
        // For example, a measured 3.2:1 passes on large text but is a fault on small text.
        const double needed = text.large ? 3.0 : 4.5;
        if (contrast < needed)
            faults << QStringLiteral("\"%1\" (%2): %3 on %4 is %5:1, below %6:1")
                          .arg(text.text.left(24), nameOf(text.widget), ink.name(), ground.name())
                          .arg(contrast, 0, 'f', 2)
                          .arg(needed);
    }
    return faults;
}

// Makes three checks: a child lying outside its parent's rectangle, a widget shorter than it
// needs, and two texts whose bodies overlap. Unlike shownTexts, the root's own widget is not among
// those checked for size.
QStringList layoutFaults(QWidget* root, const QList<ShownText>& texts) {
    QStringList faults;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->isWindow() || widget->window() != root->window() || isFieldPart(widget))
            continue;
        QWidget* parent = widget->parentWidget();
        // Scrolled content and the direct children of a scroll area, such as its viewport and
        // scroll bars, are placed by the area and may extend past it.
        if (!isScrolledContent(widget) && !qobject_cast<QAbstractScrollArea*>(parent) &&
            !parent->rect().contains(widget->geometry()))
            faults << QStringLiteral("%1 at %2,%3 %4x%5 is cut by %6 of %7x%8")
                          .arg(nameOf(widget))
                          .arg(widget->x())
                          .arg(widget->y())
                          .arg(widget->width())
                          .arg(widget->height())
                          .arg(nameOf(parent))
                          .arg(parent->width())
                          .arg(parent->height());
        // A scroll area scrolls what does not fit; its hint asks for room it does not need.
        if (qobject_cast<QAbstractScrollArea*>(widget)) continue;
        // A widget that sizes its height to its width and has no layout is judged by
        // heightForWidth at its current width. Every other widget is judged by its minimum size
        // hint.
        const int needed = widget->hasHeightForWidth() && !widget->layout()
                               ? widget->heightForWidth(widget->width())
                               : widget->minimumSizeHint().height();
        // A need of zero or less asks for nothing. Scrolled content is exempt because its area
        // scrolls it.
        if (needed > 0 && widget->height() < needed && !isScrolledContent(widget))
            faults << QStringLiteral("%1 is %2 high, below the %3 it needs")
                          .arg(nameOf(widget))
                          .arg(widget->height())
                          .arg(needed);
    }
    // Compares each pair once, so the work grows with the square of the number of texts.
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j) {
            const ShownText& a = texts[i];
            const ShownText& b = texts[j];
            // A text inside another text's widget, such as a label on a button, is meant to lie
            // over it.
            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) continue;
            const QRect both = a.body & b.body;
            // Bodies that share only a one-pixel row or column, as touching edges do, are not an
            // overlap.
            if (both.width() > 1 && both.height() > 1)
                faults << QStringLiteral("\"%1\" (%2) and \"%3\" (%4) overlap")
                              .arg(a.text.left(16), nameOf(a.widget), b.text.left(16), nameOf(b.widget));
        }
    return faults;
}

// One application for the rows of the same scheme, theme and sign-in; another is made only when
// those change (the rows are ordered so that they seldom do).
struct Harness {
    // signedIn, dark and theme record the combination the current fixture was built for.
    bool signedIn = false;
    bool dark = false;
    QString theme;
    std::unique_ptr<PageFixture> fixture;
    // Given to the download service as its pictures folder, and lives as long as the shared
    // harness.
    QTemporaryDir pictures;

    // Returns the current fixture when the combination matches. Otherwise it drops the old fixture
    // before applying the scheme, so the old application never receives the new palette. Returns
    // null when start-up fails; the fields still hold the new combination, but the null fixture
    // forces a rebuild on the next call.
    PageFixture* take(bool wantSignedIn, bool wantDark, const QString& wantTheme) {
        if (fixture && signedIn == wantSignedIn && dark == wantDark && theme == wantTheme) return fixture.get();
        fixture.reset();
        setScheme(wantDark);
        signedIn = wantSignedIn;
        dark = wantDark;
        theme = wantTheme;
        fixture = std::make_unique<PageFixture>(wantSignedIn ? std::optional<QString>(demoToken()) : std::nullopt);
        fixture->app.services().downloads().setPicturesFolder(pictures.path());
        if (wantSignedIn) {
            (*fixture->world->userNamed(DemoWorld::kUsername))["theme"] = wantTheme.toStdString();
            if (!fixture->startSignedIn()) fixture.reset();
        } else if (!fixture->start() || !fixture->app.waitForLoginForm()) {
            fixture.reset();
        }
        return fixture.get();
    }
};

Harness& harness() {
    // A function-local static, so that one application outlives the rows that share it.
    // cleanupTestCase releases its fixture.
    static Harness shared;
    return shared;
}

MainPage* homeOf(PageFixture& f) {
    // Home is the bottom page. The result is null on an empty stack or when the bottom page is not
    // a MainPage.
    return qobject_cast<MainPage*>(f.app.navigator().pages().value(0));
}

// Waits until the window's requests are answered and its animations have run out.
bool settled(PageFixture& f) {
    // Settles twice: once before fade covers are forced to finish, then again after the events
    // their finish queued have run.
    if (!f.settle()) return false;
    // A page that fades in is looked at as it ends.
    for (FadeInCover* cover : f.app.root().window().findChildren<FadeInCover*>()) cover->finish();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return f.settle();
}

QWidget* pushed(PageFixture& f, QWidget* page) {
    // Gives null when the push or the settling fails, and the test then reports the failure by
    // scene name.
    if (!f.push(page)) return nullptr;
    return settled(f) ? page : nullptr;
}

// Takes the page that pushed returned and clicks its named opener. It then waits until the sheet's
// panel has slid fully in, with its bottom row on the sheet's last row, and returns the panel as
// the root to check. It gives null at any failed step, including a null page.
QWidget* openSheetOf(PageFixture& f, QWidget* page, const char* opener) {
    if (!page) return nullptr;
    auto* button = page->findChild<QAbstractButton*>(QString::fromLatin1(opener));
    if (!button) return nullptr;
    button->click();
    BottomSheet* sheet = nullptr;
    if (!QTest::qWaitFor([&] {
            sheet = f.app.root().window().findChild<BottomSheet*>();
            return sheet && sheet->isVisible() && sheet->panel()->geometry().bottom() == sheet->height() - 1;
        }))
        return nullptr;
    return sheet->panel();
}

// Decides which themes a scene is run under when the data rows are built.
enum class Paint {
    // Nothing of the user's theme: the light and the dark theme stand for all.
    kOwn,
    // Painted in the user's theme: every theme.
    kTheme,
    // Being rebuilt: what it still gets wrong is reported and expected, until its mends land.
    kPending,
};

// open puts the scene on screen in a given fixture and returns the widget to check, or null when
// it could not.
struct Scene {
    const char* name;
    bool signedIn;
    Paint paint;
    std::function<QWidget*(PageFixture&)> open;
};

const QList<Scene>& scenes() {
    // The data rows store each scene's index into this list, and the row names come from the scene
    // names.
    static const QList<Scene> all = {
        {"login", false, Paint::kOwn, [](PageFixture& f) { return f.top(); }},
        {"registration", false, Paint::kOwn,
         [](PageFixture& f) -> QWidget* {
             // Signed-out scenes start on the login page that the harness waited for.
             QTest::mouseClick(f.app.find<QPushButton>(QStringLiteral("registerButton")), Qt::LeftButton);
             return f.app.topPage() == QLatin1String("registerPage") ? f.top() : nullptr;
         }},
        {"registration checked", false, Paint::kOwn,
         [](PageFixture& f) -> QWidget* {
             QTest::mouseClick(f.app.find<QPushButton>(QStringLiteral("registerButton")), Qt::LeftButton);
             if (f.app.topPage() != QLatin1String("registerPage")) return nullptr;
             // Submitting the empty form brings up the page's field errors, so their texts are
             // checked too.
             f.click(QStringLiteral("registerSubmitButton"));
             return f.top();
         }},
        {"password reset", false, Paint::kOwn,
         [](PageFixture& f) -> QWidget* {
             QTest::mouseClick(f.app.find<QPushButton>(QStringLiteral("forgotPasswordButton")), Qt::LeftButton);
             return f.app.topPage() == QLatin1String("resetPasswordPage") ? f.top() : nullptr;
         }},
        {"password reset checked", false, Paint::kOwn,
         [](PageFixture& f) -> QWidget* {
             QTest::mouseClick(f.app.find<QPushButton>(QStringLiteral("forgotPasswordButton")), Qt::LeftButton);
             if (f.app.topPage() != QLatin1String("resetPasswordPage")) return nullptr;
             f.click(QStringLiteral("resetSubmitButton"));
             return f.top();
         }},
        {"home", true, Paint::kTheme, [](PageFixture& f) -> QWidget* { return homeOf(f); }},
        {"drawer", true, Paint::kTheme,
         [](PageFixture& f) -> QWidget* {
             MainPage* home = homeOf(f);
             home->openDrawer();
             HomeDrawerPanel* panel = home->drawerPanel();
             // Waits until the drawer panel has slid all the way to home's left edge.
             if (!QTest::qWaitFor([&] { return panel->isVisible() && panel->mapTo(home, QPoint(0, 0)).x() == 0; }))
                 return nullptr;
             return settled(f) ? panel : nullptr;
         }},
        {"settings", true, Paint::kTheme,
         [](PageFixture& f) -> QWidget* {
             MainPage* home = homeOf(f);
             home->showPage(MainPage::kSettingsPage);
             return settled(f) ? home->currentBody() : nullptr;
         }},
        {"plans", true, Paint::kOwn,
         [](PageFixture& f) -> QWidget* {
             MainPage* home = homeOf(f);
             home->showPage(MainPage::kPlansPage);
             return settled(f) ? home->currentBody() : nullptr;
         }},
        {"themes", true, Paint::kTheme,
         [](PageFixture& f) { return pushed(f, new ThemeSelectionPage(f.app.root().context())); }},
        {"profile", true, Paint::kOwn,
         [](PageFixture& f) {
             // value_or(User{}) hands the page an empty user when nobody is signed in.
             return pushed(f, new ProfilePage(f.app.root().context(), f.app.root().signedInUser().value_or(User{})));
         }},
        {"avatar source", true, Paint::kOwn,
         [](PageFixture& f) {
             return openSheetOf(f,
                                pushed(f, new ProfilePage(f.app.root().context(),
                                                          f.app.root().signedInUser().value_or(User{}))),
                                "profileAvatarButton");
         }},
        {"account deletion", true, Paint::kOwn,
         [](PageFixture& f) {
             return openSheetOf(f,
                                pushed(f, new ProfilePage(f.app.root().context(),
                                                          f.app.root().signedInUser().value_or(User{}))),
                                "deleteAccountButton");
         }},
        {"password change", true, Paint::kOwn,
         [](PageFixture& f) { return pushed(f, new ChangePasswordPage(f.app.root().context())); }},
        {"chat background", true, Paint::kOwn,
         [](PageFixture& f) { return pushed(f, new ChatBackgroundPage(f.app.root().context())); }},
        {"assistant avatar", true, Paint::kOwn,
         [](PageFixture& f) { return pushed(f, new AIAvatarPage(f.app.root().context())); }},
        {"guide", true, Paint::kTheme, [](PageFixture& f) { return pushed(f, new UserGuidePage(f.app.root().context())); }},
        {"files", true, Paint::kTheme, [](PageFixture& f) { return pushed(f, new FileManagerPage(f.app.root().context())); }},
        {"friends", true, Paint::kTheme,
         [](PageFixture& f) -> QWidget* {
             (void)f.app.root().openSocialCenter();
             if (!QTest::qWaitFor([&] { return f.app.topPage() == QLatin1String("socialCenterPage"); }))
                 return nullptr;
             auto* centre = qobject_cast<SocialCenterPage*>(f.top());
             // Waits for the friends list both to stop loading and to have a theme, so the checked
             // colours are final.
             if (!QTest::qWaitFor([&] { return !centre->friendsPage()->isLoading() && centre->friendsPage()->theme(); }))
                 return nullptr;
             return settled(f) ? centre : nullptr;
         }},
        {"wall", true, Paint::kTheme,
         [](PageFixture& f) -> QWidget* {
             (void)f.app.root().openSocialCenter();
             if (!QTest::qWaitFor([&] { return f.app.topPage() == QLatin1String("socialCenterPage"); }))
                 return nullptr;
             auto* centre = qobject_cast<SocialCenterPage*>(f.top());
             // Tab index 1 is the wall.
             centre->selectTab(1);
             if (!QTest::qWaitFor([&] { return !centre->wallPage()->isLoading() && centre->wallPage()->isVisible(); }))
                 return nullptr;
             return settled(f) ? centre : nullptr;
         }},
        {"one-to-one chat", true, Paint::kTheme,
         [](PageFixture& f) -> QWidget* {
             (void)f.app.navigator().pushNamed(
                 QStringLiteral("/chat"),
                 {{QStringLiteral("friendId"), 2}, {QStringLiteral("friendName"), QStringLiteral("小明")}});
             if (!QTest::qWaitFor([&] { return f.app.topPage() == QLatin1String("chatPage"); })) return nullptr;
             auto* input = f.top()->findChild<QPlainTextEdit*>(QStringLiteral("chatInput"));
             // The input becoming visible marks the chat page as laid out.
             if (!input || !QTest::qWaitFor([&] { return input->isVisible(); })) return nullptr;
             return settled(f) ? f.top() : nullptr;
         }},
        {"create reminder", true, Paint::kOwn,
         [](PageFixture& f) -> QWidget* {
             // Parented to home and deleted on close; the row's guard rejects it when the row
             // ends.
             auto* dialog = new CreateReminderDialog(f.app.root().context(), QStringLiteral("开会"), homeOf(f));
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             auto* friends = dialog->findChild<QCheckBox*>(QStringLiteral("createReminderFriends"));
             if (!friends || !QTest::qWaitForWindowExposed(dialog)) return nullptr;
             // Ticking the box makes the dialog load friends, and the wait needs at least one
             // friend to arrive.
             friends->setChecked(true);
             if (!QTest::qWaitFor([&] { return !dialog->isLoadingFriends() && !dialog->friends().isEmpty(); }))
                 return nullptr;
             return settled(f) ? dialog : nullptr;
         }},
        {"all reminders", true, Paint::kOwn,
         [](PageFixture& f) -> QWidget* {
             // Many, and long enough to need their two lines.
             Json& reminders = f.world->state()["reminders"];
             // Adds 30 reminders whose days cycle through 1 to 28, so i=28 gives day 01 again.
             for (int i = 0; i < 30; ++i)
                 reminders.push_back({{"id", 100 + i}, {"user_id", 1}, {"creator_id", 1},
                                      {"content", QStringLiteral("第%1件事：下午去银行办理业务，顺便取回上周寄存的包裹")
                                                      .arg(i + 1)
                                                      .toStdString()},
                                      {"remind_time", QStringLiteral("2030-05-%1 09:30").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toStdString()},
                                      {"repeat_type", "daily"}, {"confirmed", false}});
             MainPage* home = homeOf(f);
             // The dialog is shown asynchronously, so the test then finds it by object name.
             fireAndForget(ReminderDialogs::of(f.app.root().context(), home->currentBody())->showAllRemindersDialog());
             QDialog* dialog = nullptr;
             if (!QTest::qWaitFor([&] {
                     dialog = f.app.root().window().findChild<QDialog*>(QStringLiteral("allRemindersDialog"));
                     return dialog && dialog->isVisible() && QTest::qWaitForWindowExposed(dialog);
                 }))
                 return nullptr;
             return settled(f) ? dialog : nullptr;
         }},
    };
    return all;
}

// The first two themes stand for Paint::kOwn scenes, and the first alone stands for signed-out
// scenes.
const char* const kThemes[] = {"light", "dark", "auto", "candy", "sunset", "ocean", "grass"};

}  // namespace

class TestPageChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Releases the shared application and puts the light scheme back.
    void cleanupTestCase() {
        harness().fixture.reset();
        setScheme(false);
    }

    void everyPageReadsAndFits_data() {
        QTest::addColumn<int>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QSize>("size");
        // Scheme and theme outermost: each pair is one application.
        for (const bool dark : {false, true})
            for (const char* theme : kThemes)
                for (int scene = 0; scene < scenes().size(); ++scene) {
                    // Before sign-in no user theme applies: those pages go with the first.
                    if (!scenes()[scene].signedIn && theme != kThemes[0]) continue;
                    // Per scheme this leaves 5 signed-out scenes, 9 own scenes under 2 themes and
                    // 9 themed scenes under 7 themes: 86 scenes, or 172 rows with both sizes.
                    if (scenes()[scene].paint == Paint::kOwn && theme != kThemes[0] && theme != kThemes[1]) continue;
                    // Signed-out rows show - in place of a theme in their names.
                    for (const QSize size : {QSize(420, 780), QSize(1000, 700)})
                        QTest::addRow("%s %s %s %dx%d", scenes()[scene].name, dark ? "dark" : "light",
                                      scenes()[scene].signedIn ? theme : "-", size.width(), size.height())
                            << scene << dark << QString::fromLatin1(theme) << size;
                }
    }
    void everyPageReadsAndFits() {
        QFETCH(int, scene);
        QFETCH(bool, dark);
        QFETCH(QString, theme);
        QFETCH(QSize, size);
        const Scene& s = scenes()[scene];
        // The harness reuses the application from the previous row when the sign-in, scheme and
        // theme all match.
        PageFixture* f = harness().take(s.signedIn, dark, theme);
        QVERIFY(f);
        QWidget& window = f->app.root().window();
        // Runs when the row ends, whatever its outcome. It rejects visible dialogs, finishes
        // sheets, pops to the first page, closes the drawer and shows the chat page, so the next
        // row that reuses the application starts from the same place.
        const auto back = qScopeGuard([f] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->reject();
            for (BottomSheet* sheet : f->app.root().window().findChildren<BottomSheet*>()) sheet->finish();
            f->app.navigator().popToFirst();
            if (MainPage* home = homeOf(*f)) {
                home->drawer()->close();
                home->showPage(MainPage::kChatPage);
            }
            QTest::qWait(0);
            (void)f->settle();
        });
        window.resize(size);
        // QTRY, because the resize may take effect only after events have run.
        QTRY_COMPARE(window.size(), size);
        QWidget* root = s.open(*f);
        QVERIFY2(root, s.name);
        QTRY_VERIFY(root->isVisible());
        QVERIFY(settled(*f));
        QCoreApplication::processEvents();
        // The root's whole window is grabbed, so the contrast check samples whatever is painted
        // behind the texts.
        const QImage picture = root->window()->grab().toImage();
        keepPicture(picture, QStringLiteral("%1-%2-%3-%4x%5")
                                 .arg(QString::fromLatin1(s.name).replace(QLatin1Char(' '), QLatin1Char('-')),
                                      dark ? "dark" : "light", s.signedIn ? theme : QStringLiteral("none"))
                                 .arg(size.width())
                                 .arg(size.height()));
        const QList<ShownText> texts = shownTexts(root);
        // A scene with no readable text means it did not open what it should.
        QVERIFY2(!texts.isEmpty(), s.name);
        const QStringList faults = contrastFaults(texts, picture) + layoutFaults(root, texts);
        // With Continue, QEXPECT_FAIL turns only the next failure into an expected one. It is set
        // only when there are faults, so a kPending page that passes is not reported as an
        // unexpected pass.
        if (s.paint == Paint::kPending && !faults.isEmpty())
            QEXPECT_FAIL("", "this page's own mends are still to come", Continue);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(TestPageChecks)
#include "tst_page_checks.moc"
