/*
 * Shows a scrolling guide of seven sections, each a card with a head panel (icon and title) above
 * a rich-text body, and ends with a closing line in a rounded band. Its colours come from the
 * user's theme: the page paints with the light theme's primary colour at once, then asks the
 * backend for the user's theme and repaints with that colour when one arrives. paintTheme colours
 * the app bar, the icons, the titles and the grounds of the head panels and the band. It runs
 * again on each palette change of the desktop, and does nothing when neither the theme colour nor
 * the card colour has changed since its last run.
 */
#include "pages/settings/user_guide_page.h"

#include "async/async.h"
#include "models/user.h"
#include "pages/page_context.h"
#include "pages/user_theme.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/chat_icons.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/painted_look.h"
#include "widgets/scroll_column.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace {

// The empty last line that closes the bodies of sections 2 to 7.
const QString kTail = QStringLiteral("\n            ");

// A raised hand drawn as one path, from the wrist up over the fingers and back down, plus a short
// arc to its upper right. Qt's arc angles are in sixteenths of a degree, so a start of -60 * 16
// and a span of 120 * 16 sweep from 60° below to 60° above the ellipse's right-hand point.
QIcon wavingHand(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        QPainterPath hand;
        hand.moveTo(14, 40);
        hand.lineTo(10, 24);
        hand.quadTo(9, 20, 13, 20);
        hand.lineTo(17, 28);
        hand.lineTo(15, 10);
        hand.quadTo(15, 7, 18, 7);
        hand.quadTo(21, 7, 21, 10);
        hand.lineTo(22, 22);
        hand.lineTo(23, 7);
        hand.quadTo(24, 4, 27, 5);
        hand.quadTo(29, 6, 29, 9);
        hand.lineTo(28, 22);
        hand.lineTo(31, 10);
        hand.quadTo(33, 8, 35, 10);
        hand.lineTo(34, 32);
        hand.quadTo(33, 42, 24, 43);
        hand.quadTo(17, 43, 14, 40);
        p.drawPath(hand);
        p.drawArc(QRectF(36, 4, 8, 10), -60 * 16, 120 * 16);
    });
}

// A rocket: the pointed hull, a porthole, two fins of two lines each, and three flame lines below.
QIcon rocket(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        QPainterPath body;
        body.moveTo(24, 4);
        body.quadTo(34, 14, 32, 30);
        body.lineTo(16, 30);
        body.quadTo(14, 14, 24, 4);
        p.drawPath(body);
        p.drawEllipse(QPointF(24, 17), 3.5, 3.5);
        p.drawLine(QPointF(16, 24), QPointF(9, 32));
        p.drawLine(QPointF(9, 32), QPointF(16, 32));
        p.drawLine(QPointF(32, 24), QPointF(39, 32));
        p.drawLine(QPointF(39, 32), QPointF(32, 32));
        p.drawLine(QPointF(20, 35), QPointF(19, 42));
        p.drawLine(QPointF(24, 35), QPointF(24, 44));
        p.drawLine(QPointF(28, 35), QPointF(29, 42));
    });
}

// A disk outline with its top-right corner cut off, the shutter at the top and the hub circle.
QIcon floppy(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        QPainterPath outline;
        outline.moveTo(8, 8);
        outline.lineTo(34, 8);
        outline.lineTo(40, 14);
        outline.lineTo(40, 40);
        outline.lineTo(8, 40);
        outline.closeSubpath();
        p.drawPath(outline);
        p.drawRect(QRectF(15, 8, 16, 10));
        p.drawEllipse(QPointF(24, 30), 5, 5);
    });
}

// The shared bell icon shrunk into a 40 by 40 square at (4, 4), with two ringing arcs: the left
// one from 100° to 180°, the right one from 0° to 80°.
QIcon ringingBell(const QColor& color) {
    return icons::drawn(color, [color](QPainter& p) {
        icons::bell(color).paint(&p, QRect(4, 4, 40, 40));
        p.drawArc(QRectF(2, 8, 10, 16), 100 * 16, 80 * 16);
        p.drawArc(QRectF(36, 8, 10, 16), 0, 80 * 16);
    });
}

QIcon questionMark(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        p.drawEllipse(QRectF(5, 5, 38, 38));
        QPainterPath mark;
        mark.moveTo(18, 19);
        mark.cubicTo(18, 11, 31, 11, 30, 19);
        mark.cubicTo(30, 24, 24, 24, 24, 29);
        p.drawPath(mark);
        p.drawPoint(QPointF(24, 35));
    });
}

using IconMaker = std::function<QIcon(const QColor&)>;
// One maker per section, in section order. paintTheme calls the i-th maker for the i-th section's
// icon through at(), so a section added to sections() needs its maker here too.
const QList<IconMaker>& sectionIcons() {
    static const QList<IconMaker> makers = {wavingHand,    rocket,      floppy, ringingBell, chat_icons::paperclip,
                                            icons::people, questionMark};
    return makers;
}

QString bodyHtml(const QString& body) {
    // Rich text only for the line height; the body is fixed text, escaped all the same, and its
    // leading blanks and empty last line are kept by pre-wrap.
    return QStringLiteral("<div style=\"white-space: pre-wrap; line-height: 160%;\">") + body.toHtmlEscaped() +
           QStringLiteral("</div>");
}

// The ground a text in the theme's colour stands on: the surface where the colour reads there
// (`ratio`), else a shade of the colour itself, deep or pale, that it reads on clearly (4.5:1).
QColor groundFor(const QColor& ink, const QColor& surface, double ratio) {
    // Transparent means the text needs no ground of its own where the surface already gives the
    // ratio asked for.
    if (contrastRatio(ink, surface) >= ratio) return Qt::transparent;
    // Otherwise the ground is readableOn's shade of the ink, taken against the ink itself.
    return readableOn(ink, {ink}, 4.5);
}

}  // namespace

// Shown in the rounded band below the last section.
const QString UserGuidePage::kClosingLine = QStringLiteral("先试一句：保存 今天把这页看懂了");

// Built once on first call and kept for the program's life; its order is the order of the cards
// and of sectionIcons.
const QList<UserGuidePage::Section>& UserGuidePage::sections() {
    static const QList<Section> list = {
        {QStringLiteral("欢迎使用Lumeno"),
         QStringLiteral("它可以帮您记录内容、整理事项、设置提醒、管理文件，也可以与密友交流、分享文件和协作提醒。")},
        {QStringLiteral("快速上手"), QStringLiteral("1. 让助理保存一段文字，直接输入点击发送就行\n"
                                                    "例：现在心情不好......\n"
                                                    "    新疆的风景美啦！\n"
                                                    "\n"
                                                    "2. 想查保存过的内容，直接输入关键词\n"
                                                    "例：心情 结果：现在心情不好......\n"
                                                    "    新疆 结果：新疆的风景美啦！") +
                                         kTail},
        {QStringLiteral("使用保存与查询"), QStringLiteral("• 保存内容\n"
                                                          "  例：保存 今天和周科长确认了报表口径\n"
                                                          "\n"
                                                          "• 查询最近24小时保存的内容\n"
                                                          "  例：查询\n"
                                                          "\n"
                                                          "• 按关键词查询保存的内容\n"
                                                          "  例：查询 报表\n"
                                                          "\n"
                                                          "• 按时间范围查询保存的内容\n"
                                                          "  例：查询 3天以来\n"
                                                          "  例：查询 1月以来\n"
                                                          "  例：查询 2026年1月1日-2026年3月19日\n"
                                                          "\n"
                                                          "• 注意：查询只查通过“保存”记下来的内容。") +
                                               kTail},
        {QStringLiteral("设置提醒"), QStringLiteral("例：明天上午9点提醒我开会\n"
                                                    "例：每天早上8点提醒我吃药\n"
                                                    "也可以将提醒事项时同提醒好友") +
                                         kTail},
        {QStringLiteral("图片与文件"),
         QStringLiteral("• 可以上传图片和文件到对话里，也可以在“文件管理”上传、下载、分享图片和文件") + kTail},
        {QStringLiteral("好友与留言墙"),
         QStringLiteral("• 在这里与好友交流、传送图片、文件，在留言墙写下你此刻的心情......") + kTail},
        {QStringLiteral("常见问答"), QStringLiteral("Q：我想随手记一句话，怎么说？\n"
                                                    "A：直接输入“保存 内容”，或“内容”\n"
                                                    "\n"
                                                    "Q：我想把昨天保存过的内容找出来，怎么说？\n"
                                                    "A：可以输入“查询 3天以来”或“查询 关键词”。\n"
                                                    "\n"
                                                    "Q：我只输入一个词，比如“火锅”，算查询吗？\n"
                                                    "A：不算。只有“查询 ...”才是保存内容查询。\n"
                                                    "\n"
                                                    "Q：换设备后数据还在吗？\n"
                                                    "A：在，数据保存在云端账号里。") +
                                         kTail},
    };
    return list;
}

UserGuidePage::UserGuidePage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("userGuidePage"));
    setAttribute(Qt::WA_StyledBackground);
    // The page, the cards and the bodies take the application palette's window, base and text
    // colours, so they follow the desktop scheme; the theme colours are set later by paintTheme.
    setStyleSheet(
        QStringLiteral("UserGuidePage { background: palette(window); }"
                       "QWidget[guideCard=\"true\"] { background: palette(base); border-radius: 12px; }"
                       "QLabel[guideBody=\"true\"] { color: palette(text); font-size: 15px; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new AppBar(QStringLiteral("点我成精"), &context_.navigator, this);
    outer->addWidget(bar_);
    QVBoxLayout* layout = addScrollColumn(this, outer, QMargins(16, 16, 16, 24), 16);
    QWidget* column = layout->parentWidget();

    const QList<Section>& all = sections();
    // heads_, icons_ and titles_ each gain one entry per section in this loop, so index i names
    // the same section in every list.
    for (qsizetype i = 0; i < all.size(); ++i) {
        auto* card = new QWidget(column);
        // Names run from guideSection1 to guideSection7, counting from 1.
        card->setObjectName(QStringLiteral("guideSection%1").arg(i + 1));
        card->setProperty("guideCard", true);
        card->setAttribute(Qt::WA_StyledBackground);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(8, 8, 8, 16);
        cardLayout->setSpacing(8);
        auto* headPanel = new RoundedPanel(10, card);
        headPanel->setObjectName(QStringLiteral("guideHead"));
        auto* head = new QHBoxLayout(headPanel);
        head->setContentsMargins(8, 6, 8, 6);
        head->setSpacing(12);
        auto* icon = new QLabel(headPanel);
        icon->setObjectName(QStringLiteral("guideIcon"));
        icon->setFixedSize(28, 28);
        auto* title = new QLabel(all[i].title, headPanel);
        title->setObjectName(QStringLiteral("guideTitle"));
        // Plain text, so a title is never read as markup.
        title->setTextFormat(Qt::PlainText);
        head->addWidget(icon);
        head->addWidget(title, 1);
        cardLayout->addWidget(headPanel);
        heads_.append(headPanel);
        auto* body = new QLabel(bodyHtml(all[i].body), card);
        body->setContentsMargins(8, 0, 8, 0);
        body->setObjectName(QStringLiteral("guideBody"));
        body->setProperty("guideBody", true);
        body->setTextFormat(Qt::RichText);
        body->setWordWrap(true);
        body->setAccessibleName(all[i].title);
        // The accessible description keeps the plain body, without the HTML wrapper bodyHtml adds.
        body->setAccessibleDescription(all[i].body);
        cardLayout->addWidget(body);
        layout->addWidget(card);
        icons_.append(icon);
        titles_.append(title);
    }
    closingBand_ = new RoundedPanel(12, column);
    closingBand_->setObjectName(QStringLiteral("guideClosingBand"));
    auto* band = new QVBoxLayout(closingBand_);
    band->setContentsMargins(12, 8, 12, 8);
    closing_ = new QLabel(kClosingLine, closingBand_);
    closing_->setObjectName(QStringLiteral("guideClosingLine"));
    closing_->setTextFormat(Qt::PlainText);
    closing_->setAlignment(Qt::AlignCenter);
    closing_->setWordWrap(true);
    band->addWidget(closing_);
    layout->addSpacing(8);
    layout->addWidget(closingBand_);
    layout->addStretch();

    // The first paint uses the light theme's colour because no theme is loaded yet; loadUserTheme
    // repaints once the user's theme arrives.
    paintTheme();
    fireAndForget(loadUserTheme());
}

// Without a loaded theme, the light theme's primary colour is used.
QColor UserGuidePage::themeColor() const { return getThemePrimaryColor(theme_.value_or(QStringLiteral("light"))); }

void UserGuidePage::paintTheme() {
    const QColor color = themeColor();
    // The cards are filled with the palette's base colour, so that colour is the ground the titles
    // and icons are checked against.
    const QColor card = QApplication::palette().color(QPalette::Base);
    // Skips the work, including rebuilding pixmaps and style sheets, when the theme colour and the
    // card colour are both those of the last paint, so a palette change that leaves them alone
    // costs nothing.
    if (color == paintedFor_ && card == paintedOn_) return;
    paintedFor_ = color;
    paintedOn_ = card;
    // The bar gives its title a colour that reads on the theme's fill.
    bar_->setColors(color, Qt::white);
    // The titles are large (3:1), the closing line is not (4.5:1); the icons go with the titles.
    const QColor titleGround = groundFor(color, card, 3.0);
    const QString titleSheet = QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(color.name());
    for (qsizetype i = 0; i < icons_.size(); ++i) {
        // Each icon gets a pixmap made anew in the theme colour, at the 28-pixel size its label is
        // fixed to.
        icons_[i]->setPixmap(sectionIcons().at(i)(color).pixmap(28, 28));
        titles_[i]->setStyleSheet(titleSheet);
        heads_[i]->setLook(titleGround);
    }
    // The band stands on the page, not on a card, so its text is checked against the window
    // colour, at 4.5:1.
    closingBand_->setLook(groundFor(color, QApplication::palette().color(QPalette::Window), 4.5));
    closing_->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(color.name()));
}

void UserGuidePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The desktop's scheme turned: the cards and the page have new grounds.
    if (event->type() == QEvent::PaletteChange) paintTheme();
}

QCoro::Task<> UserGuidePage::loadUserTheme() {
    QPointer self(this);
    // An empty result leaves theme_ unset and the page on the light colour.
    const std::optional<QString> theme = co_await fetchUserTheme(context_.api);
    // The page may be gone by the time the request returns, so the QPointer is checked before
    // theme_ is touched.
    if (!self || !theme) co_return;
    theme_ = theme;
    paintTheme();
}
