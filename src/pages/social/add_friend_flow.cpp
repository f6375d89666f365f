/*
 * The constructor builds three pages into one stacked widget in the order keyword, results,
 * remark, so each Step's integer value is also its page index, and enter() switches between them,
 * renaming, retitling and refitting the dialog each time. The flow itself sends no search and no
 * friend request: it emits searchAsked, remarkSent and remarkMissing, and its owner answers
 * through showResults, showKeyword, showRemark and setBusy. A result row's "添加" button calls
 * showRemark with that user's id, which waits in remarkFor_ until "发送" reads it. Buttons gathered
 * while the pages are built are the ones setBusy hands to its guard.
 */
#include "pages/social/add_friend_flow.h"

#include "models/display_text.h"
#include "pages/social/record_row_list.h"
#include "pages/social/social_records.h"
#include "pages/social/social_widgets.h"
#include "widgets/avatar_url.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/icons.h"
#include "widgets/painted_look.h"
#include "widgets/saving_guard.h"
#include "widgets/theme.h"
#include "widgets/text_limit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Height in pixels given to the results list for each user row.
constexpr int kResultRowHeight = 52;

// The caption doubles as the accessible name; the object name tells like buttons apart, which
// setBusy relies on to find every "friendshipAdd" button.
QPushButton* flowButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

// Plain text, so a title is never read as rich text.
QLabel* stepTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// A result that is a friend already or has a request open: a grey chip.
QLabel* statusChip(const QString& text, const QString& name, QWidget* parent) {
    // The chip is built as a PillLabel but returned as a QLabel, so the row adds it like any other
    // label.
    auto* chip = new PillLabel(ui_colors::kSurfaceGrey, parent);
    chip->setText(text);
    chip->setObjectName(name);
    chip->setAccessibleName(text);
    setTextLook(chip, ui_colors::kIconStrong, 13);
    chip->setContentsMargins(10, 4, 10, 4);
    return chip;
}

}  // namespace

// The pages must be added in the same order as the Step enum, since enter() selects a page by
// int(step).
AddFriendFlow::AddFriendFlow(QNetworkAccessManager& http, QString apiBaseUrl, QWidget* page)
    : QDialog(page), http_(http), apiBaseUrl_(std::move(apiBaseUrl)) {
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    steps_ = new QStackedWidget(this);
    steps_->addWidget(keywordStep());
    steps_->addWidget(resultsStep());
    steps_->addWidget(remarkStep());
    layout->addWidget(steps_);
    // Entering the first step here gives the dialog its object name, title, default button and
    // size before it is first shown.
    enter(Step::kKeyword);
}

QWidget* AddFriendFlow::keywordStep() {
    auto* step = new QWidget;
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stepTitle(QStringLiteral("添加好友"), step));
    keyword_ = new QLineEdit(step);
    keyword_->setObjectName(QStringLiteral("friendSearchField"));
    keyword_->setAccessibleName(QStringLiteral("输入用户名搜索"));
    keyword_->setPlaceholderText(QStringLiteral("输入用户名搜索"));
    // The leading icon is a circle with a short diagonal line, drawn in the field-icon colour
    // rather than loaded from a file.
    keyword_->addAction(icons::drawn(ui_colors::kFieldIcon,
                                     [](QPainter& p) {
                                         p.drawEllipse(QPointF(21, 21), 11, 11);
                                         p.drawLine(QPointF(29, 29), QPointF(39, 39));
                                     }),
                        QLineEdit::LeadingPosition);
    ChineseTextSelectionControls::install(keyword_);
    // Signal-to-signal forwarding: every edit, including one made by showKeyword's setText,
    // reaches the owner as keywordEdited.
    connect(keyword_, &QLineEdit::textChanged, this, &AddFriendFlow::keywordEdited);
    layout->addWidget(keyword_);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = flowButton(QStringLiteral("取消"), QStringLiteral("addFriendCancel"), step);
    // Each button that leaves the dialog or a step is collected, so setBusy can hold them all
    // while a request runs.
    waysOut_ << cancel;
    search_ = flowButton(QStringLiteral("搜索"), QStringLiteral("addFriendSearch"), step);
    buttons->addWidget(cancel);
    buttons->addWidget(search_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The text goes out exactly as typed, untrimmed and possibly empty; any check on it is left to
    // the receiver.
    connect(search_, &QPushButton::clicked, this, [this] { Q_EMIT searchAsked(keyword_->text()); });
    return step;
}

QWidget* AddFriendFlow::resultsStep() {
    auto* step = new QWidget;
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stepTitle(QStringLiteral("搜索结果"), step));
    // The list gets a factory rather than widgets, so each user record it holds becomes a row
    // through resultRow.
    results_ = new RecordRowList([this](const Json& user, QWidget* parent) { return resultRow(user, parent); },
                                 kResultRowHeight, step);
    results_->setObjectName(QStringLiteral("searchResultsList"));
    results_->setAccessibleName(QStringLiteral("搜索结果"));
    // Stretch factor 1 gives the list all the spare height of the step.
    layout->addWidget(results_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* close = flowButton(QStringLiteral("关闭"), QStringLiteral("searchResultsClose"), step);
    waysOut_ << close;
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Closing the results rejects the whole dialog; it does not return to the keyword step.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    return step;
}

QWidget* AddFriendFlow::remarkStep() {
    auto* step = new QWidget;
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stepTitle(QStringLiteral("添加好友"), step));
    auto* hint = new QLabel(QStringLiteral("请填写备注信息，让对方知道你是谁："), step);
    hint->setObjectName(QStringLiteral("remarkHint"));
    hint->setWordWrap(true);
    setTextLook(hint, social_look::secondaryText(palette()), 13);
    layout->addWidget(hint);
    remark_ = new QLineEdit(step);
    remark_->setObjectName(QStringLiteral("remarkField"));
    remark_->setAccessibleName(QStringLiteral("备注信息"));
    remark_->setPlaceholderText(QStringLiteral("例如：我是张三"));
    ChineseTextSelectionControls::install(remark_);
    layout->addWidget(remark_);
    remarkCounter_ = new QLabel(step);
    remarkCounter_->setObjectName(QStringLiteral("remarkCounter"));
    remarkCounter_->setAlignment(Qt::AlignRight);
    setTextLook(remarkCounter_, social_look::secondaryText(palette()), 11);
    layout->addWidget(remarkCounter_);
    // Ties the field to kMaxRemark (50) and to the counter label placed under it.
    limitTextLength(remark_, kMaxRemark, remarkCounter_);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = flowButton(QStringLiteral("取消"), QStringLiteral("remarkCancel"), step);
    waysOut_ << cancel;
    send_ = flowButton(QStringLiteral("发送"), QStringLiteral("remarkSend"), step);
    buttons->addWidget(cancel);
    buttons->addWidget(send_);
    layout->addLayout(buttons);
    // Without a value the remark step closes: the results are there again.
    connect(cancel, &QPushButton::clicked, this, [this] { enter(Step::kResults); });
    // The remark is trimmed first, so "  " counts as blank: remarkMissing is emitted and the
    // dialog stays on this step. Without a target user nothing happens. The dialog is back on the
    // results before remarkSent goes out, so anything the receiver does to the dialog starts from
    // the results step.
    connect(send_, &QPushButton::clicked, this, [this] {
        const QString remark = remark_->text().trimmed();
        if (remark.isEmpty()) {
            Q_EMIT remarkMissing();
            return;
        }
        if (!remarkFor_) return;
        const qint64 userId = *remarkFor_;
        enter(Step::kResults);
        Q_EMIT remarkSent(userId, remark);
    });
    return step;
}

// The row is named after the user's id, 0 when the record has none; for example, id 42 gives
// "searchResult_42". The name falls back to "未知用户" and the avatar's letter falls back to "U".
QWidget* AddFriendFlow::resultRow(const Json& user, QWidget* parent) {
    auto* row = new QWidget(parent);
    const std::optional<qint64> id = json::lenientId(user, "id");
    row->setObjectName(QStringLiteral("searchResult_") + QString::number(id.value_or(0)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 6, 4, 6);
    const QString name = json::lenientString(user, "username", QStringLiteral("未知用户"));
    row->setAccessibleName(name);
    line->addWidget(makeAvatar(row, http_, getFullAvatarUrl(json::lenientString(user, "avatar_url"), apiBaseUrl_),
                               getThemePrimaryColor(QStringLiteral("light")),
                               json::lenientString(user, "username", QStringLiteral("U"))));
    // The label shows the name capped at 100, as plain text; the accessible name keeps the full
    // name.
    auto* label = new QLabel(cappedForDisplay(name, 100), row);
    label->setObjectName(QStringLiteral("searchResultName"));
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, social_look::strongText(palette()), 15);
    line->addWidget(label, 1);
    // Friends, a sent request and a pending request each end the row with a grey chip; only kAdd
    // falls through to an add button.
    switch (social::friendshipButton(user)) {
        case social::FriendshipButton::kFriends:
            line->addWidget(statusChip(QStringLiteral("已是好友"), QStringLiteral("friendshipFriends"), row));
            return row;
        case social::FriendshipButton::kSent:
            line->addWidget(statusChip(QStringLiteral("已发送"), QStringLiteral("friendshipSent"), row));
            return row;
        case social::FriendshipButton::kPending:
            line->addWidget(statusChip(QStringLiteral("待处理"), QStringLiteral("friendshipPending"), row));
            return row;
        case social::FriendshipButton::kAdd:
            break;
    }
    QPushButton* add = flowButton(QStringLiteral("添加"), QStringLiteral("friendshipAdd"), row);
    add->setCursor(Qt::PointingHandCursor);
    // Without this the button could become the dialog's default once focused, and Enter would add
    // this user instead of acting on the step's own button.
    add->setAutoDefault(false);
    // The dialogs' rounded button in the accent: its palette, not a style sheet of its own.
    QPalette accent = add->palette();
    // The background is the accent as readableOn adjusts it against white, the text colour set on
    // the next line.
    accent.setColor(QPalette::Button, social_look::readableOn(ui_colors::kAccent, Qt::white));
    accent.setColor(QPalette::ButtonText, Qt::white);
    add->setPalette(accent);
    // The id is captured by value; for a record with no id the button does nothing.
    connect(add, &QPushButton::clicked, this, [this, id] {
        if (id) showRemark(*id);
    });
    line->addWidget(add);
    return row;
}

AddFriendFlow::~AddFriendFlow() = default;

// setText also emits textChanged, so the owner hears keywordEdited for this text.
void AddFriendFlow::showKeyword(const QString& keyword) {
    keyword_->setText(keyword);
    enter(Step::kKeyword);
}

void AddFriendFlow::showResults(const Json& users) {
    results_->setRecords(users);
    enter(Step::kResults);
}

void AddFriendFlow::showRemark(qint64 userId) {
    // A new remark each time: the last one went with its step.
    remarkFor_ = userId;
    remark_->clear();
    enter(Step::kRemark);
}

// false drops the guard, and with it the busy state. true while a guard already exists does
// nothing, so repeated calls never stack guards.
void AddFriendFlow::setBusy(bool busy) {
    if (!busy) {
        saving_.reset();
        return;
    }
    if (saving_) return;
    // Until the search or the friend request is answered nothing is asked twice and the dialog
    // cannot be left: its answer shows here.
    QList<QWidget*> closed = waysOut_;
    closed << search_ << send_;
    // Only the add buttons of rows present at this call are found, looked up by their shared
    // object name.
    for (QPushButton* add : results_->findChildren<QPushButton*>(QStringLiteral("friendshipAdd"))) closed << add;
    saving_ = std::make_unique<SavingGuard>(this, nullptr, closed);
}

// step_ is set first because fitToWindow reads it to pick a height. The keyword and remark steps
// make their action button the default and focus their field, so Enter searches or sends; the
// results step has no default button.
void AddFriendFlow::enter(Step step) {
    step_ = step;
    steps_->setCurrentIndex(int(step));
    switch (step) {
        case Step::kKeyword:
            setObjectName(QStringLiteral("addFriendDialog"));
            setWindowTitle(QStringLiteral("添加好友"));
            search_->setDefault(true);
            keyword_->setFocus();
            break;
        case Step::kResults:
            setObjectName(QStringLiteral("searchResultsDialog"));
            setWindowTitle(QStringLiteral("搜索结果"));
            break;
        case Step::kRemark:
            setObjectName(QStringLiteral("remarkDialog"));
            setWindowTitle(QStringLiteral("添加好友"));
            send_->setDefault(true);
            remark_->setFocus();
            break;
    }
    fitToWindow();
}

// Example: a 1000×700 window gives width min(400, max(260, 968)) = 400 and, on the results step,
// height min(460, max(240, 604)) = 460, kept because max(200, 668) is larger. A 300×400 window
// gives width 268 and a results height of 304. The other steps use their size hint, at least 200.
void AddFriendFlow::fitToWindow() {
    QWidget* page = parentWidget();
    QWidget* window = page ? page->window() : nullptr;
    // Without a parent page or its window, the dialog keeps whatever size it has.
    if (!window) return;
    const QRect area = window->geometry();
    // Inside the main window at any size, centred on it.
    const int width = std::min(400, std::max(260, area.width() - 32));
    const int height = step_ == Step::kResults ? std::min(460, std::max(240, area.height() - 96))
                                               : std::max(sizeHint().height(), 200);
    resize(width, std::min(height, std::max(200, area.height() - 32)));
    // Centring uses the size actually applied after resize, not the requested one, so a minimum
    // size cannot push the dialog off centre.
    move(area.center() - QPoint(this->width() / 2, this->height() / 2));
}
