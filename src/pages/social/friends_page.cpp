/*
 * Shows the friends tab: a loading spinner page, then a request banner over a list of friend cards
 * or an empty state, with a floating add button. loadFriends fetches friends, requests and
 * conversations in turn and merges the conversations into the friends. It hands them to a
 * RecordRowList, which makes each card through buildCard. A load counter lets only the newest load
 * set the lists. Actions from cards, the banner, the add flow and the request sheet each start a
 * coroutine with fireAndForget. These coroutines call the API, check through a QPointer that the
 * page still lives, show a snack bar message and mostly reload.
 */
#include "pages/social/friends_page.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "models/display_text.h"
#include "pages/page_context.h"
#include "pages/social/add_friend_flow.h"
#include "pages/social/friend_card.h"
#include "pages/social/record_row_list.h"
#include "pages/social/social_records.h"
#include "pages/social/social_widgets.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/avatar_url.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chat_icons.h"
#include "widgets/contrast.h"
#include "widgets/friend_reminder_dialog.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/painted_look.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A card's height before it is measured: a name over a message, with the rows' spacing.
constexpr int kCardHeight = 70;
// The assumed height of each friend-request row. The request sheet's list is also sized from it: 3
// requests give 3 * 72 + 8 = 224 px.
constexpr int kRequestRowHeight = 72;
// Below the last card: the add button floats over the list's end.
constexpr int kFloatingButtonRoom = 80;

// The request banner: the scheme's card ground under the theme's gradient pair at 10 % opacity.
class GradientBanner : public QFrame {
public:
    using QFrame::QFrame;
    // The theme's gradient pair, set by applyTheme and read at each paint.
    QColor start, end;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(social_look::cardGround(palette()));
        p.drawRoundedRect(box, 12, 12);
        // The shape is painted twice: first the opaque card ground, then the gradient at 10 %
        // alpha over it. The tint therefore lands on the scheme's ground rather than on whatever
        // lies behind the banner.
        QColor a = start, b = end;
        a.setAlphaF(0.1);
        b.setAlphaF(0.1);
        p.setBrush(diagonalGradient(rect(), a, b));
        p.drawRoundedRect(box, 12, 12);
    }
};

// A person with a plus at the right: adding a friend.
QIcon personAdd(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        // A head circle, the shoulders as an upper half arc (Qt counts angles in sixteenths of a
        // degree), and a plus centred at (38, 21) with arms 7 long.
        p.drawEllipse(QPointF(19, 16), 7, 7);
        p.drawArc(QRectF(6, 28, 26, 22), 0, 180 * 16);
        p.drawLine(QPointF(38, 14), QPointF(38, 28));
        p.drawLine(QPointF(31, 21), QPointF(45, 21));
    });
}

QString textOf(const Json& record, const char* key) {
    // Gives an empty string for a record that is not an object, so the log lines can be built from
    // any entry of the answers.
    return record.is_object() ? json::text(record.value(key, Json())) : QString();
}

}  // namespace

QString FriendsPage::formatMessageTime(const std::optional<QString>& text, const QDateTime& now) {
    return social::messageTimeText(text, now);
}

// The order matters. The add button must exist before applyTheme and showLists touch it, and the
// two loads start only once every widget is built. Stack page 0 is the spinner and page 1 the
// content.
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
    banner_ = new GradientBanner(content);
    banner_->setObjectName(QStringLiteral("friendRequestBanner"));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(14, 10, 8, 10);
    bannerIcon_ = new QLabel(banner_);
    bannerRow->addWidget(bannerIcon_);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("friendRequestText"));
    bannerText_->setTextFormat(Qt::PlainText);
    bannerRow->addWidget(bannerText_, 1);
    auto* view = new QPushButton(QStringLiteral("查看"), banner_);
    view->setObjectName(QStringLiteral("friendRequestView"));
    view->setAccessibleName(QStringLiteral("查看"));
    view->setFlat(true);
    view->setCursor(Qt::PointingHandCursor);
    // The banner's button opens the request sheet over the window.
    connect(view, &QPushButton::clicked, this, [this] { fireAndForget(showFriendRequests()); });
    bannerRow->addWidget(view);
    bannerBox_ = new QWidget(content);
    auto* bannerMargins = new QVBoxLayout(bannerBox_);
    bannerMargins->setContentsMargins(12, 10, 12, 2);
    bannerMargins->addWidget(banner_);
    contentLayout->addWidget(bannerBox_);

    listStack_ = new QStackedWidget(content);
    // The list makes each row through buildCard and assumes kCardHeight until a card is measured.
    // It leaves kFloatingButtonRoom under the last card so the floating add button does not cover
    // it.
    list_ = new RecordRowList([this](const Json& entry, QWidget* parent) { return buildCard(entry, parent); },
                              kCardHeight, listStack_, kFloatingButtonRoom);
    list_->setObjectName(QStringLiteral("friendsList"));
    list_->setAccessibleName(QStringLiteral("好友列表"));
    listStack_->addWidget(list_);
    QWidget* empty = emptyState(listStack_, icons::people(ui_colors::kHint), 64,
                                QStringLiteral("还没有好友，快去添加吧！"), QStringLiteral("friendsEmpty"));
    // Looked up by name inside the empty state. It may be null, which applyInk checks before
    // styling it.
    emptyText_ = empty->findChild<QLabel*>(QStringLiteral("friendsEmptyText"));
    listStack_->addWidget(empty);
    contentLayout->addWidget(listStack_, 1);
    stack_->addWidget(content);

    // The add button is a child of the page, not part of any layout; resizeEvent places it.
    addButton_ =
        socialIconButton(QStringLiteral("addFriendButton"), QStringLiteral("添加好友"), personAdd(Qt::white), this, 26);
    addButton_->setAutoRaise(false);
    addButton_->setFixedSize(56, 56);
    connect(addButton_, &QToolButton::clicked, this, [this] { fireAndForget(showAddFriendDialog()); });

    applyTheme();
    applyInk();
    showLists();
    fireAndForget(loadFriends());
    fireAndForget(loadUserTheme());
}

int FriendsPage::cardsBuilt() const { return list_->rowsBuilt(); }

void FriendsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Pinned 20 px in from the bottom-right corner. On a 400 x 700 page the 56 x 56 button goes to
    // (324, 624). raise keeps it above the list, which is laid out later in z-order.
    addButton_->move(width() - addButton_->width() - 20, height() - addButton_->height() - 20);
    addButton_->raise();
}

void FriendsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can swap the light and dark ground, so the text colours are worked out
    // again.
    if (event->type() == QEvent::PaletteChange) applyInk();
}

void FriendsPage::applyTheme() {
    const ThemeColors colors = themeColors(theme_);
    addButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 28px; border: none; }")
                                  .arg(colors.primary.name()));
    // White where it reads on the theme's colour (3:1 for an icon), else the ink.
    addButton_->setIcon(personAdd(textColorOn(colors.primary, true)));
    // banner_ is only ever made as a GradientBanner in the constructor, which the cast relies on.
    auto* banner = static_cast<GradientBanner*>(banner_);
    banner->start = colors.gradientStart;
    banner->end = colors.gradientEnd;
    banner->update();
    bannerIcon_->setPixmap(icons::bell(colors.primary).pixmap(22, 22));
    applyInk();
}

// The texts that follow the scheme's ground; the banner's keeps the theme's colour where it reads.
void FriendsPage::applyInk() {
    const QPalette& p = palette();
    const ThemeColors colors = themeColors(theme_);
    // The banner's ground is the card's under the gradient's tint: the text reads on both ends.
    const QColor card = social_look::cardGround(p);
    QColor start = colors.gradientStart, end = colors.gradientEnd;
    start.setAlphaF(0.1f);
    end.setAlphaF(0.1f);
    // readableOn gets the theme's primary colour and both blended ends of the banner's tint as the
    // grounds the text can sit on, with 4.5 as the contrast asked for.
    setTextLook(bannerText_, readableOn(colors.primary, {composite(start, card), composite(end, card)}, 4.5), 14,
                QFont::Bold);
    if (emptyText_)
        emptyText_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(social_look::secondaryText(p).name()));
}

// Fetches the profile only for its theme. The same theme leaves the page alone; a new one restyles
// the page. A failure is only logged.
QCoro::Task<> FriendsPage::loadUserTheme() {
    QPointer self(this);
    try {
        const User user = co_await context_.api.getUserProfile();
        if (!self) co_return;
        // Returning early also spares rebuilding every card when the theme has not changed.
        if (theme_ == user.theme) co_return;
        theme_ = user.theme;
        applyTheme();
        // The avatars' colour: the cards made so far are made again.
        list_->rebuildAll();
    } catch (const std::exception& e) {
        print(QStringLiteral("加载用户主题失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> FriendsPage::loadFriends() {
    QPointer self(this);
    // Each load takes the next number. After its awaits, only a load whose number still equals
    // loadsStarted_ sets the lists. For example, if loads 1 and 2 overlap and 1 ends last, it
    // finds loadsStarted_ == 2 and leaves without touching friends_ or loading_.
    const quint64 number = ++loadsStarted_;
    loading_ = true;
    // With loading_ set, this shows the spinner page.
    showLists();
    try {
        // The three requests run one after another. Each await is followed by a liveness check, as
        // the page may be deleted while waiting.
        Json friends = co_await context_.api.getFriendsList();
        if (!self) co_return;
        Json requests = co_await context_.api.getFriendRequests();
        if (!self) co_return;
        const Json conversations = co_await context_.api.getConversations();
        if (!self) co_return;
        print(QStringLiteral("🔍 [FriendsPage] 会话列表: ") + cappedForDisplay(json::dump(conversations)));
        if (conversations.is_array())
            for (const Json& summary : conversations)
                print(QStringLiteral("🔍 [FriendsPage] 好友 ") + textOf(summary, "friend_id") +
                      QStringLiteral(" 未读数: ") + textOf(summary, "unread_count") + QStringLiteral(", 最后消息: ") +
                      cappedForDisplay(textOf(summary, "last_message"), 200));
        Json merged = social::mergeFriends(std::move(friends), conversations);
        for (const Json& entry : merged)
            print(QStringLiteral("🔍 [FriendsPage] 好友 ") + FriendCard::nameOf(entry) + QStringLiteral(" (ID: ") +
                  QString::number(social::friendIdOf(entry).value_or(0)) + QStringLiteral(") 未读数: ") +
                  textOf(entry, "unread_count") + QStringLiteral(", 最后消息: ") +
                  cappedForDisplay(textOf(entry, "last_message"), 200));
        // A load started after this one sets the lists; this one only leaves.
        if (number != loadsStarted_) co_return;
        friends_ = std::move(merged);
        // An answer that is not an array counts as no requests, which hides the banner.
        requests_ = requests.is_array() ? std::move(requests) : Json::array();
        loading_ = false;
        // Unchanged friends keep their cards.
        list_->setRecords(friends_);
        showLists();
        // listsShown is only emitted after a load that succeeded and was still the newest.
        Q_EMIT listsShown();
    } catch (const std::exception& e) {
        if (!self) co_return;
        print(QStringLiteral("❌ [FriendsPage] 加载失败: ") + errorDisplayText(e));
        // An error from an older load is still logged, but it neither leaves the spinner nor shows
        // a message, since the newer load owns both.
        if (number != loadsStarted_) co_return;
        loading_ = false;
        showLists();
        context_.snackBars.showMessage(QStringLiteral("加载失败: ") + errorDisplayText(e));
    }
}

void FriendsPage::showLists() {
    // Index 0 is the spinner page, 1 the banner and list.
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    addButton_->setVisible(true);
    if (loading_) return;
    const int pending = int(requests_.size());
    // The banner only shows with pending requests. For example, 3 requests give "你有 3 条好友请求".
    bannerBox_->setVisible(pending > 0);
    bannerText_->setText(QStringLiteral("你有 ") + QString::number(pending) + QStringLiteral(" 条好友请求"));
    // The empty state is shown once the list holds no rows.
    listStack_->setCurrentIndex(list_->rowCount() == 0 ? 1 : 0);
}

QWidget* FriendsPage::buildCard(const Json& entry, QWidget* parent) {
    // Each card gets the clock's time at the moment it is built, for its time text, and the
    // theme's primary colour for its avatar. This is why loadUserTheme rebuilds the cards.
    const FriendCard::Look look{getThemePrimaryColor(theme_), context_.api.apiBaseUrl(), context_.clock.now()};
    const FriendCardActions actions{
        .openChat = [this](const Json& e) { fireAndForget(openChat(e)); },
        .setReminder = [this](const Json& e) { fireAndForget(showReminderDialog(e)); },
        .remove = [this](qint64 id, const QString& name) { fireAndForget(deleteFriend(id, name)); },
    };
    return new FriendCard(entry, look, context_.api.http(), actions, parent);
}

// ---- search and add ----

AddFriendFlow* FriendsPage::openFlow() {
    // There is one flow at a time: a second call returns the open one unchanged.
    if (flow_) return flow_;
    auto* flow = new AddFriendFlow(context_.api.http(), context_.api.apiBaseUrl(), this);
    // The flow is tied to the page so it does not outlive it.
    closeWithPage(flow, this);
    flow_ = flow;
    // The last typed keyword is restored, and every edit is kept in searchText_ by the connection
    // below.
    flow->showKeyword(searchText_);
    connect(flow, &AddFriendFlow::keywordEdited, this, [this](const QString& text) { searchText_ = text; });
    connect(flow, &AddFriendFlow::searchAsked, this, [this](const QString& keyword) {
        fireAndForget(searchUsers(keyword));
    });
    connect(flow, &AddFriendFlow::remarkMissing, this, [this, flow] {
        SnackBarHost::of(flow, context_.snackBars).showMessage(QStringLiteral("请填写备注信息"));
    });
    connect(flow, &AddFriendFlow::remarkSent, this, [this](qint64 userId, const QString& remark) {
        fireAndForget(sendFriendRequest(userId, remark));
    });
    // Closed, it is no longer the page's flow, even before it is deleted.
    connect(flow, &QDialog::finished, this, [this, flow] {
        if (flow_ == flow) flow_ = nullptr;
        // deleteLater rather than delete, because the dialog is still emitting finished.
        flow->deleteLater();
    });
    flow->open();
    return flow;
}

QCoro::Task<> FriendsPage::showAddFriendDialog() {
    // The flow is held by a QPointer because it can close and be deleted during the wait.
    QPointer flow(openFlow());
    flow->showKeyword(searchText_);
    flow->raise();
    // Resolves once the dialog finishes, however it was closed.
    co_await untilSignal(flow.data(), &QDialog::finished);
}

QCoro::Task<> FriendsPage::searchUsers(QString keyword) {
    // A blank keyword closes the keyword step and asks nothing.
    if (keyword.trimmed().isEmpty()) {
        if (flow_) flow_->reject();
        co_return;
    }
    QPointer self(this);
    // Captured now: flow_ may be cleared or replaced while the search waits.
    QPointer<AddFriendFlow> flow = flow_;
    if (flow) flow->setBusy(true);
    Json users;
    try {
        // Sent as typed: the spaces around it are the user's.
        users = co_await context_.api.searchUsers(keyword);
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (flow) flow->reject();
        context_.snackBars.showMessage(QStringLiteral("搜索失败: ") + errorDisplayText(e));
        co_return;
    }
    if (!self) co_return;
    if (flow) flow->setBusy(false);
    if (!users.is_array() || users.empty()) {
        if (flow) flow->reject();
        context_.snackBars.showMessage(QStringLiteral("未找到用户"));
        co_return;
    }
    // openFlow rather than the captured flow: if the dialog closed during the search, a new one
    // opens to show the results.
    openFlow()->showResults(users);
}

QCoro::Task<> FriendsPage::sendFriendRequest(qint64 userId, QString remark) {
    QPointer self(this);
    QPointer<AddFriendFlow> flow = flow_;
    if (flow) flow->setBusy(true);
    try {
        const Json answer = co_await context_.api.sendFriendRequest(userId, remark);
        if (!self) co_return;
        // The results close once the request is sent.
        if (flow) flow->accept();
        // A message in the answer is shown, capped at 200 characters; without one, a fixed text is
        // shown.
        const QString message = json::lenientString(answer, "message", QString());
        context_.snackBars.showMessage(message.isEmpty() ? QStringLiteral("好友请求已发送")
                                                         : cappedForDisplay(message, 200));
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (flow) flow->setBusy(false);
        // The remark dialog stays open to try again: the message shows in it.
        SnackBarHost::of(flow, context_.snackBars).showMessage(QStringLiteral("发送失败: ") + errorDisplayText(e));
    }
}

// ---- requests ----

QWidget* FriendsPage::buildRequestRow(const Json& request, QWidget* sheet, QWidget* parent) {
    // A request without a readable id still gets a row, named with 0, but its buttons do nothing.
    const std::optional<qint64> id = json::lenientId(request, "id");
    auto* row = new QWidget(parent);
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    auto* card = new RoundedPanel(10, row);
    card->setObjectName(QStringLiteral("friendRequest_") + QString::number(id.value_or(0)));
    // The fill follows the scheme's light or dark ground, read when the row is made.
    card->setLook(social_look::isDark(palette()) ? ui_colors::kDarkInputFill : ui_colors::kInputFill);
    rowLayout->addWidget(card);
    const QString name = json::lenientString(request, "username", QStringLiteral("未知用户"));
    card->setAccessibleName(name);
    auto* line = new QHBoxLayout(card);
    // The avatar's fallback colour is the light theme's primary, whatever theme the page uses. The
    // fallback letter is "U" when there is no username.
    line->addWidget(makeAvatar(card, context_.api.http(),
                               getFullAvatarUrl(json::lenientString(request, "avatar_url"), context_.api.apiBaseUrl()),
                               getThemePrimaryColor(QStringLiteral("light")),
                               json::lenientString(request, "username", QStringLiteral("U"))));
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(cappedForDisplay(name, 100), card);
    title->setObjectName(QStringLiteral("friendRequestName"));
    title->setTextFormat(Qt::PlainText);
    setTextLook(title, social_look::strongText(palette()), 15, QFont::DemiBold);
    texts->addWidget(title);
    auto* when = new QLabel(cappedForDisplay(json::lenientString(request, "requested_at", QString()), 100), card);
    when->setObjectName(QStringLiteral("friendRequestTime"));
    when->setTextFormat(Qt::PlainText);
    setTextLook(when, social_look::secondaryText(palette()), 12);
    texts->addWidget(when);
    line->addLayout(texts, 1);
    QToolButton* accept = socialIconButton(QStringLiteral("acceptRequest"), QStringLiteral("接受"),
                                           icons::check(ui_colors::kPositive), card);
    QToolButton* reject = socialIconButton(QStringLiteral("rejectRequest"), QStringLiteral("拒绝"),
                                           chat_icons::close(ui_colors::kAlert), card);
    line->addWidget(accept);
    line->addWidget(reject);
    // The sheet is held by a QPointer because a click may come after it has closed; answerRequest
    // then skips finishing it.
    const QPointer<QWidget> sheetPointer(sheet);
    connect(accept, &QToolButton::clicked, this, [this, id, sheetPointer] {
        if (id) fireAndForget(answerRequest(*id, true, sheetPointer));
    });
    connect(reject, &QToolButton::clicked, this, [this, id, sheetPointer] {
        if (id) fireAndForget(answerRequest(*id, false, sheetPointer));
    });
    return row;
}

QCoro::Task<> FriendsPage::showFriendRequests() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("friendRequestsSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(QStringLiteral("好友请求"), content);
    title->setTextFormat(Qt::PlainText);
    setTextLook(title, social_look::strongText(palette()), 20, QFont::Bold);
    layout->addWidget(title);
    // The sheet stands on the window rather than the page, so it covers the whole window.
    auto* sheet = new BottomSheet(window(), content);
    if (requests_.empty()) {
        auto* none = new QLabel(QStringLiteral("暂无好友请求"), content);
        none->setObjectName(QStringLiteral("friendRequestsEmpty"));
        setTextLook(none, social_look::secondaryText(palette()), 15);
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        layout->addWidget(none);
    } else {
        auto* rows = new RecordRowList(
            [this, sheet](const Json& request, QWidget* parent) { return buildRequestRow(request, sheet, parent); },
            kRequestRowHeight, content);
        rows->setObjectName(QStringLiteral("friendRequestsList"));
        rows->setAccessibleName(QStringLiteral("好友请求"));
        rows->setRecords(requests_);
        // The height is the rows' total plus 8, capped at 360. Three rows give 224 px; six give
        // 440 px and so 360.
        rows->setMinimumHeight(std::min(rows->rowCount() * kRequestRowHeight + 8, 360));
        layout->addWidget(rows, 1);
    }
    // The sheet stands on the window: it closes with the page.
    closeWithPage(sheet, this);
    sheet->open();
    // The coroutine ends when the sheet closes, by an answer or by the user.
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
        // A closed sheet leaves a null pointer, which qobject_cast passes through, so only a sheet
        // still open is finished.
        if (auto* s = qobject_cast<BottomSheet*>(sheet.data())) s->finish();
        context_.snackBars.showMessage(accept ? QStringLiteral("已接受好友请求") : QStringLiteral("已拒绝好友请求"));
        // The reload brings the new friend into the list and the request count down.
        fireAndForget(loadFriends());
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("操作失败: ") + errorDisplayText(e));
    }
}

// ---- delete, chat, reminder ----

QCoro::Task<> FriendsPage::deleteFriend(qint64 friendId, QString name) {
    QPointer self(this);
    const QString text = QStringLiteral("确定要删除好友 ") + cappedForDisplay(name, 100) + QStringLiteral(" 吗？");
    // Nothing is sent unless the user confirms, and only if the page survived the dialog.
    const bool yes = co_await confirmDeletion(this, text, QStringLiteral("deleteFriend"));
    if (!self || !yes) co_return;
    try {
        co_await context_.api.deleteFriend(friendId);
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("已删除好友"));
        // The list is reloaded rather than edited, so the removed friend drops out through
        // setRecords.
        fireAndForget(loadFriends());
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("删除失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> FriendsPage::openChat(Json entry) {
    QPointer self(this);
    const std::optional<qint64> id = social::friendIdOf(entry);
    // An entry without a friend id opens nothing.
    if (!id) co_return;
    const QString name = FriendCard::nameOf(entry);
    co_await context_.shell.openChat(*id, name);
    if (!self) co_return;
    // Once the shell's openChat completes, the lists are loaded again. This is awaited here,
    // unlike the other reloads.
    co_await loadFriends();
}

QCoro::Task<> FriendsPage::showReminderDialog(Json entry) {
    const std::optional<qint64> id = social::friendIdOf(entry);
    if (!id) co_return;
    // The dialog gets the API, snack bars and clock to do its own work; this coroutine only waits
    // for it to run.
    auto* dialog = new FriendReminderDialog(context_.api, context_.snackBars, context_.clock, *id,
                                            FriendCard::nameOf(entry), this);
    closeWithPage(dialog, this);
    co_await dialog->run();
}
