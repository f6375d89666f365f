/*
 * Builds the placeholder pages that stand in for features not offered yet: a slim top bar whose
 * button calls the given openDrawer, then an icon and a muted message centred between two
 * stretches, and a round floating "+" button. ComingSoonPage does all the building, while
 * PlansPage and RemindersPage only pass their object name, icon and message. The "+" is not in the
 * layout, so resizeEvent places it again on every resize.
 */
#include "pages/coming_soon_pages.h"

#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/scheme_style.h"
#include "widgets/slim_top_bar.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {}  // namespace

ComingSoonPage::ComingSoonPage(const QString& objectName, const QIcon& icon, const QString& message,
                               std::function<void()> openDrawer, QWidget* parent)
    : QWidget(parent), message_(message) {
    setObjectName(objectName);
    // Without this attribute, a plain QWidget subclass does not paint the background its style
    // sheet gives it.
    setAttribute(Qt::WA_StyledBackground);
    // The page follows the desktop's scheme.
    setSchemeStyleSheet(this, QStringLiteral("ComingSoonPage { background: @schemeGround; }"
                                             "#comingSoonText { color: @schemeTextMuted; font-size: 18px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new SlimTopBar(icons::moreDots(iconColorOn(schemeColorsOf(this).ground)), QStringLiteral("打开菜单"), std::move(openDrawer), this));
    layout->addStretch();
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("comingSoonIcon"));
    iconLabel->setPixmap(icon.pixmap(80, 80));
    iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(iconLabel);
    layout->addSpacing(16);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("comingSoonText"));
    // Plain text, so a message that holds markup is shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();

    // The button is parented to the page but kept out of the layout, so it floats over the content
    // and resizeEvent positions it.
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("addButton"));
    add_->setAccessibleName(QStringLiteral("添加"));
    add_->setToolTip(QStringLiteral("添加"));
    add_->setIcon(icons::plus(Qt::white));
    add_->setIconSize(QSize(24, 24));
    add_->setFixedSize(56, 56);
    add_->setCursor(Qt::PointingHandCursor);
    add_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 16px; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(brand::kSeed.name(), brand::kSeed.darker(110).name()));
}

void ComingSoonPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Pins the button 16 pixels in from the bottom-right corner; raise keeps it above its sibling
    // widgets.
    add_->move(width() - add_->width() - 16, height() - add_->height() - 16);
    add_->raise();
}

PlansPage::PlansPage(std::function<void()> openDrawer, QWidget* parent)
    : ComingSoonPage(QStringLiteral("plansPage"), icons::task(ui_colors::kPlaceholderIcon),
                     QStringLiteral("工作计划功能即将上线"), std::move(openDrawer), parent) {}

RemindersPage::RemindersPage(std::function<void()> openDrawer, QWidget* parent)
    : ComingSoonPage(QStringLiteral("remindersPage"), icons::bell(ui_colors::kPlaceholderIcon),
                     QStringLiteral("提醒事项功能即将上线"), std::move(openDrawer), parent) {}
