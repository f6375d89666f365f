/*
 * Builds the theme choice page: seven clickable cards in two groups, each painted from a
 * two-colour preview pair, with a hint box below them. The page starts with the light card
 * highlighted, then asks the backend for the user's profile and moves the highlight to the card
 * whose key matches its theme. A click saves that card's key through the API and blocks further
 * saves while the request runs. After a successful save it reloads the profile, shows a snack bar
 * and, half a second later, pops itself with true if it is still the top page. Each card works out
 * its text, icon and mark colours in ink() from the same geometry paintEvent draws with, so the
 * two must change together.
 */
#include "pages/settings/theme_selection_page.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/scheme_style.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// The cards' own previews; the basic themes show light previews of their own.
const QList<ThemeCard::Look> kBasicThemes = {
    {QStringLiteral("light"), QStringLiteral("浅色主题"), QStringLiteral("亮度高的白色背景"), QStringLiteral("☀"),
     ui_colors::kThemeCardLight, ui_colors::kThemeCardLightEnd},
    {QStringLiteral("dark"), QStringLiteral("深色主题"), QStringLiteral("护眼的深色背景"), QStringLiteral("☾"),
     ui_colors::kThemeCardDark, ui_colors::kThemeCardDarkEnd},
    {QStringLiteral("auto"), QStringLiteral("自动主题"), QStringLiteral("跟随系统设置"), QStringLiteral("◐"),
     ui_colors::kThemeCardAuto, ui_colors::kThemeCardAutoEnd},
};
// The order of each list is the order of the cards under its group heading; each key is what
// saveTheme sends and what highlight compares with the profile's theme.
const QList<ThemeCard::Look> kYoungThemes = {
    {QStringLiteral("candy"), QStringLiteral("樱花粉"), QStringLiteral("温柔浪漫的粉色系"), QStringLiteral("♥"),
     ui_colors::kThemeCardCandy, ui_colors::kThemeCardCandyEnd},
    {QStringLiteral("sunset"), QStringLiteral("暖阳橙"), QStringLiteral("活力热情的橙色系"), QStringLiteral("☼"),
     ui_colors::kThemeCardSunset, ui_colors::kThemeCardSunsetEnd},
    {QStringLiteral("ocean"), QStringLiteral("深海蓝"), QStringLiteral("梦幻神秘的蓝色系"), QStringLiteral("≋"),
     ui_colors::kThemeCardOcean, ui_colors::kThemeCardOceanEnd},
    {QStringLiteral("grass"), QStringLiteral("青草绿"), QStringLiteral("清新自然的绿色系"), QStringLiteral("❦"),
     ui_colors::kThemeCardGrass, ui_colors::kThemeCardGrassEnd},
};

// Replaces the alpha rather than scaling it: a colour already at 50 % asked for 0.2 ends at 0.2.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

ThemeCard::ThemeCard(Look look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look)) {
    // The object name carries the key, e.g. themeCard_ocean, so each card can be found by its
    // theme.
    setObjectName(QStringLiteral("themeCard_") + look_.key);
    setAccessibleName(look_.title);
    setAccessibleDescription(look_.description);
    setCursor(Qt::PointingHandCursor);
    // 84 matches the height sizeHint gives, so the layout never squeezes the card below the room
    // its 48-pixel icon box and two text lines need.
    setMinimumHeight(84);
    setFocusPolicy(Qt::StrongFocus);
}

// Repaints even when the state is unchanged; the selected state also moves the card's bottom edge,
// see cardRect.
void ThemeCard::setSelected(bool selected) {
    selected_ = selected;
    update();
}

// Insets the widget by 2 on each side, and by 6 at the bottom when selected so the shadow painted
// 4 pixels lower stays inside the widget; at 320 by 84 that gives 316 by 76 when selected and 316
// by 80 otherwise.
QRectF ThemeCard::cardRect() const { return QRectF(rect()).adjusted(2, 2, -2, selected_ ? -6 : -2); }

namespace {

// The fill of the card at a point: the pair's gradient, from the top-left to the bottom-right
// corner, at the card's opacities over the page's ground.
QColor fillAt(const QRectF& card, const QPointF& point, const QColor& first, const QColor& second,
              const QColor& ground, bool selected) {
    // t is the point's projection on the top-left to bottom-right diagonal as a fraction of its
    // length, the same parameter QLinearGradient uses: the top-left corner gives 0, the centre
    // 0.5, the bottom-right 1, and points beyond are clamped as the gradient pads.
    const QPointF axis = card.bottomRight() - card.topLeft();
    const qreal length = QPointF::dotProduct(axis, axis);
    const qreal t = std::clamp(QPointF::dotProduct(point - card.topLeft(), axis) / length, 0.0, 1.0);
    // The same opacities paintEvent gives the gradient stops (full when selected, 20 % and 15 %
    // otherwise), so the computed fill matches the painted one.
    const QColor a = selected ? first : withAlpha(first, 0.2);
    const QColor b = selected ? second : withAlpha(second, 0.15);
    // Mixes all four channels linearly in t, then lays the result over the ground to get the
    // opaque colour a contrast check needs.
    const QColor mixed = QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    return composite(mixed, ground);
}

QList<QColor> fillsUnder(const QRectF& card, const QRectF& text, const QColor& first, const QColor& second,
                         const QColor& ground, bool selected) {
    QList<QColor> fills;
    // t is linear in position, so over a rectangle its lowest and highest values fall on corners;
    // the four corner fills span the part of the gradient behind the text.
    for (const QPointF& corner : {text.topLeft(), text.topRight(), text.bottomLeft(), text.bottomRight()})
        fills << fillAt(card, corner, first, second, ground, selected);
    return fills;
}

// A 28-pixel circle whose right edge sits 16 pixels inside the card's right, centred vertically;
// it lies in the 56-pixel margin that ink() and paintEvent keep free to the right of a selected
// card's text.
QRectF markCircle(const QRectF& card) { return QRectF(card.right() - 44, card.center().y() - 14, 28, 28); }

double weakest(const QColor& ink, const QList<QColor>& grounds) {
    // 21 is the highest contrast ratio there is, black on white, so with no grounds the result is
    // 21 and each real ground can only lower it.
    double least = 21;
    for (const QColor& ground : grounds) least = std::min(least, contrastRatio(ink, ground));
    return least;
}

// The card's own colour where it reads; otherwise the one of white and the ink, deepened as it
// must be, that reads best.
QColor textOn(const QColor& wanted, const QList<QColor>& grounds) {
    // 4.5:1 is the ratio for normal text, and it is demanded against the weakest of the sampled
    // grounds.
    if (weakest(wanted, grounds) >= 4.5) return wanted;
    // Each candidate is adjusted by readableOn toward 4.5:1 against the grounds. The winner is the
    // one whose weakest ratio is highest; on a tie max_element keeps the earliest, so the adjusted
    // wanted colour is preferred over white, and white over the ink.
    const QColor options[] = {readableOn(wanted, grounds, 4.5), readableOn(Qt::white, grounds, 4.5),
                              readableOn(ui_colors::kInk, grounds, 4.5)};
    return *std::max_element(std::begin(options), std::end(options), [&](const QColor& a, const QColor& b) {
        return weakest(a, grounds) < weakest(b, grounds);
    });
}

}  // namespace

ThemeCard::Ink ThemeCard::ink() const {
    const QRectF card = cardRect();
    const QColor ground = schemeColorsOf(this).ground;
    // The icon box and both text boxes repeat paintEvent's arithmetic; a layout change made in
    // only one place would judge the colours against a ground the text is not drawn on.
    const QRectF iconBox(card.left() + 16, card.center().y() - 24, 48, 48);
    const qreal textLeft = iconBox.right() + 16;
    // A selected card gives up 56 pixels on the right for the check mark; an unselected one gives
    // up 16.
    const qreal textRight = card.right() - (selected_ ? 56 : 16);
    QFont titleFont = font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    QFont descriptionFont = font();
    descriptionFont.setPixelSize(13);
    const QRectF titleBox(textLeft, card.center().y() - 24, textRight - textLeft, 24);
    const QRectF descriptionBox(textLeft, card.center().y() + 2, textRight - textLeft, 22);
    Ink ink;
    // Uses the text's own bounding box, clipped to its slot, so only the fill under the drawn
    // letters is sampled; a short title samples less of the gradient than its full slot would.
    ink.titleRect = QFontMetrics(titleFont)
                        .boundingRect(titleBox.toRect(), Qt::AlignLeft | Qt::AlignVCenter, look_.title)
                        .intersected(titleBox.toRect());
    ink.descriptionRect = QFontMetrics(descriptionFont)
                              .boundingRect(descriptionBox.toRect(), Qt::AlignLeft | Qt::AlignVCenter, look_.description)
                              .intersected(descriptionBox.toRect());
    // The pair gives the fill; the letters take the colour the pair asks for where it reads.
    const QColor wanted = selected_ ? QColor(Qt::white) : look_.first;
    ink.title = textOn(wanted, fillsUnder(card, ink.titleRect, look_.first, look_.second, ground, selected_));
    const QList<QColor> underDescription =
        fillsUnder(card, ink.descriptionRect, look_.first, look_.second, ground, selected_);
    // The description is first tried in the title colour at 70 %, blended over the fill at the
    // text's top-left corner. Only if that blend reaches 4.5:1 on every sampled ground is the
    // translucent colour kept; otherwise an opaque readable colour is chosen.
    const QColor soft = composite(withAlpha(ink.title, 0.7), underDescription.first());
    ink.description = weakest(soft, underDescription) >= 4.5 ? withAlpha(ink.title, 0.7)
                                                             : textOn(ink.title, underDescription);
    // The icon's ground is the box fill paintEvent uses, laid over the card's fill at the box
    // centre.
    const QColor box = selected_ ? composite(ui_colors::kThemeCardSelected, fillAt(card, iconBox.center(), look_.first,
                                                                                  look_.second, ground, true))
                                 : composite(withAlpha(look_.first, 0.1),
                                             fillAt(card, iconBox.center(), look_.first, look_.second, ground, false));
    // Icons are graphics, so 3:1 is enough for them, where text needs 4.5:1.
    ink.icon = readableOn(look_.first, {box}, 3.0);
    // The mark's strokes are thin: the ratio of text.
    ink.mark = readableOn(look_.first, {QColor(Qt::white)}, 4.5);
    // The tick is drawn in an 18-pixel square, the mark circle inset by 5 on each side; an
    // unselected card leaves markRect empty.
    if (selected_) ink.markRect = markCircle(card).adjusted(5, 5, -5, -5).toRect();
    return ink;
}

void ThemeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const Ink ink = this->ink();
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    if (selected_) {
        // The shadow: the first colour at 30 % below the card.
        QPainterPath shadow;
        // Offset by 4, into the room cardRect left free at the bottom.
        shadow.addRoundedRect(card.translated(0, 4), 16, 16);
        p.fillPath(shadow, withAlpha(look_.first, 0.3));
    }
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, selected_ ? look_.first : withAlpha(look_.first, 0.2));
    fill.setColorAt(1, selected_ ? look_.second : withAlpha(look_.second, 0.15));
    p.fillPath(path, fill);
    p.setPen(QPen(selected_ ? look_.first : withAlpha(look_.first, 0.3), selected_ ? 2 : 1));
    p.drawPath(path);
    // Keyboard focus is shown as a dashed accent outline over the border, because the card draws
    // everything itself.
    if (hasFocus()) {
        p.setPen(QPen(ui_colors::kAccent, 1, Qt::DashLine));
        p.drawPath(path);
    }

    const QRectF iconBox(card.left() + 16, card.center().y() - 24, 48, 48);
    QPainterPath box;
    box.addRoundedRect(iconBox, 12, 12);
    p.fillPath(box, selected_ ? ui_colors::kThemeCardSelected : withAlpha(look_.first, 0.1));
    QFont glyphFont = font();
    glyphFont.setPixelSize(28);
    p.setFont(glyphFont);
    p.setPen(ink.icon);
    // The glyph is drawn as text at 28 pixels, centred in the 48-pixel box.
    p.drawText(iconBox, Qt::AlignCenter, look_.glyph);

    QFont titleFont = font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(ink.title);
    const qreal textLeft = iconBox.right() + 16;
    const qreal textRight = card.right() - (selected_ ? 56 : 16);
    p.drawText(QRectF(textLeft, card.center().y() - 24, textRight - textLeft, 24), Qt::AlignLeft | Qt::AlignVCenter,
               look_.title);
    QFont descriptionFont = font();
    descriptionFont.setPixelSize(13);
    p.setFont(descriptionFont);
    p.setPen(ink.description);
    p.drawText(QRectF(textLeft, card.center().y() + 2, textRight - textLeft, 22), Qt::AlignLeft | Qt::AlignVCenter,
               look_.description);

    if (selected_) {
        const QRectF mark = markCircle(card);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(mark);
        icons::check(ink.mark).paint(&p, ink.markRect);
    }
}

ThemeSelectionPage::ThemeSelectionPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("themeSelectionPage"));
    setAttribute(Qt::WA_StyledBackground);
    // The page follows the desktop's scheme; the cards and the hint keep their own colours.
    setSchemeStyleSheet(this, QStringLiteral(
        "ThemeSelectionPage { background: @schemeGround; }"
        "#themeHeading { color: @schemeText; font-size: 18px; font-weight: bold; }"
        "QLabel[groupHeading=\"true\"] { color: @schemeTextMuted; font-size: 14px; }"
        "#themeHint { background: @themeHintFill; border: 1px solid @themeHintBorder; border-radius: 12px; }"
        "#themeHintText { color: @themeHintText; font-size: 13px; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("主题设置"), &context_.navigator, this));
    // addScrollColumn returns the layout of the scrolling column; that column widget is the parent
    // of every heading, card and the hint.
    QVBoxLayout* layout = addScrollColumn(this, outer, QMargins(16, 16, 16, 24), 10);
    QWidget* column = layout->parentWidget();
    auto* heading = new QLabel(QStringLiteral("选择你喜欢的主题"), column);
    heading->setObjectName(QStringLiteral("themeHeading"));
    layout->addWidget(heading);

    auto addGroup = [&](const QString& title, const QList<ThemeCard::Look>& looks) {
        auto* group = new QLabel(title, column);
        group->setProperty("groupHeading", true);
        layout->addSpacing(6);
        layout->addWidget(group);
        for (const ThemeCard::Look& look : looks) {
            auto* card = new ThemeCard(look, column);
            // Key and title are captured by value. A click while a save runs is dropped, while the
            // cards stay enabled so their look does not change.
            connect(card, &ThemeCard::clicked, this, [this, key = look.key, title = look.title] {
                if (!saving_) fireAndForget(saveTheme(key, title));
            });
            cards_.append(card);
            layout->addWidget(card);
        }
    };
    addGroup(QStringLiteral("基础主题"), kBasicThemes);
    addGroup(QStringLiteral("年轻化主题"), kYoungThemes);

    auto* hint = new QWidget(column);
    hint->setObjectName(QStringLiteral("themeHint"));
    hint->setAttribute(Qt::WA_StyledBackground);
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(14, 12, 14, 12);
    auto* bulb = new QLabel(hint);
    bulb->setPixmap(icons::lightBulb(ui_colors::kThemeHintBulb).pixmap(22, 22));
    hintRow->addWidget(bulb, 0, Qt::AlignTop);
    auto* hintText = new QLabel(QStringLiteral("提示：选择的主题会立即应用到整个应用。你可以随时更改。"), hint);
    hintText->setObjectName(QStringLiteral("themeHintText"));
    hintText->setWordWrap(true);
    hintRow->addWidget(hintText, 1);
    layout->addSpacing(8);
    layout->addWidget(hint);
    layout->addStretch();

    // Until the profile arrives the default light card is highlighted; refreshUserProfile then
    // moves the highlight to the saved theme.
    highlight();
    fireAndForget(refreshUserProfile());
}

void ThemeSelectionPage::highlight() {
    // A theme key that no card has leaves every card unselected.
    for (ThemeCard* card : std::as_const(cards_)) card->setSelected(card->look().key == selectedTheme_);
}

void ThemeSelectionPage::setSaving(bool saving) {
    saving_ = saving;
    // Only the cursor changes here; the clicks themselves are refused by the saving_ check in the
    // click handler.
    for (ThemeCard* card : std::as_const(cards_)) card->setCursor(saving ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QCoro::Task<> ThemeSelectionPage::refreshUserProfile() {
    // The page can be destroyed while the request waits, so the QPointer is checked before any
    // member is touched after the await.
    QPointer self(this);
    ApiService& api = context_.api;
    try {
        const User user = co_await api.getUserProfile();
        if (!self) co_return;
        selectedTheme_ = user.theme;
        highlight();
    } catch (const std::exception& e) {
        print(QStringLiteral("刷新用户资料失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> ThemeSelectionPage::saveTheme(QString key, QString title) {
    QPointer self(this);
    // The context is copied into the coroutine before the first await, so later logging, snack
    // bars and navigation do not reach through the page's members.
    PageContext* context = &context_;
    // From here until the request settles, clicks on the cards are ignored.
    setSaving(true);
    print(QStringLiteral("💾 [主题] 正在保存主题: ") + title + QStringLiteral("..."));
    try {
        co_await context->api.updateUserTheme(key);
        // Saving ends before the refresh, so the cards take clicks again during the refresh and
        // the pause.
        if (self) setSaving(false);
        print(QStringLiteral("🔄 [主题] 保存成功，刷新用户数据..."));
        // The refresh sets selectedTheme_ from the server's profile, so the highlight follows what
        // was saved rather than the card clicked.
        if (self) co_await refreshUserProfile();
        if (self) {
            context->snackBars.showMessage(QStringLiteral("✅ 已切换到 ") + title, 2000ms);
            // The 500 ms pause lets the new highlight and the snack bar show before the page
            // closes; the page is handed to the clock along with the delay.
            co_await context->clock.sleep(500ms, this);
            // Only this page closes, and only while it is the one on top.
            if (self && context->navigator.currentPage() == self.data()) context->navigator.pop(QVariant(true));
        }
        print(QStringLiteral("✅ [主题] 主题已保存并刷新: ") + title);
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [主题] 保存主题失败: ") + errorDisplayText(e));
        // The log line is written even when the page is gone; resetting the saving state and the
        // error snack bar need the page.
        if (self) {
            setSaving(false);
            context->snackBars.showMessage(QStringLiteral("❌ 保存主题失败: ") + errorDisplayText(e), 2000ms,
                                           SnackBarHost::Tone::kError);
        }
    }
}
