#include "pages/settings/theme_selection_page.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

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

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

ThemeCard::ThemeCard(Look look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look)) {
    setObjectName(QStringLiteral("themeCard_") + look_.key);
    setAccessibleName(look_.title);
    setAccessibleDescription(look_.description);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(84);
    setFocusPolicy(Qt::StrongFocus);
}

void ThemeCard::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void ThemeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, selected_ ? -6 : -2);
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    if (selected_) {
        // The shadow: the first colour at 30 % below the card.
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, 4), 16, 16);
        p.fillPath(shadow, withAlpha(look_.first, 0.3));
    }
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, selected_ ? look_.first : withAlpha(look_.first, 0.2));
    fill.setColorAt(1, selected_ ? look_.second : withAlpha(look_.second, 0.15));
    p.fillPath(path, fill);
    p.setPen(QPen(selected_ ? look_.first : withAlpha(look_.first, 0.3), selected_ ? 2 : 1));
    p.drawPath(path);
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
    p.setPen(look_.first);
    p.drawText(iconBox, Qt::AlignCenter, look_.glyph);

    const QColor textColor = selected_ ? QColor(Qt::white) : look_.first;
    QFont titleFont = font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(textColor);
    const qreal textLeft = iconBox.right() + 16;
    const qreal textRight = card.right() - (selected_ ? 56 : 16);
    p.drawText(QRectF(textLeft, card.center().y() - 24, textRight - textLeft, 24), Qt::AlignLeft | Qt::AlignVCenter,
               look_.title);
    QFont descriptionFont = font();
    descriptionFont.setPixelSize(13);
    p.setFont(descriptionFont);
    p.setPen(withAlpha(textColor, 0.7));
    p.drawText(QRectF(textLeft, card.center().y() + 2, textRight - textLeft, 22), Qt::AlignLeft | Qt::AlignVCenter,
               look_.description);

    if (selected_) {
        const QRectF mark(card.right() - 44, card.center().y() - 14, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(mark);
        icons::check(look_.first).paint(&p, mark.adjusted(5, 5, -5, -5).toRect());
    }
}

ThemeSelectionPage::ThemeSelectionPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("themeSelectionPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(themedStyleSheet(QStringLiteral(
        "ThemeSelectionPage { background: @pageBackground; }"
        "#themeHeading { color: @ink; font-size: 18px; font-weight: bold; }"
        "QLabel[groupHeading=\"true\"] { color: @inkMuted; font-size: 14px; }"
        "#themeHint { background: @themeHintFill; border: 1px solid @themeHintBorder; border-radius: 12px; }"
        "#themeHintText { color: @themeHintText; font-size: 13px; }")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("主题设置"), &context_.navigator, this));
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

    highlight();
    fireAndForget(refreshUserProfile());
}

void ThemeSelectionPage::highlight() {
    for (ThemeCard* card : std::as_const(cards_)) card->setSelected(card->look().key == selectedTheme_);
}

void ThemeSelectionPage::setSaving(bool saving) {
    saving_ = saving;
    for (ThemeCard* card : std::as_const(cards_)) card->setCursor(saving ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QCoro::Task<> ThemeSelectionPage::refreshUserProfile() {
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
    PageContext* context = &context_;
    setSaving(true);
    print(QStringLiteral("💾 [主题] 正在保存主题: ") + title + QStringLiteral("..."));
    try {
        co_await context->api.updateUserTheme(key);
        if (self) setSaving(false);
        print(QStringLiteral("🔄 [主题] 保存成功，刷新用户数据..."));
        if (self) co_await refreshUserProfile();
        if (self) {
            context->snackBars.showMessage(QStringLiteral("✅ 已切换到 ") + title, 2000ms);
            co_await context->clock.sleep(500ms, this);
            // Only this page closes, and only while it is the one on top.
            if (self && context->navigator.currentPage() == self.data()) context->navigator.pop(QVariant(true));
        }
        print(QStringLiteral("✅ [主题] 主题已保存并刷新: ") + title);
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [主题] 保存主题失败: ") + errorDisplayText(e));
        if (self) {
            setSaving(false);
            context->snackBars.showMessage(QStringLiteral("❌ 保存主题失败: ") + errorDisplayText(e), 2000ms,
                                           SnackBarHost::Tone::kError);
        }
    }
}
