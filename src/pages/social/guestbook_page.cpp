/*
 * Shows the signed-in user's guestbook wall and starts every action a note card asks for. The
 * constructor builds a stack of three views (loading ring, empty state, wall list), a floating
 * post button and a reload ring; init then fetches the user, the configuration and the notes, in
 * that order. loading_, notes_ and the cardInputs_/shownInputs_ counters decide in showNotes which
 * view is shown and whether built cards are rebuilt. Each card's signals start coroutines for
 * replies, reactions, deletion, reports and pictures, and each successful change ends by starting
 * loadMessages. Most coroutines hold a QPointer to the page and return after an await once it is
 * gone.
 */
#include "pages/social/guestbook_page.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "pages/social/guestbook_card.h"
#include "pages/social/guestbook_dialogs.h"
#include "pages/social/guestbook_wall_list.h"
#include "pages/social/post_sticky_note_page.h"
#include "pages/social/report_dialog.h"
#include "pages/social/social_records.h"
#include "pages/social/social_widgets.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/download_service.h"
#include "services/log_service.h"
#include "widgets/bottom_sheet.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/page_owned.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include "async/owned_wait.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

QString GuestbookPage::formatTime(const std::optional<QString>& text, const QDateTime& now) {
    return social::relativeTimeText(text, now);
}

GuestbookPage::GuestbookPage(PageContext& context, std::function<void()> onViewed, QWidget* parent)
    : QWidget(parent), context_(context), onViewed_(std::move(onViewed)) {
    setObjectName(QStringLiteral("guestbookPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    // The order of addWidget fixes the stack indices that showNotes relies on: 0 is this ring, 1
    // the empty state, 2 the list.
    auto* spinnerPage = new QWidget(stack_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new ProgressRing(ui_colors::kAccent, spinnerPage);
    spinner_->setObjectName(QStringLiteral("guestbookLoading"));
    spinner_->setFixedSize(36, 36);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage);

    QWidget* empty = emptyState(stack_, icons::task(ui_colors::kHint), 72,
                                QStringLiteral("还没有便签，快来发布第一张吧！"), QStringLiteral("guestbookEmpty"));
    stack_->addWidget(empty);

    // The list calls buildCard itself, only for rows it builds, so each card gets the
    // configuration and user as they stand at that moment.
    list_ = new GuestbookWallList([this](const Json& note, QWidget* parent) { return buildCard(note, parent); },
                                  stack_);
    list_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(list_);

    // A child of the page rather than of the stack, so it floats over the list; resizeEvent places
    // it.
    reloading_ = new ProgressRing(ui_colors::kAccent, this);
    reloading_->setObjectName(QStringLiteral("guestbookReloading"));
    reloading_->setAccessibleName(QStringLiteral("正在刷新"));
    reloading_->setFixedSize(28, 28);
    reloading_->hide();

    postButton_ = new QPushButton(icons::plus(Qt::white), QStringLiteral("发布便签"), this);
    postButton_->setObjectName(QStringLiteral("postNoteButton"));
    postButton_->setAccessibleName(QStringLiteral("发布便签"));
    postButton_->setCursor(Qt::PointingHandCursor);
    postButton_->setIconSize(QSize(20, 20));
    postButton_->setFixedHeight(48);
    postButton_->setStyleSheet(themedStyleSheet(QStringLiteral(
        "QPushButton { background: @accentFill; color: white; border: none; border-radius: 24px; padding: 0 20px;"
        " font-size: 15px; font-weight: 600; } QPushButton:hover { background: @accentEnd; }")));
    connect(postButton_, &QPushButton::clicked, this, [this] { fireAndForget(openPostPage()); });
    SnackBarHost::keepClearOf(postButton_);

    // loading_ starts true and the list is empty, so this first call shows the loading ring.
    showNotes();
    fireAndForget(init());
}

void GuestbookPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), diagonalGradient(rect(), ui_colors::kBackgroundSky, ui_colors::kBackgroundLavender));
}

void GuestbookPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    postButton_->adjustSize();
    // The button sits 20 px from the bottom-right corner and the ring is centred 12 px below the
    // top; raise keeps both above the stack.
    postButton_->move(width() - postButton_->width() - 20, height() - postButton_->height() - 20);
    postButton_->raise();
    reloading_->move((width() - reloading_->width()) / 2, 12);
    reloading_->raise();
}

void GuestbookPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        refresh();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GuestbookPage::refresh() { fireAndForget(loadMessages()); }

StickyNoteCard* GuestbookPage::card(qint64 noteId) const { return list_->card(noteId); }

// loadMessages returns at once without a user id, so the id comes first; the configuration follows
// so the first cards are built with it.
QCoro::Task<> GuestbookPage::init() {
    QPointer self(this);
    co_await getCurrentUserId();
    if (!self) co_return;
    co_await loadConfig();
    if (!self) co_return;
    co_await loadMessages();
}

QCoro::Task<> GuestbookPage::getCurrentUserId() {
    QPointer self(this);
    try {
        const User user = co_await context_.api.getUserProfile();
        if (!self) co_return;
        userId_ = user.id;
        theme_ = user.theme;
        // Cards show the user id through their context, so the counter is bumped to have cards
        // rebuilt on the next redraw. While loading_ is still true, showNotes returns before
        // redrawing.
        ++cardInputs_;
        showNotes(true);
    } catch (const std::exception& e) {
        print(QStringLiteral("获取用户ID失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> GuestbookPage::loadConfig() {
    QPointer self(this);
    try {
        Json config = co_await context_.api.getGuestbookConfig();
        if (!self) co_return;
        // Anything but an object becomes an empty object, so cards and the reaction picker always
        // receive an object.
        config_ = config.is_object() ? std::move(config) : Json::object();
        ++cardInputs_;
        showNotes(true);
    } catch (const std::exception& e) {
        print(QStringLiteral("加载配置失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> GuestbookPage::loadMessages() {
    if (!userId_) {
        print(QStringLiteral("用户ID未获取，跳过加载便签"));
        co_return;
    }
    QPointer self(this);
    // Example: load 1 starts (counter 1), load 2 starts (counter 2); load 1 returns, sees 1 != 2
    // and leaves loading_ alone; load 2 then sets the notes and clears loading_.
    const quint64 number = ++loadsStarted_;
    const qint64 owner = *userId_;
    loading_ = true;
    // Without a redraw this only picks the view: the loading ring if no card is shown yet,
    // otherwise the list with the reload ring over it.
    showNotes();
    try {
        Json notes = co_await context_.api.getGuestbookV2(owner);
        if (!self) co_return;
        // A load started after this one sets the list; this one only leaves.
        if (number != loadsStarted_) co_return;
        notes_ = notes.is_array() ? std::move(notes) : Json::array();
        loading_ = false;
        showNotes(true);
        // Runs after each successful load, but returns at once once the wall is marked or a mark
        // is under way.
        co_await markGuestbookViewed();
    } catch (const std::exception& e) {
        // A failure of a stale load, or after the page is gone, stays silent.
        if (!self || number != loadsStarted_) co_return;
        loading_ = false;
        showNotes();
        context_.snackBars.showMessage(QStringLiteral("加载失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> GuestbookPage::markGuestbookViewed() {
    // marking_ is set before the request and never cleared, so the request goes out at most once
    // per page.
    if (viewed_ || marking_) co_return;
    QPointer self(this);
    marking_ = true;
    try {
        co_await context_.api.markGuestbookAsViewed();
        if (!self) co_return;
        viewed_ = true;
        // The throw lands in the catch below and is printed; viewed_ is already true by then.
        if (!onViewed_) throw std::runtime_error("no callback for the viewed wall");
        onViewed_();
    } catch (const std::exception& e) {
        print(QStringLiteral("标记留言墙已查看失败: ") + errorDisplayText(e));
    }
}

void GuestbookPage::showNotes(bool redraw) {
    // A reload keeps the notes shown and turns a ring above them; only a wall with nothing to
    // show yet shows the indicator in their place.
    const bool shown = list_->noteCount() > 0;
    // Decided by the cards the list holds, not by notes_. Example: first load of an empty wall
    // gives 0 (loading, no cards), then 1 once notes_ is [] and loading_ is false; a reload over
    // shown cards gives 2 with the ring.
    stack_->setCurrentIndex(loading_ && !shown ? 0 : !loading_ && notes_.empty() ? 1 : 2);
    reloading_->setVisible(loading_ && shown);
    if (reloading_->isVisible()) reloading_->raise();
    // Cards are set only by a finished load with a redraw asked for; other calls just switch the
    // view.
    if (!redraw || loading_) return;
    // Cards of unchanged notes stay; the others are built again where they stand.
    list_->setNotes(notes_, shownInputs_ != cardInputs_);
    shownInputs_ = cardInputs_;
    // Relative times of the built cards are redone against the clock's current time.
    list_->refreshTimes(context_.clock.now());
    Q_EMIT notesShown();
}

StickyNoteCard* GuestbookPage::buildCard(const Json& note, QWidget* parent) {
    // Counted on every build, so a test can see how many cards lazy building and reloads produced.
    ++cardsBuilt_;
    const NoteCardContext context{context_.api.http(), context_.api.apiBaseUrl(), config_, userId_,
                                  context_.clock.now()};
    auto* card = new StickyNoteCard(note, context, parent);
    // Each card signal starts its coroutine without waiting for it; the card only passes ids and
    // data.
    connect(card, &StickyNoteCard::deleteRequested, this, [this](qint64 id) { fireAndForget(deleteMessage(id)); });
    connect(card, &StickyNoteCard::reportRequested, this,
            [this](qint64 id, const QString& title) { fireAndForget(showReportDialog(id, title)); });
    connect(card, &StickyNoteCard::reactionTapped, this,
            [this](qint64 id, const QString& type) { fireAndForget(addReaction(id, type)); });
    connect(card, &StickyNoteCard::reactionPickerRequested, this,
            [this](qint64 id) { fireAndForget(showReactionPicker(id)); });
    connect(card, &StickyNoteCard::replyRequested, this,
            [this](qint64 id, qint64 author) { fireAndForget(showReplyDialog(id, author)); });
    connect(card, &StickyNoteCard::picturesOpened, this,
            [this](const QStringList& urls, int index) { fireAndForget(showImageViewer(urls, index)); });
    return card;
}

QCoro::Task<> GuestbookPage::openPostPage() {
    if (!userId_) co_return;
    QPointer self(this);
    auto* page = new PostStickyNotePage(context_, *userId_);
    const QVariant result = co_await context_.navigator.push(page);
    if (!self) co_return;
    // Only a bool true result reloads the wall and reports success; any other result, such as a
    // page left without one, does nothing.
    if (result.typeId() == QMetaType::Bool && result.toBool()) {
        fireAndForget(loadMessages());
        context_.snackBars.showMessage(QStringLiteral("便签发布成功"));
    }
}

// ---- replies ----

QCoro::Task<> GuestbookPage::showReplyDialog(qint64 noteId, qint64 authorId) {
    // The page's own: it closes and goes with the page.
    QPointer dialog(new ReplyDialog(theme_ == QStringLiteral("dark"), this));
    closeWithPage(dialog, this);
    // The QPointer is captured so submitReply sees null once the dialog is deleted.
    connect(dialog.data(), &ReplyDialog::sendRequested, this, [this, noteId, authorId, dialog](const QString& text) {
        fireAndForget(submitReply(noteId, authorId, text, dialog));
    });
    dialog->open();
    // Waits until the dialog finishes, then deletes it unless it is already gone.
    co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    if (dialog) dialog->deleteLater();
}

QCoro::Task<> GuestbookPage::submitReply(qint64 noteId, qint64 authorId, QString text, QPointer<ReplyDialog> dialog) {
    QPointer self(this);
    // The dialog stays open, with the text, until the reply is posted.
    if (dialog) dialog->setSending(true);
    try {
        ApiService::GuestbookPostOptions options;
        options.parentId = noteId;
        co_await context_.api.postGuestbookV2(text, authorId, options);
        // Sending is cleared before accept, because a sending dialog cannot be left.
        if (dialog) {
            dialog->setSending(false);
            dialog->accept();
        }
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("回复成功"));
        fireAndForget(loadMessages());
    } catch (const std::exception& e) {
        // Clearing sending lets the user send the kept text again.
        if (dialog) dialog->setSending(false);
        // The dialog keeps the text to try again: the message shows in it.
        if (self)
            SnackBarHost::of(dialog, context_.snackBars).showMessage(QStringLiteral("回复失败: ") + errorDisplayText(e));
    }
}

// ---- reactions ----

QCoro::Task<> GuestbookPage::showReactionPicker(qint64 noteId) {
    QPointer self(this);
    QPointer<BottomSheet> sheet;
    // The callback reads sheet, which is set only on the next line; finish(type) answers the
    // result awaited below.
    QWidget* content = buildReactionPicker(config_, [&sheet](const QString& type) {
        if (sheet) sheet->finish(type);
    });
    sheet = new BottomSheet(window(), content);
    // The sheet lies on the window; it goes unanswered when the page goes.
    closeWithPage(sheet, this);
    sheet->open();
    const QVariant chosen = co_await sheet->result();
    // A sheet closed without a tap gives no string, and no reaction is sent.
    if (!self || chosen.typeId() != QMetaType::QString) co_return;
    co_await addReaction(noteId, chosen.toString());
}

QCoro::Task<> GuestbookPage::addReaction(qint64 noteId, QString type) {
    QPointer self(this);
    try {
        co_await context_.api.addGuestbookReaction(noteId, type);
        if (!self) co_return;
        // The wall is reloaded so the card shows the new reaction count.
        fireAndForget(loadMessages());
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("添加表情失败: ") + errorDisplayText(e));
    }
}

// ---- deletion and reports ----

QCoro::Task<> GuestbookPage::deleteMessage(qint64 id) {
    QPointer self(this);
    const bool yes =
        co_await confirmDeletion(this, QStringLiteral("确定要删除这张便签吗？"), QStringLiteral("deleteNote"));
    // A declined confirmation, or a page gone while asking, sends nothing.
    if (!self || !yes) co_return;
    try {
        co_await context_.api.deleteGuestbook(id);
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("已删除"));
        fireAndForget(loadMessages());
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("删除失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> GuestbookPage::showReportDialog(qint64 id, QString title) {
    // The report names its target by the kind "guestbook_message" and the note id; the dialog gets
    // the API and snack bars and reports by itself.
    auto* dialog =
        new ReportDialog(context_.api, context_.snackBars, title, QStringLiteral("guestbook_message"), id, this);
    closeWithPage(dialog, this);
    co_await dialog->run();
}

// ---- pictures ----

QCoro::Task<> GuestbookPage::showImageViewer(QStringList urls, int index) {
    // No pictures means no viewer at all.
    if (urls.isEmpty()) co_return;
    QPointer viewer(new NotePictureViewer(context_, urls, index, this));
    closeWithPage(viewer, this);
    connect(viewer.data(), &NotePictureViewer::downloadRequested, this, [this, viewer](const QString& url) {
        fireAndForget(downloadImage(url, viewer.data()));
    });
    viewer->open();
    // Focus goes to the viewer so its keyPressEvent gets the keys.
    viewer->setFocus();
    co_await untilSignal(static_cast<QDialog*>(viewer.data()), &QDialog::finished);
    if (viewer) viewer->deleteLater();
}

QCoro::Task<> GuestbookPage::downloadImage(QString url, QPointer<QWidget> viewer) {
    QPointer self(this);
    // Shown in the viewer the download was asked from, or in the main window once it has closed.
    SnackBarHost::of(viewer, context_.snackBars).showMessage(QStringLiteral("正在下载图片..."));
    try {
        const QString saved = co_await context_.downloads.savePicture(QUrl(url));
        // Only the saved file's name is shown, not its full path.
        if (self)
            SnackBarHost::of(viewer, context_.snackBars)
                .showMessage(QStringLiteral("图片已保存: ") + QFileInfo(saved).fileName());
    } catch (const std::exception& e) {
        if (self)
            SnackBarHost::of(viewer, context_.snackBars).showMessage(QStringLiteral("下载失败: ") + errorDisplayText(e));
    }
}
