#include "pages/settings/settings_page.h"

#include "widgets/display_text.h"
#include "widgets/icons.h"
#include "widgets/slim_top_bar.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsPage::SettingsPage(PageContext& context, User user, std::function<void()> onThemeChanged,
                           std::function<void()> openDrawer, QWidget* parent)
    : QWidget(parent), context_(context), user_(std::move(user)), onThemeChanged_(std::move(onThemeChanged)) {
    setObjectName(QStringLiteral("settingsPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("SettingsPage { background: #F7F8FC; }"
                                 "#settingsUserName { color: #1F2430; font-size: 18px; font-weight: bold; }"
                                 "#settingsPlaceholderText { color: #8E929B; font-size: 16px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SlimTopBar(icons::moreDots(QColor(0x4A, 0x4F, 0x5C)),
                                     QStringLiteral("打开菜单"), std::move(openDrawer), this));
    layout->addStretch();
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("settingsUserName"));
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignCenter);
    layout->addWidget(name_);
    auto* text = new QLabel(QStringLiteral("设置即将上线"), this);
    text->setObjectName(QStringLiteral("settingsPlaceholderText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
    setUser(user_);
}

void SettingsPage::setUser(User user) {
    user_ = std::move(user);
    name_->setText(cappedForDisplay(user_.username));
}

void SettingsPage::notifyThemeChanged() {
    if (onThemeChanged_) onThemeChanged_();
}
