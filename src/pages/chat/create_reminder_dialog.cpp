/*
 * Builds and runs the manual reminder dialog: a ReminderForm for content, date, time and repeat, a
 * tick box that opens a friends panel, and "全部提醒", "取消" and "保存" buttons. Ticking the box loads
 * the friend list once through the API; loadFriends keeps friends_, friendsLoading_ and
 * friendsError_, and showFriends rebuilds the panel from them, showing a spinner, an error with
 * retry, an empty note or one box per friend. Ticks only change selected_, and showSelection
 * mirrors it onto the boxes without rebuilding. save() creates the reminder, fills created_ and
 * closes with kCreated, leaving friends and scheduling to the opener.
 */
#include "pages/chat/create_reminder_dialog.h"

#include "async/async.h"
#include "models/display_text.h"
#include "pages/chat/reminder_form.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/accessible_text.h"
#include "widgets/progress_ring.h"
#include "widgets/saving_guard.h"
#include "widgets/scheme_style.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

CreateReminderDialog::CreateReminderDialog(PageContext& context, const QString& prefilledContent, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("createReminderDialog"));
    setWindowTitle(QStringLiteral("创建提醒"));
    setModal(true);
    // Read once in local time; it gives the form its starting date and time.
    const QDateTime now = context_.clock.now().toLocalTime();

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(QStringLiteral("创建提醒"), this));

    QScrollArea* scroll = nullptr;
    // scrollColumn also hands back the scroll area through `scroll`, which is added to the outer
    // layout further down; `body` is the column's widget and parents everything inside it.
    QVBoxLayout* layout = scrollColumn(QStringLiteral("createReminderScroll"), this, &scroll);
    QWidget* body = layout->parentWidget();
    form_ = new ReminderForm(context_.clock, QStringLiteral("createReminder"), prefilledContent, now.date(), now.time(),
                             QStringLiteral("once"), reminder_text::repeatChoices(), body);
    layout->addWidget(form_);

    remindBox_ = new QCheckBox(QStringLiteral("👥 同时提醒好友"), body);
    remindBox_->setObjectName(QStringLiteral("createReminderFriends"));
    remindBox_->setAccessibleName(QStringLiteral("同时提醒好友"));
    layout->addWidget(remindBox_);
    // The handler is a coroutine because ticking may start the first friends load; it is not
    // awaited here.
    connect(remindBox_, &QCheckBox::toggled, this, [this](bool on) { fireAndForget(setRemindFriends(on)); });

    panel_ = new QWidget(body);
    panel_->setObjectName(QStringLiteral("friendsPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    // Its names take the dialog's palette: the panel's ground follows the scheme with them.
    setSchemeStyleSheet(panel_, QStringLiteral("#friendsPanel { background: @schemeField; border: 1px solid"
                                               " @schemeDivider; border-radius: 8px; }"));
    panelBody_ = new QVBoxLayout(panel_);
    panelBody_->setContentsMargins(10, 8, 10, 8);
    // Hidden until the box is ticked; setRemindFriends shows and hides it.
    panel_->hide();
    layout->addWidget(panel_);
    layout->addStretch(1);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    all_ = new QPushButton(QStringLiteral("全部提醒"), this);
    QPushButton* all = all_;
    all->setObjectName(QStringLiteral("createReminderShowAll"));
    all->setAccessibleName(QStringLiteral("全部提醒"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    QPushButton* cancel = cancel_;
    cancel->setObjectName(QStringLiteral("createReminderCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    save_ = new QPushButton(QStringLiteral("保存"), this);
    save_->setObjectName(QStringLiteral("createReminderSave"));
    save_->setAccessibleName(QStringLiteral("保存"));
    save_->setDefault(true);
    buttons->addWidget(all);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    // A result code of its own, so the opener can tell "全部提醒" apart from a rejection or a created
    // reminder.
    connect(all, &QPushButton::clicked, this, [this] { done(kShowAll); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Repeated clicks during a save are dropped by the saving_ check at the start of save().
    connect(save_, &QPushButton::clicked, this, [this] { fireAndForget(save()); });
    resize(420, 620);
}

QCoro::Task<> CreateReminderDialog::setRemindFriends(bool on) {
    QPointer self(this);
    // The panel shows at once, with its spinner while the first load runs.
    remindFriends_ = on;
    panel_->setVisible(on);
    showFriends();
    // Loads only while the list is empty and no load is running. A list that failed or came back
    // empty is therefore fetched again on the next tick.
    if (on && friends_.isEmpty() && !friendsLoading_) {
        co_await loadFriends();
        if (!self) co_return;
    }
}

QCoro::Task<> CreateReminderDialog::loadFriends() {
    QPointer self(this);
    // Set before the first showFriends so the panel shows the spinner and no select-all button
    // while the request runs.
    friendsLoading_ = true;
    friendsError_.reset();
    showFriends();
    print(QStringLiteral("开始加载好友列表..."));
    try {
        const Json answer = co_await context_.api.getFriends();
        if (!self) co_return;
        print(QStringLiteral("API响应: ") + json::dump(answer));
        QList<Json> loaded;
        // Only object entries of a "friends" array are kept; any other shape yields an empty list,
        // which the panel shows as "暂无好友" rather than as an error.
        if (answer.is_object() && answer.contains("friends") && answer.at("friends").is_array())
            for (const Json& entry : answer.at("friends"))
                if (entry.is_object()) loaded << entry;
        print(QStringLiteral("解析到 ") + QString::number(loaded.size()) + QStringLiteral(" 个好友"));
        friends_ = std::move(loaded);
        friendsLoading_ = false;
    } catch (const std::exception& e) {
        // A dialog destroyed during the request stops here without touching its members.
        if (!self) co_return;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("加载好友列表失败: ") + error);
        friends_.clear();
        friendsLoading_ = false;
        // Kept as the panel's error text; showFriends pairs it with a "重试" button that calls
        // loadFriends again.
        friendsError_ = QStringLiteral("加载失败: ") + error;
    }
    showFriends();
}

bool CreateReminderDialog::everyoneSelected() const {
    // The size test fails fast when fewer ids are picked than there are friends. A friend without
    // a usable "friend_id" makes the result false, so the header keeps offering "全选".
    return selected_.size() >= friends_.size() && std::all_of(friends_.begin(), friends_.end(), [this](const Json& f) {
               const std::optional<qint64> id = json::lenientId(f, "friend_id");
               return id && selected_.contains(*id);
           });
}

void CreateReminderDialog::showSelection() {
    if (toggleAll_) {
        toggleAll_->setText(everyoneSelected() ? QStringLiteral("取消全选") : QStringLiteral("全选"));
        refreshAccessibleName(toggleAll_);
    }
    for (QCheckBox* box : panel_->findChildren<QCheckBox*>()) {
        // Boxes of friends without an id carry no "friendId" property and always end up unticked.
        const std::optional<qint64> id = box->property("friendId").isValid()
                                             ? std::optional<qint64>(box->property("friendId").toLongLong())
                                             : std::nullopt;
        // Without the blocker, setChecked would fire the box's toggled handler, which edits
        // selected_ and calls back into this method.
        const QSignalBlocker quiet(box);
        box->setChecked(id && selected_.contains(*id));
    }
}

void CreateReminderDialog::showFriends() {
    // Cleared first because the button is among the widgets removed below; showSelection only
    // touches it while set.
    toggleAll_ = nullptr;
    while (QLayoutItem* item = panelBody_->takeAt(0)) {
        // deleteLater, not delete: a rebuild can start from a click on a panel widget, such as
        // "重试", whose signal is still being emitted.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        // The header row is a nested layout; its label and button are scheduled for deletion here,
        // and deleting the item below deletes the layout itself.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget()) child->widget()->deleteLater();
                delete child;
            }
        }
        delete item;
    }
    // With the flag off the panel stays empty, and it is hidden as well.
    if (!remindFriends_) return;
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("选择要提醒的好友"), panel_);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;"));
    header->addWidget(heading, 1);
    // The select-all button appears only with a list actually loaded and non-empty.
    const bool loaded = !friendsLoading_ && !friendsError_ && !friends_.isEmpty();
    if (loaded) {
        const bool everyone = everyoneSelected();
        auto* toggleAll = new QPushButton(everyone ? QStringLiteral("取消全选") : QStringLiteral("全选"), panel_);
        toggleAll->setObjectName(QStringLiteral("friendsSelectAll"));
        nameFollowsText(toggleAll);
        toggleAll->setFlat(true);
        setSchemeStyleSheet(toggleAll, QStringLiteral("color: @schemeAccentText; border: none; background: transparent;"));
        toggleAll_ = toggleAll;
        // Recomputed on each click: if everyone was already picked the selection becomes empty,
        // otherwise it becomes every friend with an id, each id once.
        connect(toggleAll, &QPushButton::clicked, this, [this] {
            const bool everyoneNow = everyoneSelected();
            selected_.clear();
            if (!everyoneNow)
                for (const Json& f : friends_)
                    if (const std::optional<qint64> id = json::lenientId(f, "friend_id");
                        id && !selected_.contains(*id))
                        selected_ << *id;
            showSelection();
        });
        header->addWidget(toggleAll);
    }
    panelBody_->addLayout(header);

    if (friendsLoading_) {
        auto* spinner = new ProgressRing(brand::kSeed, panel_);
        spinner->setObjectName(QStringLiteral("friendsSpinner"));
        spinner->setFixedSize(22, 22);
        panelBody_->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (friendsError_) {
        auto* error = new QLabel(cappedForDisplay(*friendsError_, 300), panel_);
        error->setObjectName(QStringLiteral("friendsError"));
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        setSchemeStyleSheet(error, QStringLiteral("color: @schemeDangerText; background: transparent;"));
        panelBody_->addWidget(error);
        auto* retry = new QPushButton(QStringLiteral("重试"), panel_);
        retry->setObjectName(QStringLiteral("friendsRetry"));
        retry->setAccessibleName(QStringLiteral("重试"));
        connect(retry, &QPushButton::clicked, this, [this] { fireAndForget(loadFriends()); });
        panelBody_->addWidget(retry, 0, Qt::AlignLeft);
        return;
    }
    if (friends_.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("暂无好友"), panel_);
        none->setObjectName(QStringLiteral("friendsEmpty"));
        setSchemeStyleSheet(none, QStringLiteral("color: @schemeTextMuted; background: transparent;"));
        panelBody_->addWidget(none);
        return;
    }
    auto* scroll = new QScrollArea(panel_);
    scroll->setObjectName(QStringLiteral("friendsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget(scroll);
    rows->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    for (const Json& f : friends_) {
        const std::optional<qint64> id = json::lenientId(f, "friend_id");
        // A missing "friend_username" gives a box with an empty label.
        const QString name = f.contains("friend_username") ? json::text(f.at("friend_username")) : QString();
        auto* box = new QCheckBox(cappedForDisplay(name, 100), rows);
        box->setObjectName(QStringLiteral("friend_") + (id ? QString::number(*id) : QStringLiteral("none")));
        box->setAccessibleName(box->text());
        box->setChecked(id && selected_.contains(*id));
        // Friends without an id are disabled and named "friend_none", so they can never be picked.
        box->setEnabled(id.has_value());
        if (id) box->setProperty("friendId", *id);
        // A tick changes that box and the header's button only: the list keeps its place.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (!id) return;
            if (on && !selected_.contains(*id)) selected_ << *id;
            if (!on) selected_.removeAll(*id);
            showSelection();
        });
        list->addWidget(box);
    }
    list->addStretch(1);
    scroll->setWidget(rows);
    int wanted = 0;
    // The height each box asks for plus the list spacing; for example five boxes of 20 pixels give
    // 5 × 22 = 110.
    for (const QCheckBox* box : rows->findChildren<QCheckBox*>()) wanted += box->sizeHint().height() + list->spacing();
    // Twelve pixels of slack, capped at 200: the five boxes above give 122, while ten such boxes
    // give 232 and are held at 200 with scrolling.
    scroll->setFixedHeight(std::min(200, wanted + 12));
    // A list that fits shows no scroll bar.
    if (wanted + 12 <= 200) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelBody_->addWidget(scroll);
}

QCoro::Task<> CreateReminderDialog::save() {
    if (saving_) co_return;
    // Only the trimmed content is checked and sent; blank content shows a snack bar and saves
    // nothing.
    const QString content = form_->content().trimmed();
    if (content.isEmpty()) {
        SnackBarHost::of(this, context_.snackBars).showMessage(QStringLiteral("请输入提醒内容"));
        co_return;
    }
    QPointer self(this);
    // Seconds are dropped so the stored time is the minute shown in the form.
    const QDateTime time(form_->date(), QTime(form_->time().hour(), form_->time().minute(), 0));
    const QString timeText = reminder_text::remindTimeText(form_->date(), form_->time());
    const QString repeatType = form_->repeatType();
    print(QStringLiteral("🔍 [创建提醒] repeatType = ") + repeatType);
    print(QStringLiteral("🔍 [创建提醒] content = ") + content);
    print(QStringLiteral("🔍 [创建提醒] remindTime = ") + timeText);
    saving_ = true;
    // No way out while the reminder is being made: what follows its creation (the friends, the
    // schedule, the snack bar) runs only once the dialog closes with it.
    auto guard = std::make_unique<SavingGuard>(this, save_, QList<QWidget*>{cancel_, all_});
    try {
        const std::optional<qint64> id = co_await context_.api.addReminder(content, timeText, repeatType);
        if (!self) co_return;
        // Released before done(), so the buttons are given back before the dialog closes.
        guard.reset();
        saving_ = false;
        // selected_ survives an unticked box, so only the flag decides whether friends are passed
        // on.
        created_ = Created{id, content, time, timeText, repeatType, remindFriends_ ? selected_ : QList<qint64>{}};
        // Closed once the reminder exists: saving again would make a second one.
        done(kCreated);
    } catch (const std::exception& e) {
        // On failure the dialog stays open with the form as filled in, and "保存" can be pressed
        // again.
        if (!self) co_return;
        guard.reset();
        saving_ = false;
        SnackBarHost::of(this, context_.snackBars).showMessage(QStringLiteral("创建提醒失败: ") + errorDisplayText(e));
    }
}
