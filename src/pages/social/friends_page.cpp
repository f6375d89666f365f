#include "pages/social/friends_page.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "models/display_text.h"
#include "pages/page_context.h"
#include "pages/social/social_records.h"
#include "pages/social/social_widgets.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/avatar_url.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chat_icons.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/friend_reminder_dialog.h"
#include "widgets/icons.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"
#include "widgets/unread_badge.h"

#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxRemark = 50;

QString nameOrUnknown(const Json& entry) { return social::friendNameOf(entry, QStringLiteral("未知用户")); }
QString initialName(const Json& entry) { return social::friendNameOf(entry, QStringLiteral("U")); }

std::optional<QString> avatarOf(const Json& entry, const char* first, const char* second, const QString& base) {
    std::optional<QString> value;
    if (first && entry.is_object() && entry.contains(first) && entry.at(first).is_string())
        value = json::text(entry.at(first));
    else if (second && entry.is_object() && entry.contains(second) && entry.at(second).is_string())
        value = json::text(entry.at(second));
    return getFullAvatarUrl(value, base);
}

QPushButton* dialogButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

// The chip of a search result that is already a friend or has a request open.
QLabel* statusChip(const QString& text, const QString& name) {
    auto* chip = new QLabel(text);
    chip->setObjectName(name);
    chip->setAccessibleName(text);
    chip->setStyleSheet(themedStyleSheet(
        QStringLiteral("background: @surfaceGrey; color: @iconStrong; border-radius: 12px; padding: 4px 10px;")));
    return chip;
}

// The request banner's fill: the theme's gradient pair at 10 % opacity.
class GradientBanner : public QFrame {
public:
    using QFrame::QFrame;
    QColor start, end;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor a = start, b = end;
        a.setAlphaF(0.1);
        b.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(diagonalGradient(rect(), a, b));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A person with a plus at the right: adding a friend.
QIcon personAdd(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        p.drawEllipse(QPointF(19, 16), 7, 7);
        p.drawArc(QRectF(6, 28, 26, 22), 0, 180 * 16);
        p.drawLine(QPointF(38, 14), QPointF(38, 28));
        p.drawLine(QPointF(31, 21), QPointF(45, 21));
    });
}

}  // namespace

QString FriendsPage::formatMessageTime(const std::optional<QString>& text, const QDateTime& now) {
    return social::messageTimeText(text, now);
}

FriendsPage::FriendsPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("friendsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    auto* spinnerPage = new QWidget(stack_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new ProgressRing(getThemePrimaryColor(theme_), spinnerPage);
    spinner_->setObjectName(QStringLiteral("friendsLoading"));
    spinner_->setFixedSize(36, 36);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage);

    auto* content = new QWidget(stack_);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* banner = new GradientBanner(content);
    banner_ = banner;
    banner_->setObjectName(QStringLiteral("friendRequestBanner"));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(14, 10, 8, 10);
    bannerIcon_ = new QLabel(banner_);
    bannerRow->addWidget(bannerIcon_);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("friendRequestText"));
    bannerText_->setTextFormat(Qt::PlainText);
    bannerRow->addWidget(bannerText_, 1);
    auto* view = dialogButton(QStringLiteral("查看"), QStringLiteral("friendRequestView"), banner_);
    view->setFlat(true);
    view->setCursor(Qt::PointingHandCursor);
    connect(view, &QPushButton::clicked, this, [this] { fireAndForget(showFriendRequests()); });
    bannerRow->addWidget(view);
    auto* bannerBox = new QWidget(content);
    auto* bannerMargins = new QVBoxLayout(bannerBox);
    bannerMargins->setContentsMargins(12, 10, 12, 2);
    bannerMargins->addWidget(banner_);
    contentLayout->addWidget(bannerBox);
    banner_->setProperty("box", QVariant::fromValue<QObject*>(bannerBox));

    listStack_ = new QStackedWidget(content);
    auto* scroll = new QScrollArea(listStack_);
    scroll->setObjectName(QStringLiteral("friendsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("friendsColumn"));
    cards_ = new QVBoxLayout(column);
    cards_->setContentsMargins(12, 8, 12, 88);
    cards_->setSpacing(8);
    cards_->addStretch();
    scroll->setWidget(column);
    listStack_->addWidget(scroll);

    QWidget* empty = emptyState(listStack_, icons::people(ui_colors::kHint), 64,
                                QStringLiteral("还没有好友，快去添加吧！"), QStringLiteral("friendsEmpty"));
    listStack_->addWidget(empty);
    contentLayout->addWidget(listStack_, 1);
    stack_->addWidget(content);

    addButton_ =
        socialIconButton(QStringLiteral("addFriendButton"), QStringLiteral("添加好友"), personAdd(Qt::white), this, 26);
    addButton_->setAutoRaise(false);
    addButton_->setFixedSize(56, 56);
    connect(addButton_, &QToolButton::clicked, this, [this] { fireAndForget(showAddFriendDialog()); });

    applyTheme();
    showLists(true);
    fireAndForget(loadFriends());
    fireAndForget(loadUserTheme());
}

void FriendsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    addButton_->move(width() - addButton_->width() - 20, height() - addButton_->height() - 20);
    addButton_->raise();
}

void FriendsPage::applyTheme() {
    const ThemeColors colors = themeColors(theme_);
    addButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 28px; border: none; }")
                                  .arg(colors.primary.name()));
    auto* banner = static_cast<GradientBanner*>(banner_);
    banner->start = colors.gradientStart;
    banner->end = colors.gradientEnd;
    banner->update();
    bannerIcon_->setPixmap(icons::bell(colors.primary).pixmap(22, 22));
    bannerText_->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 14px;").arg(colors.primary.name()));
}

QCoro::Task<> FriendsPage::loadUserTheme() {
    QPointer self(this);
    try {
        const User user = co_await context_.api.getUserProfile();
        if (!self) co_return;
        theme_ = user.theme;
        applyTheme();
        showLists(true);
    } catch (const std::exception& e) {
        print(QStringLiteral("加载用户主题失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> FriendsPage::loadFriends() {
    QPointer self(this);
    const quint64 number = ++loadsStarted_;
    loading_ = true;
    showLists();
    try {
        Json friends = co_await context_.api.getFriendsList();
        if (!self) co_return;
        Json requests = co_await context_.api.getFriendRequests();
        if (!self) co_return;
        const Json conversations = co_await context_.api.getConversations();
        if (!self) co_return;
        print(QStringLiteral("🔍 [FriendsPage] 会话列表: ") + cappedForDisplay(json::dump(conversations)));
        Json merged = social::mergeFriends(std::move(friends), conversations);
        for (const Json& entry : merged)
            print(QStringLiteral("🔍 [FriendsPage] 好友 ") + nameOrUnknown(entry) + QStringLiteral(" (ID: ") +
                  QString::number(social::friendIdOf(entry).value_or(0)) + QStringLiteral(") 未读数: ") +
                  json::text(entry.value("unread_count", Json())) + QStringLiteral(", 最后消息: ") +
                  cappedForDisplay(json::text(entry.value("last_message", Json())), 200));
        // A load started after this one sets the lists; this one only leaves.
        if (number != loadsStarted_) co_return;
        friends_ = std::move(merged);
        requests_ = requests.is_array() ? std::move(requests) : Json::array();
        loading_ = false;
        showLists(true);
    } catch (const std::exception& e) {
        if (!self) co_return;
        print(QStringLiteral("❌ [FriendsPage] 加载失败: ") + errorDisplayText(e));
        if (number != loadsStarted_) co_return;
        loading_ = false;
        showLists();
        context_.snackBars.showMessage(QStringLiteral("加载失败: ") + errorDisplayText(e));
    }
}

void FriendsPage::showLists(bool redrawCards) {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    addButton_->setVisible(true);
    if (loading_) return;
    const int pending = int(requests_.size());
    static_cast<QWidget*>(banner_->property("box").value<QObject*>())->setVisible(pending > 0);
    bannerText_->setText(QStringLiteral("你有 ") + QString::number(pending) + QStringLiteral(" 条好友请求"));

    listStack_->setCurrentIndex(friends_.empty() ? 1 : 0);
    if (!redrawCards) return;
    // A reload changes counts and texts: the cards are drawn anew.
    while (cards_->count() > 1) {
        QLayoutItem* item = cards_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const Json& entry : friends_)
        if (entry.is_object()) cards_->insertWidget(index++, buildCard(entry));
    Q_EMIT listsShown();
}

QWidget* FriendsPage::buildCard(const Json& entry) {
    ++cardsBuilt_;
    const std::optional<qint64> id = social::friendIdOf(entry);
    const QString name = nameOrUnknown(entry);
    auto* card = new PressableFrame;
    card->setObjectName(QStringLiteral("friendCard_") + QString::number(id.value_or(0)));
    card->setAccessibleName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(themedStyleSheet(
        QStringLiteral("PressableFrame { background: white; border-radius: 12px; border: 1px solid @surfaceGrey; }"
                       " PressableFrame:focus { border: 1px solid @accent; }")));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 6, 10);
    row->setSpacing(12);
    row->addWidget(makeAvatar(card, context_.api.http(),
                              avatarOf(entry, "friend_avatar", "avatar_url", context_.api.apiBaseUrl()),
                              getThemePrimaryColor(theme_), initialName(entry)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* title = plainLabel(cappedForDisplay(name, 100),
                             QStringLiteral("font-size: 16px; font-weight: 600; color: @nearBlack;"), card);
    title->setObjectName(QStringLiteral("friendName"));
    top->addWidget(title, 1);
    const std::optional<QString> time = json::optString(entry, "last_message_time");
    const QString timeText = formatMessageTime(time, context_.clock.now());
    if (time) {
        auto* when = plainLabel(timeText, QStringLiteral("color: @hint; font-size: 11px;"), card);
        when->setObjectName(QStringLiteral("friendTime"));
        top->addWidget(when);
    }
    texts->addLayout(top);
    const Json& last = entry.contains("last_message") ? entry.at("last_message") : Json();
    auto* subtitle =
        new ElidedLabel(last.is_null() ? QStringLiteral("暂无消息") : cappedForDisplay(json::text(last)), card);
    subtitle->setObjectName(QStringLiteral("friendLastMessage"));
    subtitle->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 13px;")));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    const qint64 unread = json::lenientId(entry, "unread_count").value_or(0);
    if (unread > 0) {
        auto* badge = new UnreadBadge(card);
        badge->setObjectName(QStringLiteral("friendBadge"));
        badge->setCount(unread);
        row->addWidget(badge);
    }
    QToolButton* menuButton = socialIconButton(QStringLiteral("friendMenu"), QStringLiteral("更多操作"),
                                               icons::moreDots(ui_colors::kIconStrong), card, 20);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("friendMenuList"));
    QAction* chat = menu->addAction(icons::chatBubble(ui_colors::kIconStrong), QStringLiteral("发消息"));
    chat->setObjectName(QStringLiteral("friendMenu_chat"));
    QAction* reminder = menu->addAction(chat_icons::alarmAdd(ui_colors::kWarning), QStringLiteral("设置提醒"));
    reminder->setObjectName(QStringLiteral("friendMenu_reminder"));
    QAction* remove = menu->addAction(icons::trash(ui_colors::kAlert), QStringLiteral("删除好友"));
    remove->setObjectName(QStringLiteral("friendMenu_delete"));
    menuButton->setMenu(menu);
    row->addWidget(menuButton);

    connect(chat, &QAction::triggered, this, [this, entry] { fireAndForget(openChat(entry)); });
    connect(reminder, &QAction::triggered, this, [this, entry] { fireAndForget(showReminderDialog(entry)); });
    connect(remove, &QAction::triggered, this, [this, id, name] {
        if (id) fireAndForget(deleteFriend(*id, name));
    });
    card->onClick = [this, entry] { fireAndForget(openChat(entry)); };
    return card;
}

// ---- search and add ----

QCoro::Task<> FriendsPage::showAddFriendDialog() {
    QPointer self(this);
    QPointer dialog(new QDialog(window()));
    dialog->setObjectName(QStringLiteral("addFriendDialog"));
    dialog->setWindowTitle(QStringLiteral("添加好友"));
    dialog->setModal(true);
    dialog->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(
        plainLabel(QStringLiteral("添加好友"), QStringLiteral("font-size: 18px; font-weight: 600;"), dialog));
    auto* field = new QLineEdit(searchText_, dialog);
    field->setObjectName(QStringLiteral("friendSearchField"));
    field->setAccessibleName(QStringLiteral("输入用户名搜索"));
    field->setPlaceholderText(QStringLiteral("输入用户名搜索"));
    field->addAction(icons::drawn(ui_colors::kFieldIcon,
                                  [](QPainter& p) {
                                      p.drawEllipse(QPointF(21, 21), 11, 11);
                                      p.drawLine(QPointF(29, 29), QPointF(39, 39));
                                  }),
                     QLineEdit::LeadingPosition);
    ChineseTextSelectionControls::install(field);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { searchText_ = text; });
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = dialogButton(QStringLiteral("取消"), QStringLiteral("addFriendCancel"), dialog);
    QPushButton* search = dialogButton(QStringLiteral("搜索"), QStringLiteral("addFriendSearch"), dialog);
    search->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(search);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(search, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    field->setFocus();
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (!self || result != QDialog::Accepted) co_return;
    co_await searchUsers(searchText_);
}

QCoro::Task<> FriendsPage::searchUsers(QString keyword) {
    if (keyword.trimmed().isEmpty()) co_return;
    QPointer self(this);
    Json users;
    try {
        // Sent as typed: the spaces around it are the user's.
        users = co_await context_.api.searchUsers(keyword);
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("搜索失败: ") + errorDisplayText(e));
        co_return;
    }
    if (!self) co_return;
    if (!users.is_array() || users.empty()) {
        context_.snackBars.showMessage(QStringLiteral("未找到用户"));
        co_return;
    }
    QPointer dialog(new QDialog(window()));
    dialog->setObjectName(QStringLiteral("searchResultsDialog"));
    dialog->setWindowTitle(QStringLiteral("搜索结果"));
    dialog->setModal(true);
    dialog->resize(400, 420);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(
        plainLabel(QStringLiteral("搜索结果"), QStringLiteral("font-size: 18px; font-weight: 600;"), dialog));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    const QColor light = getThemePrimaryColor(QStringLiteral("light"));
    for (const Json& user : users) {
        if (!user.is_object()) continue;
        auto* row = new QWidget(column);
        row->setObjectName(QStringLiteral("searchResult_") + QString::number(json::lenientId(user, "id").value_or(0)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        line->addWidget(makeAvatar(row, context_.api.http(),
                                   avatarOf(user, "avatar_url", nullptr, context_.api.apiBaseUrl()), light,
                                   social::textOr(user, "username", QStringLiteral("U"))));
        auto* name = plainLabel(cappedForDisplay(social::textOr(user, "username", QStringLiteral("未知用户")), 100),
                                QStringLiteral("font-size: 15px;"), row);
        name->setObjectName(QStringLiteral("searchResultName"));
        line->addWidget(name, 1);
        line->addWidget(buildFriendshipButton(user, dialog));
        rows->addWidget(row);
    }
    rows->addStretch();
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* close = dialogButton(QStringLiteral("关闭"), QStringLiteral("searchResultsClose"), dialog);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->open();
    co_await untilSignal(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
}

QWidget* FriendsPage::buildFriendshipButton(const Json& result, QDialog* results) {
    switch (social::friendshipButton(result)) {
        case social::FriendshipButton::kFriends:
            return statusChip(QStringLiteral("已是好友"), QStringLiteral("friendshipFriends"));
        case social::FriendshipButton::kSent:
            return statusChip(QStringLiteral("已发送"), QStringLiteral("friendshipSent"));
        case social::FriendshipButton::kPending:
            return statusChip(QStringLiteral("待处理"), QStringLiteral("friendshipPending"));
        case social::FriendshipButton::kAdd:
            break;
    }
    auto* add = dialogButton(QStringLiteral("添加"), QStringLiteral("friendshipAdd"), nullptr);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(themedStyleSheet(QStringLiteral(
        "QPushButton { background: @accent; color: white; border: none; border-radius: 14px; padding: 5px 14px; }")));
    const std::optional<qint64> id = json::lenientId(result, "id");
    connect(add, &QPushButton::clicked, this, [this, id, dialog = QPointer<QDialog>(results)] {
        if (id) fireAndForget(sendFriendRequest(*id, dialog));
    });
    return add;
}

QCoro::Task<> FriendsPage::sendFriendRequest(qint64 userId, QPointer<QDialog> results) {
    QPointer self(this);
    QPointer dialog(new QDialog(results ? static_cast<QWidget*>(results.data()) : window()));
    dialog->setObjectName(QStringLiteral("remarkDialog"));
    dialog->setWindowTitle(QStringLiteral("添加好友"));
    dialog->setModal(true);
    dialog->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(
        plainLabel(QStringLiteral("添加好友"), QStringLiteral("font-size: 18px; font-weight: 600;"), dialog));
    layout->addWidget(plainLabel(QStringLiteral("请填写备注信息，让对方知道你是谁："),
                                 QStringLiteral("color: @subtleText; font-size: 13px;"), dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("remarkField"));
    field->setAccessibleName(QStringLiteral("备注信息"));
    field->setPlaceholderText(QStringLiteral("例如：我是张三"));
    field->setMaxLength(kMaxRemark);
    ChineseTextSelectionControls::install(field);
    layout->addWidget(field);
    auto* counter =
        plainLabel(QStringLiteral("0/%1").arg(kMaxRemark), QStringLiteral("color: @hint; font-size: 11px;"), dialog);
    counter->setObjectName(QStringLiteral("remarkCounter"));
    counter->setAlignment(Qt::AlignRight);
    layout->addWidget(counter);
    connect(field, &QLineEdit::textChanged, counter, [counter](const QString& text) {
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxRemark));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = dialogButton(QStringLiteral("取消"), QStringLiteral("remarkCancel"), dialog);
    QPushButton* send = dialogButton(QStringLiteral("发送"), QStringLiteral("remarkSend"), dialog);
    send->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    SnackBarHost& snacks = context_.snackBars;
    connect(send, &QPushButton::clicked, dialog, [d = dialog.data(), field, &snacks] {
        if (field->text().trimmed().isEmpty()) {
            snacks.showMessage(QStringLiteral("请填写备注信息"));
            return;
        }
        d->accept();
    });
    dialog->open();
    field->setFocus();
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished);
    const QString remark = dialog ? field->text().trimmed() : QString();
    if (dialog) dialog->deleteLater();
    if (!self || result != QDialog::Accepted || remark.isEmpty()) co_return;
    try {
        const Json answer = co_await context_.api.sendFriendRequest(userId, remark);
        if (!self) co_return;
        if (results) results->reject();
        const QString message = json::has(answer, "message") ? json::text(answer.at("message")) : QString();
        context_.snackBars.showMessage(message.isEmpty() ? QStringLiteral("好友请求已发送")
                                                         : cappedForDisplay(message, 200));
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("发送失败: ") + errorDisplayText(e));
    }
}

// ---- requests ----

QCoro::Task<> FriendsPage::showFriendRequests() {
    QPointer self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("friendRequestsSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(
        plainLabel(QStringLiteral("好友请求"), QStringLiteral("font-size: 20px; font-weight: bold;"), content));
    auto* sheet = new BottomSheet(window(), content);
    QPointer<QWidget> sheetPointer(sheet);
    if (requests_.empty()) {
        auto* none =
            plainLabel(QStringLiteral("暂无好友请求"), QStringLiteral("color: @hint; font-size: 15px;"), content);
        none->setObjectName(QStringLiteral("friendRequestsEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        layout->addWidget(none);
    } else {
        auto* scroll = new QScrollArea(content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        const QColor light = getThemePrimaryColor(QStringLiteral("light"));
        for (const Json& request : requests_) {
            if (!request.is_object()) continue;
            const std::optional<qint64> id = json::lenientId(request, "id");
            auto* card = new QFrame(column);
            card->setObjectName(QStringLiteral("friendRequest_") + QString::number(id.value_or(0)));
            card->setStyleSheet(themedStyleSheet(
                QStringLiteral("#%1 { background: @inputFill; border-radius: 10px; }").arg(card->objectName())));
            auto* line = new QHBoxLayout(card);
            line->addWidget(makeAvatar(card, context_.api.http(),
                                       avatarOf(request, "avatar_url", nullptr, context_.api.apiBaseUrl()), light,
                                       social::textOr(request, "username", QStringLiteral("U"))));
            auto* texts = new QVBoxLayout;
            texts->addWidget(
                plainLabel(cappedForDisplay(social::textOr(request, "username", QStringLiteral("未知用户")), 100),
                           QStringLiteral("font-size: 15px; font-weight: 600;"), card));
            texts->addWidget(plainLabel(cappedForDisplay(json::text(request.value("requested_at", Json())), 100),
                                        QStringLiteral("font-size: 12px; color: @subtleText;"), card));
            line->addLayout(texts, 1);
            QToolButton* accept = socialIconButton(QStringLiteral("acceptRequest"), QStringLiteral("接受"),
                                                   icons::check(ui_colors::kPositive), card);
            QToolButton* reject = socialIconButton(QStringLiteral("rejectRequest"), QStringLiteral("拒绝"),
                                                   chat_icons::close(ui_colors::kAlert), card);
            line->addWidget(accept);
            line->addWidget(reject);
            connect(accept, &QToolButton::clicked, this, [this, id, sheetPointer] {
                if (id) fireAndForget(answerRequest(*id, true, sheetPointer));
            });
            connect(reject, &QToolButton::clicked, this, [this, id, sheetPointer] {
                if (id) fireAndForget(answerRequest(*id, false, sheetPointer));
            });
            rows->addWidget(card);
        }
        rows->addStretch();
        scroll->setWidget(column);
        scroll->setMinimumHeight(std::min(int(requests_.size()) * 72, 360));
        layout->addWidget(scroll, 1);
    }
    sheet->open();
    co_await sheet->result();
}

QCoro::Task<> FriendsPage::answerRequest(qint64 friendshipId, bool accept, QPointer<QWidget> sheet) {
    QPointer self(this);
    try {
        if (accept)
            co_await context_.api.acceptFriendRequest(friendshipId);
        else
            co_await context_.api.rejectFriendRequest(friendshipId);
        if (!self) co_return;
        if (auto* s = qobject_cast<BottomSheet*>(sheet.data())) s->finish();
        context_.snackBars.showMessage(accept ? QStringLiteral("已接受好友请求") : QStringLiteral("已拒绝好友请求"));
        fireAndForget(loadFriends());
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("操作失败: ") + errorDisplayText(e));
    }
}

// ---- delete, chat, reminder ----

QCoro::Task<> FriendsPage::deleteFriend(qint64 friendId, QString name) {
    QPointer self(this);
    const QString text = QStringLiteral("确定要删除好友 ") + cappedForDisplay(name, 100) + QStringLiteral(" 吗？");
    const bool yes = co_await confirmDeletion(window(), text, QStringLiteral("deleteFriend"));
    if (!self || !yes) co_return;
    try {
        co_await context_.api.deleteFriend(friendId);
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("已删除好友"));
        fireAndForget(loadFriends());
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("删除失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> FriendsPage::openChat(Json entry) {
    QPointer self(this);
    const std::optional<qint64> id = social::friendIdOf(entry);
    if (!id) co_return;
    const QString name = nameOrUnknown(entry);
    co_await context_.shell.openChat(*id, name);
    if (!self) co_return;
    co_await loadFriends();
}

QCoro::Task<> FriendsPage::showReminderDialog(Json entry) {
    const std::optional<qint64> id = social::friendIdOf(entry);
    if (!id) co_return;
    auto* dialog =
        new FriendReminderDialog(context_.api, context_.snackBars, context_.clock, *id, nameOrUnknown(entry), window());
    co_await dialog->run();
}
