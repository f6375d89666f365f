/*
 * Builds the chat page's reminder dialogs and the controller that runs them one after another.
 * ReminderCard shows one reminder and reports a click. AllRemindersDialog turns its cards into
 * editRequested and deleteRequested signals and remembers the delete button that was clicked.
 * EditReminderDialog saves through the API and accepts only once the request has returned.
 * ReminderDialogs, found or made by of(), runs each dialog as a coroutine: it awaits finished,
 * reads the result, deletes the dialog later, then chains on, such as re-syncing and reopening a
 * freshly loaded list. After every await it checks that the controller, the page or the dialog
 * still exists before touching it.
 */
#include "pages/chat/reminder_dialogs.h"

#include "async/async.h"
#include "models/chat_response.h"
#include "models/display_text.h"
#include "pages/chat/reminder_form.h"
#include "pages/chat/reminder_hand_off.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "widgets/clamped_label.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/saving_guard.h"
#include "widgets/scheme_style.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <typeinfo>
#include <utility>

namespace {

// One reminder of the list: a click on it asks to edit it.
class ReminderCard : public QFrame {
public:
    // The object name carries the index, so the stylesheet's #reminderCard_N selector and its
    // hover rule apply to this card only.
    ReminderCard(const Json& item, int index, QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("reminderCard_") + QString::number(index));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        // The cards follow the desktop's scheme with the dialog that holds them.
        setSchemeStyleSheet(this, QStringLiteral("#%1 { background: @schemeSurface; border: 1px solid @schemeDivider;"
                                                 " border-radius: 8px; } #%1:hover { background: @schemeHover; }"
                                                 "#reminderCardSubtitle { color: @schemeTextMuted; font-size: 12px;"
                                                 " background: transparent; }")
                                      .arg(objectName()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 6, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString title;
        // The title is taken from "content", else from "message", else it stays empty; it also
        // becomes the card's accessible name.
        if (json::has(item, "content"))
            title = json::text(item.at("content"));
        else if (json::has(item, "message"))
            title = json::text(item.at("message"));
        auto* heading = new ClampedLabel(title, 2, this);
        heading->setObjectName(QStringLiteral("reminderCardTitle"));
        QFont font = heading->font();
        font.setPixelSize(15);
        heading->setTextFont(font);
        heading->setColor(schemeColorsOf(this).text);
        // The texts pass mouse events through, so a click on them reaches the card's own release
        // handler.
        heading->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(heading);
        // A missing remind_time shows as empty text capped at 100 characters, and a missing
        // repeat_type is labelled as "once".
        const QString when = json::has(item, "remind_time") ? json::text(item.at("remind_time")) : QString();
        const QString repeat =
            json::has(item, "repeat_type") ? json::text(item.at("repeat_type")) : QStringLiteral("once");
        auto* subtitle = new QLabel(cappedForDisplay(when, 100) + QStringLiteral(" (") +
                                        reminder_text::repeatLabel(repeat) + QStringLiteral(")"),
                                    this);
        subtitle->setObjectName(QStringLiteral("reminderCardSubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        deleteButton = new QToolButton(this);
        deleteButton->setObjectName(QStringLiteral("reminderCardDelete"));
        deleteButton->setAccessibleName(QStringLiteral("删除提醒"));
        deleteButton->setToolTip(QStringLiteral("删除"));
        deleteButton->setAutoRaise(true);
        deleteButton->setIcon(icons::trash(ui_colors::kDanger));
        deleteButton->setIconSize(QSize(20, 20));
        row->addWidget(deleteButton);
        setAccessibleName(title);
    }

    QToolButton* deleteButton = nullptr;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release counts as a tap only for the left button and only while the pointer is still
        // inside the card, so pressing and then dragging off cancels it; with no onTap set,
        // nothing happens.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
};

}  // namespace

// ---- the list ----

AllRemindersDialog::AllRemindersDialog(QList<Json> items, QWidget* parent) : QDialog(parent), items_(std::move(items)) {
    setObjectName(QStringLiteral("allRemindersDialog"));
    setWindowTitle(QStringLiteral("全部提醒"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(QStringLiteral("全部提醒"), this));
    // With no items, a centred label takes the scroll area's place and body_ stays null.
    if (items_.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("暂无未完成的提醒"), this);
        none->setObjectName(QStringLiteral("allRemindersEmpty"));
        none->setAlignment(Qt::AlignCenter);
        setSchemeStyleSheet(none, QStringLiteral("color: @schemeTextMuted; font-size: 15px;"));
        none->setMinimumHeight(120);
        layout->addWidget(none, 1);
    } else {
        QScrollArea* scroll = nullptr;
        QVBoxLayout* cards = scrollColumn(QStringLiteral("allRemindersList"), this, &scroll);
        // The cards live in the widget that owns the column layout; body_ keeps it so that
        // waysOut() can hand over all cards at once.
        QWidget* body = cards->parentWidget();
        cards->setSpacing(8);
        body_ = body;
        for (int i = 0; i < items_.size(); ++i) {
            auto* card = new ReminderCard(items_[i], i, body);
            // Each lambda keeps its own copy of the reminder, so the signals carry that card's
            // item whatever happens to the list.
            const Json item = items_[i];
            card->onTap = [this, item] { Q_EMIT editRequested(item); };
            QToolButton* remove = card->deleteButton;
            connect(remove, &QToolButton::clicked, this, [this, item, remove] {
                // The button is recorded before the signal, so the controller can read it through
                // deletingButton() and mark it busy.
                deleting_ = remove;
                Q_EMIT deleteRequested(item);
            });
            cards->addWidget(card);
        }
        cards->addStretch(1);
        layout->addWidget(scroll, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    QPushButton* close = close_;
    close->setObjectName(QStringLiteral("allRemindersClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The height is 260 for the empty text and 560 for a list; runList may then resize the dialog
    // to the size the create dialog left.
    resize(420, items_.isEmpty() ? 260 : 560);
}

// body_ holds every card together with its delete button, so blocking it stops both edits and
// further deletions.
QList<QWidget*> AllRemindersDialog::waysOut() const { return {close_, body_}; }

// ---- editing ----

EditReminderDialog::EditReminderDialog(PageContext& context, Json item, QWidget* parent)
    : QDialog(parent), context_(context), item_(std::move(item)) {
    setObjectName(QStringLiteral("editReminderDialog"));
    setWindowTitle(QStringLiteral("编辑提醒"));
    setModal(true);
    // The stored remind_time is read together with the current local date and time; an item that
    // is not an object, or that lacks the key, passes a null Json.
    const QDateTime now = context_.clock.now().toLocalTime();
    const reminder_text::ReadTime when = reminder_text::readStoredRemindTime(
        item_.is_object() && item_.contains("remind_time") ? item_.at("remind_time") : Json(), now.date(), now.time());
    const QString content = json::has(item_, "content") ? json::text(item_.at("content")) : QString();
    const QString repeat =
        json::has(item_, "repeat_type") ? json::text(item_.at("repeat_type")) : QStringLiteral("once");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(QStringLiteral("编辑提醒"), this));
    form_ = new ReminderForm(context_.clock, QStringLiteral("editReminder"), content, when.date, when.time, repeat,
                             reminder_text::repeatChoices(), this);
    layout->addWidget(form_);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    QPushButton* cancel = cancel_;
    cancel->setObjectName(QStringLiteral("editReminderCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    save_ = new QPushButton(QStringLiteral("保存"), this);
    save_->setObjectName(QStringLiteral("editReminderSave"));
    save_->setAccessibleName(QStringLiteral("保存"));
    save_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // save() runs detached from the click; saving_ keeps a second click from starting another
    // request while one is in flight.
    connect(save_, &QPushButton::clicked, this, [this] { fireAndForget(save()); });
    resize(420, 440);
}

QCoro::Task<> EditReminderDialog::save() {
    // saving_ is set only after the content check, so an empty content can be reported again on
    // every click.
    if (saving_) co_return;
    const QString content = form_->content().trimmed();
    if (content.isEmpty()) {
        SnackBarHost::of(this, context_.snackBars).showMessage(QStringLiteral("请输入提醒内容"));
        co_return;
    }
    QPointer self(this);
    const QString timeText = reminder_text::remindTimeText(form_->date(), form_->time());
    saving_ = true;
    // Closed mid-request, the change would be saved without its re-sync and snack bar.
    auto guard = std::make_unique<SavingGuard>(this, save_, QList<QWidget*>{cancel_});
    try {
        // strictId is inside the try, so whatever it throws is reported like a failed update.
        const qint64 id = reminder_text::strictId(item_);
        const QString repeat = form_->repeatType();
        co_await context_.api.updateReminder(content, id, timeText, repeat);
        if (!self) co_return;
        // On success saving_ stays true, so nothing can save again while the dialog closes; the
        // controller re-syncs after Accepted.
        guard.reset();
        accept();
    } catch (const std::exception& e) {
        if (!self) co_return;
        guard.reset();
        // Only a failure clears saving_ and releases the guard, which lets the user correct the
        // form and retry.
        saving_ = false;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ [DEBUG] 更新提醒失败: ") + error);
        SnackBarHost::of(this, context_.snackBars).showMessage(QStringLiteral("更新提醒失败: ") + error);
    }
}

// ---- the controller ----

ReminderDialogs* ReminderDialogs::of(PageContext& context, QWidget* page) {
    // Only direct children are searched, so repeated calls for the same page return the same
    // controller.
    if (auto* existing = page->findChild<ReminderDialogs*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new ReminderDialogs(context, page);
}

ReminderDialogs::ReminderDialogs(PageContext& context, QWidget* page) : QObject(page), context_(context), page_(page) {}

void ReminderDialogs::showReminderDialog(std::optional<QString> prefilledContent) {
    // An absent text becomes an empty string; the call returns once the dialog is open.
    fireAndForget(runCreate(prefilledContent.value_or(QString())));
}

QCoro::Task<> ReminderDialogs::runCreate(QString prefilled) {
    QPointer self(this);
    // The dialog is parented to the page's window, while closeWithPage ties it to the page;
    // delete-on-close is off so that created() can still be read after finished.
    QPointer dialog(new CreateReminderDialog(context_, prefilled, page_->window()));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    closeWithPage(dialog, page_);
    dialog->open();
    const int result = co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished, this);
    if (!dialog) co_return;
    // The result is copied out before deleteLater, which is scheduled even when the controller or
    // the page is gone.
    const CreateReminderDialog::Created created = dialog->created();
    // The list takes the place and size the dialog had: to the user one window changes its
    // content instead of a second one opening.
    if (result == CreateReminderDialog::kShowAll) listSize_ = dialog->size();
    dialog->deleteLater();
    if (!self || !page_) co_return;
    if (result == CreateReminderDialog::kShowAll) {
        co_await showAllRemindersDialog();
    } else if (result == CreateReminderDialog::kCreated) {
        co_await finishCreate(created);
    }
}

QCoro::Task<> ReminderDialogs::finishCreate(CreateReminderDialog::Created created) {
    QPointer self(this);
    // Counted by what the backend accepted, so the text never claims a friend it refused.
    int reminded = 0;
    // Friends are asked one at a time; a refusal or an exception skips that friend only. Example:
    // three friends, one accepted, one answering success false and one throwing gives "已同时提醒 1
    // 位好友".
    for (const qint64 friendId : created.friendIds) {
        try {
            const Json answer = co_await context_.api.createFriendReminder(created.content, friendId, created.timeText,
                                                                           created.repeatType);
            if (!self) co_return;
            if (answer.is_object() && answer.value("success", Json()) == Json(true)) ++reminded;
        } catch (const std::exception& e) {
            if (!self) co_return;
            print(QStringLiteral("为好友 ") + QString::number(friendId) + QStringLiteral(" 创建提醒失败: ") +
                  errorDisplayText(e));
        }
    }
    // Only the value "system" hands the reminder to the device; a missing setting counts as "app",
    // and any other value re-syncs the local schedule.
    const QString mode = context_.settings.getString(QStringLiteral("reminder_mode")).value_or(QStringLiteral("app"));
    if (mode == QLatin1String("system")) {
        // A "once" repeat is passed as no repeat, and the time as ISO text with milliseconds.
        DetectedReminder reminder{
            created.content, created.time.toString(Qt::ISODateWithMs),
            created.repeatType == QLatin1String("once") ? std::nullopt : std::optional<QString>(created.repeatType),
            created.id};
        SnackBarHost* snacks = &context_.snackBars;
        ReminderHandOff handOff{context_.settings, context_.deviceReminders, context_.reminderScheduler,
                                [snacks](const QString& text) { snacks->showMessage(text); }};
        QList<DetectedReminder> list{reminder};
        co_await syncRemindersToSystem(std::move(handOff), std::move(list));
        if (!self) co_return;
    } else {
        co_await resync(QStringLiteral("创建提醒"));
        if (!self) co_return;
    }
    // With no friends chosen, or none accepted, the plain text shows.
    context_.snackBars.showMessage(created.friendIds.isEmpty() || reminded == 0
                                       ? QStringLiteral("提醒已创建")
                                       : QStringLiteral("✅ 提醒已创建！已同时提醒 ") + QString::number(reminded) +
                                             QStringLiteral(" 位好友"));
}

QCoro::Task<> ReminderDialogs::resync(QString after) {
    try {
        co_await context_.reminderScheduler.syncFromServer();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // The change itself is saved: telling the user it failed would have them make it again.
        print(QStringLiteral("⚠️ [") + after + QStringLiteral("] 本地提醒同步失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> ReminderDialogs::showAllRemindersDialog() {
    QPointer self(this);
    QList<Json> kept;
    try {
        const Json list = co_await context_.api.getReminders();
        if (!self) co_return;
        int total = 0;
        // A non-array answer leaves the list empty and the total at 0; only untriggered reminders
        // are kept.
        if (list.is_array()) {
            total = int(list.size());
            for (const Json& item : list)
                if (reminder_text::isUntriggered(item)) kept << item;
        }
        print(QStringLiteral("📋 [提醒列表] 已加载提醒: 总数=") + QString::number(total) + QStringLiteral(", 未完成=") +
              QString::number(kept.size()));
    } catch (const std::exception& e) {
        if (!self) co_return;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ [提醒列表] 获取提醒列表失败: ") + error);
        // The exception's type name is logged alongside its text.
        print(QStringLiteral("❌ [提醒列表] Stack trace: ") + QString::fromUtf8(typeid(e).name()));
        context_.snackBars.showMessage(QStringLiteral("获取提醒列表失败: ") + error);
        co_return;
    }
    if (!page_) co_return;
    // runList runs detached, so callers such as runEdit and deleteReminder finish without waiting
    // for the new list to close.
    fireAndForget(runList(std::move(kept)));
}

QCoro::Task<> ReminderDialogs::runList(QList<Json> items) {
    QPointer self(this);
    QPointer dialog(new AllRemindersDialog(std::move(items), page_->window()));
    // The list is closed before the edit dialog opens; after an accepted save, runEdit opens a
    // freshly loaded list.
    connect(dialog, &AllRemindersDialog::editRequested, this, [this, dialog](const Json& item) {
        if (dialog) dialog->reject();
        showEditReminderDialog(item);
    });
    connect(dialog, &AllRemindersDialog::deleteRequested, this,
            [this, dialog](const Json& item) { fireAndForget(deleteReminder(item, dialog)); });
    closeWithPage(dialog, page_);
    // exchange clears the remembered size, so only the list that follows the create dialog takes
    // its size and later lists use their default.
    if (const QSize size = std::exchange(listSize_, QSize()); size.isValid()) dialog->resize(size);
    dialog->open();
    co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished, this);
    if (dialog) dialog->deleteLater();
}

QCoro::Task<> ReminderDialogs::deleteReminder(Json item, QPointer<AllRemindersDialog> list) {
    QPointer self(this);
    // One deletion at a time: while one runs a click asks nothing (the question itself is modal).
    if (deleting_ || !list) co_return;
    // The button is taken before the question, while it is still the one this deletion came from.
    QPointer<QAbstractButton> busy = list->deletingButton();
    const bool yes = co_await askToConfirm(list, QStringLiteral("deleteReminderConfirm"), QStringLiteral("确认删除"),
                                           QStringLiteral("确定要删除这条提醒吗？"), QStringLiteral("删除"), true);
    // Checked again because the list may have closed, or another deletion begun, while the
    // question was open.
    if (!self || !yes || !list || deleting_) co_return;
    deleting_ = true;
    // The list stays shown but takes no other tap, nor closes, until the deletion is over: no
    // edit dialog opens under it and no second list over that.
    auto guard = std::make_unique<SavingGuard>(list, busy, list->waysOut(), QStringLiteral("删除中..."));
    try {
        const qint64 id = reminder_text::strictId(item);
        co_await context_.api.deleteReminder(id);
        if (!self) co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        guard.reset();
        // On a failure the list stays open with its controls given back, so the user can try
        // again.
        deleting_ = false;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ [提醒列表] 删除提醒失败: ") + error);
        SnackBarHost::of(list, context_.snackBars).showMessage(QStringLiteral("删除失败: ") + error);
        co_return;
    }
    // The re-sync runs while the guard still blocks the list, so no edit or second list can start
    // in between.
    co_await resync(QStringLiteral("删除提醒"));
    if (!self) co_return;
    guard.reset();
    deleting_ = false;
    context_.snackBars.showMessage(QStringLiteral("提醒已删除"));
    // The list went with its page meanwhile: nothing to show again.
    if (!list || !page_) co_return;
    // The old list is closed and a new one is loaded, so the deleted reminder is gone from it.
    list->reject();
    co_await showAllRemindersDialog();
}

void ReminderDialogs::showEditReminderDialog(Json item) { fireAndForget(runEdit(std::move(item))); }

QCoro::Task<> ReminderDialogs::runEdit(Json item) {
    QPointer self(this);
    if (!page_) co_return;
    QPointer dialog(new EditReminderDialog(context_, std::move(item), page_->window()));
    closeWithPage(dialog, page_);
    dialog->open();
    const int result = co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished, this);
    if (dialog) dialog->deleteLater();
    // Only an accepted dialog, meaning a successful save, leads to a re-sync; cancelling or
    // closing ends here.
    if (!self || result != QDialog::Accepted) co_return;
    co_await resync(QStringLiteral("更新提醒"));
    if (!self) co_return;
    context_.snackBars.showMessage(QStringLiteral("提醒已更新"));
    // The list is loaded again so the edited reminder shows with its new values.
    co_await showAllRemindersDialog();
}
