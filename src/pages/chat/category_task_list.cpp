/*
 * Shows a category list inside a chat bubble and lets the user add, complete and edit its items.
 * The category_list functions read an answer's text into a title and numbered items, and pick what
 * a loaded item shows. CategoryTaskList draws from the session's CategoryLists cache when it holds
 * the category, and otherwise from the answer's own text; it follows each loadFinished of its key,
 * so a refresh after any change redraws it, reusing rows whose id and text are unchanged. Add,
 * complete and edit run as coroutines carrying a ListChange, so they can finish after the bubble
 * is gone.
 */
#include "pages/chat/category_task_list.h"

#include "async/async.h"
#include "async/attempt.h"
#include "async/owned_wait.h"
#include "pages/chat/add_record_dialog.h"
#include "pages/chat/clamped_text.h"
#include "pages/chat/message_bubble.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/category_lists.h"
#include "services/log_service.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/painted_look.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QMultiHash>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace category_list {

// Example: category "工作任务" with 3 items gives "未完成工作任务（共3个）：".
QString pendingTitleLine(const QString& category, qsizetype count) {
    return QStringLiteral("未完成") + category + QStringLiteral("（共") + QString::number(count) +
           QStringLiteral("个）：");
}

namespace {
// textTitle and linesFromText both decide here whether the first line is a title, so they agree on
// whether it is skipped.
bool namesOpenItems(const QString& line) {
    return line.contains(QStringLiteral("未完成")) || line.contains(QStringLiteral("工作任务"));
}
}  // namespace

// Only the first line is checked; a text without a newline is its own first line.
std::optional<QString> textTitle(const QString& text) {
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    if (namesOpenItems(first)) return first;
    return std::nullopt;
}

// Each line starting "N. " opens an item, and the lines after it up to the next numbered one are
// joined to it, blank ones dropped; so plain lines come out only before the first item. Example:
// "1. a\nb\n\n2. c" yields items "a\nb" and "c".
QList<TextLine> linesFromText(const QString& text) {
    // Digits of any script, as the backend may write them.
    static const QRegularExpression item(QStringLiteral("^(\\d+)\\. (.+)$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    // Checks only the start of a line: "3. " with nothing after still ends the item, then fails
    // item (which needs text) and is kept as a plain line.
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\. "),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<TextLine> out;
    // Skips the same title line that textTitle returns.
    qsizetype i = !lines.isEmpty() && namesOpenItems(lines.first()) ? 1 : 0;
    while (i < lines.size()) {
        const QString& line = lines[i];
        ++i;
        if (line.trimmed().isEmpty()) continue;
        const QRegularExpressionMatch match = item.match(line);
        if (!match.hasMatch()) {
            out.append({false, line});
            continue;
        }
        QString itemText = match.captured(2);
        for (; i < lines.size(); ++i) {
            if (numbered.match(lines[i]).hasMatch()) break;
            if (lines[i].trimmed().isEmpty()) continue;
            itemText += QLatin1Char('\n') + lines[i];
        }
        out.append({true, itemText});
    }
    return out;
}

// Daily records prefer content over title, every other item title over content; a blank one falls
// back to the other, and both blank give "未命名". A missing key or a non-object item counts as
// blank.
QString taskDisplayContent(const Json& item) {
    auto field = [&](const char* key) {
        return item.is_object() && item.contains(key) ? json::text(item.at(key)).trimmed() : QString();
    };
    const QString title = field("title");
    const QString content = field("content");
    const bool daily = json::lenientString(item, "source") == QStringLiteral("daily_records");
    const QString preferred = daily ? content : title;
    const QString other = daily ? title : content;
    if (!preferred.isEmpty()) return preferred;
    if (!other.isEmpty()) return other;
    return QStringLiteral("未命名");
}

// "紧急" is tried before "重要" and only the first match is taken; spaces after it are cut. Example:
// "紧急  交报告" gives kUrgent and "交报告"; "重要" alone gives kImportant and an empty text.
TaskDisplay formatTaskDisplay(const QString& raw) {
    for (const auto& [prefix, mark] : {std::pair{QStringLiteral("紧急"), TaskMark::kUrgent},
                                       std::pair{QStringLiteral("重要"), TaskMark::kImportant}}) {
        if (!raw.startsWith(prefix)) continue;
        qsizetype start = prefix.size();
        while (start < raw.size() && raw.at(start).isSpace()) ++start;
        return {mark, raw.mid(start)};
    }
    return {TaskMark::kNone, raw};
}

}  // namespace category_list

using namespace category_list;

namespace {

constexpr int kTextSize = 15;
const QColor kAddGreen(0x2E, 0x7D, 0x32);
const QColor kUrgentRed(0xD3, 0x2F, 0x2F);
const QColor kImportantOrange(0xEF, 0x6C, 0x00);

QIcon pencil(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        QPainterPath body;
        body.moveTo(12, 36);
        body.lineTo(14, 28);
        body.lineTo(31, 11);
        body.lineTo(37, 17);
        body.lineTo(20, 34);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(QPointF(27, 15), QPointF(33, 21));
    });
}

// An alarm clock: a 26 px face centred at (24, 26), two hands from that centre, and two short
// strokes at the upper corners for the bells.
QIcon alarm(const QColor& color) {
    return icons::drawn(color, [](QPainter& p) {
        p.drawEllipse(QRectF(11, 13, 26, 26));
        p.drawLine(QPointF(24, 19), QPointF(24, 26));
        p.drawLine(QPointF(24, 26), QPointF(29, 29));
        p.drawLine(QPointF(9, 14), QPointF(15, 8));
        p.drawLine(QPointF(39, 14), QPointF(33, 8));
    });
}

// A text of a row: a tap and a long press (500 ms, or a right click) of its own, so that
// neither reaches the bubble underneath.
class TapArea : public QWidget {
public:
    // Holds the clock by reference, so the clock has to outlive the area.
    TapArea(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {}
    std::function<void()> onTap;
    std::function<void()> onLongPress;

protected:
    // Only the left button starts a press; the timer is made on the first press, reused after it,
    // and restarted on each press.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        event->accept();
        pressed_ = true;
        longPressed_ = false;
        if (!timer_) {
            timer_ = clock_.createTimer(this);
            connect(timer_.get(), &ClockTimer::timeout, this, [this] {
                // A release before the timeout clears pressed_, so a timeout that still arrives
                // does nothing.
                if (!pressed_) return;
                longPressed_ = true;
                if (onLongPress) onLongPress();
            });
        }
        timer_->start(MessageBubble::kLongPress, true);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
        event->accept();
        pressed_ = false;
        if (timer_) timer_->stop();
        // A tap counts only when no long press fired and the release lands inside the area, so
        // dragging off cancels it.
        if (!longPressed_ && onTap && rect().contains(event->position().toPoint())) onTap();
    }
    // A right click acts as a long press at once and ends any press under way, so its release
    // gives no tap.
    void contextMenuEvent(QContextMenuEvent* event) override {
        event->accept();
        pressed_ = false;
        if (timer_) timer_->stop();
        if (onLongPress) onLongPress();
    }

private:
    Clock& clock_;
    std::unique_ptr<ClockTimer> timer_;
    bool pressed_ = false;
    // Set by the timeout so that the release after a long press is not also taken for a tap.
    bool longPressed_ = false;
};

// What an add, a completion or an edit needs after the bubble that started it may be gone.
struct ListChange {
    // context and speech are references and must outlive the coroutine; only lists and window are
    // watched for deletion.
    PageContext& context;
    // The lists of the session the change began in; null once that session has ended.
    QPointer<CategoryLists> lists;
    SpeechService& speech;
    // Parent of the change's dialogs; null once the list widget is gone, which completeItem checks
    // before opening its box.
    QPointer<QWidget> window;
    std::function<void(const QString&)> onListChanged;
    // Copied from the list when the change starts, as is category, so a later setUser does not
    // alter a change under way.
    std::optional<qint64> userId;
    QString category;
};

// Loads the list again after a change that the backend has taken. A failed load is only
// logged: the change itself succeeded, and the list keeps what it showed.
QCoro::Task<> refreshAfterChange(const ListChange& change) {
    // Signed out meanwhile: the lists went with the session, and the next one loads its own.
    if (!change.lists) co_return;
    QCoro::Task<Json> refresh = change.lists->refresh(change.userId, change.category);
    const Attempt<Json> refreshed = co_await attempt(std::move(refresh));
    if (!refreshed.ok())
        print(QStringLiteral("⚠️ [MessageBubble] 列表刷新失败: ") + errorMessage(refreshed.failure));
}

// Cancelled or blank input ends here with no request; the text sent is trimmed, and the work
// category goes to its own call while every other category is added as a record.
QCoro::Task<> addItem(ListChange change) {
    std::optional<QString> entered =
        co_await askForRecordText(change.window, change.category, change.speech, change.context.clock);
    if (!entered || entered->trimmed().isEmpty()) co_return;
    const QString text = entered->trimmed();
    QCoro::Task<> adding = change.category == CategoryLists::kWorkCategory
                               ? change.context.api.addWorkTask(text)
                               : change.context.api.addRecord(change.category, text);
    const Attempt<void> added = co_await attempt(std::move(adding));
    if (!added.ok()) {
        change.context.snackBars.showMessage(QStringLiteral("❌ 添加失败: ") + errorDisplayText(added.failure));
        co_return;
    }
    // The reload is awaited before the notice and onListChanged, so listeners see the new cache; a
    // failed reload still reports the add as done.
    co_await refreshAfterChange(change);
    change.context.snackBars.showMessage(QStringLiteral("✅ 添加成功"));
    if (change.onListChanged) change.onListChanged(change.category);
}

QCoro::Task<> completeItem(ListChange change, qint64 id, QString text) {
    if (!change.window) co_return;
    QPointer box(new QMessageBox(QMessageBox::NoIcon, QStringLiteral("确认完成"),
                                 QStringLiteral("确认完成这项工作吗？\n\n") + text, QMessageBox::NoButton,
                                 change.window));
    box->setObjectName(QStringLiteral("completeTaskDialog"));
    // Plain text, so markup in the item's text shows as typed.
    box->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("completeTaskCancel"));
    cancel->setAccessibleName(cancel->text());
    QPushButton* confirm = box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("completeTaskConfirm"));
    confirm->setAccessibleName(confirm->text());
    // Escape counts as 取消, so only a click on 确定 confirms.
    box->setEscapeButton(cancel);
    closeWithPage(box, change.window);
    box->open();
    co_await untilSignal(static_cast<QDialog*>(box.data()), &QDialog::finished);
    const bool yes = box->clickedButton() == confirm;
    // The button is read before the box is scheduled for deletion.
    box->deleteLater();
    if (!yes) co_return;
    // Work tasks are completed through their own call; records are updated to "completed".
    QCoro::Task<> completing = change.category == CategoryLists::kWorkCategory
                                   ? change.context.api.updateWorkTask(id)
                                   : change.context.api.updateRecord(id, QStringLiteral("completed"));
    const Attempt<void> completed = co_await attempt(std::move(completing));
    if (!completed.ok()) {
        change.context.snackBars.showMessage(QStringLiteral("❌ 操作失败: ") + errorDisplayText(completed.failure));
        co_return;
    }
    co_await refreshAfterChange(change);
    change.context.snackBars.showMessage(QStringLiteral("✅ 已完成，正在刷新列表..."));
    if (change.onListChanged) change.onListChanged(change.category);
}

QCoro::Task<> editList(ListChange change, std::optional<QString> theme) {
    // A sheet closed without a save may still have completed, restored or deleted items.
    bool changed = false;
    // The sheet calls this for each change it makes; the flag lives in the coroutine frame, which
    // lasts across the await.
    std::function<void()> onChanged = [&changed] { changed = true; };
    QWidget* owner = change.window;
    const bool saved = co_await MessageBubble::showTaskEditSheet(change.context, change.category, std::move(theme),
                                                                 std::move(onChanged), owner);
    // Neither saved nor changed: no reload and no notice.
    if (!saved && !changed) co_return;
    // A failed load goes to the handler of uncaught errors, not to the user.
    if (change.lists) co_await change.lists->refresh(change.userId, change.category);
    if (change.onListChanged) change.onListChanged(change.category);
}

}  // namespace

// lists_ is taken from the session caches here; it goes null when that session ends, which render
// checks first.
CategoryTaskList::CategoryTaskList(const BubbleEnvironment& environment, const ChatMessage& message, const User& user,
                                   Kind kind, QString category, QWidget* parent)
    : QWidget(parent), env_(environment), message_(message), user_(user), kind_(kind), category_(std::move(category)),
      key_(CategoryLists::cacheKey(user.id, category_)), lists_(environment.context.sessionCaches.categoryLists()) {
    setObjectName(QStringLiteral("categoryTaskList"));
    setAccessibleName(category_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (kind_ == Kind::kStyledList) print(QStringLiteral("🎨 [DEBUG] 开始构建样式列表: 类别=") + category_);
    // Draws at once, from the cache or from the answer's text.
    render();
}

// The loadFinished handler captures this, so its connection is dropped with the widget.
CategoryTaskList::~CategoryTaskList() { disconnect(following_); }

// Tries the cache, asks for a load and tries again, since ensureLoaded may fill the cache before
// it returns; otherwise the text shows until loadFinished brings the list.
void CategoryTaskList::render() {
    // Without a session there is nothing to load: the answer's own text stands in.
    if (!lists_) return renderFromText();
    CategoryLists& lists = *lists_;
    // Follows loads before asking for one, so a load that finishes inside ensureLoaded still
    // reaches showCurrent.
    followLoads();
    if (const std::optional<Json> items = lists.cachedList(key_)) return renderLoaded(*items);
    lists.ensureLoaded(user_.id, category_);
    if (const std::optional<Json> items = lists.cachedList(key_)) return renderLoaded(*items);
    // While it loads, and when it failed, the answer's own text stands in.
    renderFromText();
}

void CategoryTaskList::followLoads() {
    // Every load of the category that answers shows here: the first one, a refresh after a
    // change made in any bubble or in the sheet, and after a failed load the next one that
    // succeeds (a later bubble of the category asks again).
    disconnect(following_);
    // The old connection is dropped first, so repeated renders leave a single handler.
    following_ = connect(lists_.data(), &CategoryLists::loadFinished, this, [this](const QString& key) {
        if (key == key_) showCurrent();
    });
}

void CategoryTaskList::showCurrent() {
    if (!lists_) return;
    // A bubble the conversation keeps out of sight takes the change when it comes near it:
    // only the lists in sight are laid out again for it.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* bubble = qobject_cast<MessageBubble*>(up); bubble && bubble->isParked()) {
            pending_ = true;
            return;
        }
    pending_ = false;
    // A key with nothing cached leaves what is shown.
    if (const std::optional<Json> items = lists_->cachedList(key_)) renderLoaded(*items);
}

// Redraws only when showCurrent held a load back while the bubble was parked.
void CategoryTaskList::showPending() {
    if (pending_) showCurrent();
}

// Only the alarm icons depend on the theme here; they are swapped, found by object name among all
// children, when the primary colour differs.
void CategoryTaskList::setUser(const User& user) {
    const bool recolour = getThemePrimaryColor(user.theme) != getThemePrimaryColor(user_.theme);
    user_ = user;
    if (!recolour) return;
    const QPixmap icon = alarmPixmap();
    for (auto* button : findChildren<QToolButton*>(QStringLiteral("taskReminderButton"))) button->setIcon(icon);
}

// The old body goes with all its rows, so rows_ is cleared with it; callers reset title_ and
// rowColumn_ through forgetShell before building the new shell.
void CategoryTaskList::setBody(QWidget* body) {
    // The shell's title and row column, when it has them, were set as it was built.
    delete body_;
    rows_.clear();
    body_ = body;
    layout()->addWidget(body_);
}

void CategoryTaskList::forgetShell() {
    title_ = nullptr;
    rowColumn_ = nullptr;
}

// White on the user's own bubbles, body text otherwise.
QColor CategoryTaskList::textColor() const { return message_.isUser ? QColor(Qt::white) : ui_colors::kBodyText; }

void CategoryTaskList::renderLoaded(const Json& items) {
    source_ = Source::kLoaded;
    QList<ShownRow> next;
    if (items.is_array()) {
        next.reserve(qsizetype(items.size()));
        // Each item keeps its id, which may be absent, and its display text; row stays null until
        // it is matched or built.
        for (const Json& item : items) next.append({json::lenientId(item, "id"), taskDisplayContent(item), nullptr});
    }
    // A non-array or empty list shows the empty state, built once: a repeated empty load leaves it
    // as it is.
    if (next.isEmpty()) {
        if (shown_ == Shown::kLoadedEmpty) return;
        if (kind_ == Kind::kStyledList) print(QStringLiteral("✅ [DEBUG] 使用真实列表数据渲染: 0 项"));
        forgetShell();
        setBody(emptyState(kind_ == Kind::kStyledList, pendingTitleLine(category_, 0)));
        shown_ = Shown::kLoadedEmpty;
        return;
    }
    // After text, the empty state or nothing, the whole body is rebuilt; only a body of loaded
    // rows is patched.
    if (shown_ != Shown::kLoadedRows) return rebuildLoaded(next);

    // The rows shown are kept where their item is the same (id and text); the rest go, and
    // rows are built for the items that are new or changed.
    QMultiHash<qint64, qsizetype> byId;
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].id) byId.insert(*rows_[i].id, i);
    QList<bool> kept(rows_.size(), false);
    // Example: old rows [A, B] and new items [B, A] with the same texts: both rows are reused, but
    // each stands at another index, so changed is set and they are moved, not rebuilt.
    bool changed = next.size() != rows_.size();
    for (qsizetype n = 0; n < next.size(); ++n) {
        ShownRow& wanted = next[n];
        if (wanted.id) {
            for (auto it = byId.find(*wanted.id); it != byId.end() && it.key() == *wanted.id; ++it) {
                const qsizetype i = it.value();
                if (kept[i] || rows_[i].text != wanted.text) continue;
                kept[i] = true;
                wanted.row = rows_[i].row;
                break;
            }
        }
        if (!wanted.row) changed = true;
        else if (n >= rows_.size() || rows_[n].row != wanted.row) changed = true;
    }
    // Same items in the same order: nothing is touched and no layout is redone.
    if (!changed) return;
    if (kind_ == Kind::kStyledList)
        print(QStringLiteral("✅ [DEBUG] 使用真实列表数据渲染: ") + QString::number(next.size()) + QStringLiteral(" 项"));
    // Rows no item matched are deleted, which also takes them out of rowColumn_.
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (!kept[i]) delete rows_[i].row;
    QWidget* box = body_;
    for (qsizetype n = 0; n < next.size(); ++n) {
        ShownRow& wanted = next[n];
        if (!wanted.row) {
            // A new or changed item gets a fresh row at its index.
            wanted.row = taskRow(wanted.text, wanted.id);
            wanted.row->setParent(box);
            rowColumn_->insertWidget(int(n), wanted.row);
            wanted.row->show();
            continue;
        }
        if (rowColumn_->indexOf(wanted.row) != n) {
            rowColumn_->removeWidget(wanted.row);
            rowColumn_->insertWidget(int(n), wanted.row);
        }
    }
    // The rows stand among the shell's children in the order they are shown, as a screen reader
    // walks them: from the first that is out of place on, each is moved to the end in turn.
    qsizetype inOrder = 0;
    // Counts the rows already in order at the front; other children such as the header's widgets
    // are passed over until a row out of place is met.
    for (QObject* child : box->children()) {
        if (inOrder < next.size() && child == next[inOrder].row) ++inOrder;
        else if (child->objectName() == QLatin1String("taskRow")) break;
    }
    for (qsizetype n = inOrder; n < next.size(); ++n) next[n].row->raise();
    rows_ = next;
    // title_ exists here, since loaded rows are always built with a title line.
    title_->setText(pendingTitleLine(category_, next.size()));
}

void CategoryTaskList::rebuildLoaded(const QList<ShownRow>& items) {
    if (kind_ == Kind::kStyledList)
        print(QStringLiteral("✅ [DEBUG] 使用真实列表数据渲染: ") + QString::number(items.size()) + QStringLiteral(" 项"));
    QList<ShownRow> shownRows = items;
    QList<QWidget*> widgets;
    widgets.reserve(items.size());
    for (ShownRow& item : shownRows) widgets << (item.row = taskRow(item.text, item.id));
    // forgetShell has to come before shell, which sets title_ and rowColumn_ anew; setBody then
    // deletes the old body.
    forgetShell();
    setBody(shell(pendingTitleLine(category_, items.size()), widgets));
    rows_ = std::move(shownRows);
    shown_ = Shown::kLoadedRows;
}

void CategoryTaskList::renderFromText() {
    source_ = Source::kAnswerText;
    shown_ = Shown::kAnswerText;
    forgetShell();
    // kEmptyListWithAdd shows the whole answer beside an add button; other kinds parse it, and
    // their item rows carry no id, so their circles complete nothing.
    if (kind_ == Kind::kEmptyListWithAdd) {
        setBody(textWithAddButton(message_.text));
        return;
    }
    const QList<TextLine> lines = linesFromText(message_.text);
    QList<QWidget*> rows;
    for (const TextLine& line : lines) rows << (line.isItem ? taskRow(line.text, std::nullopt) : plainLine(line.text));
    print(QStringLiteral("📊 [DEBUG] 使用文本解析回退渲染: ") + QString::number(rows.size()) + QStringLiteral(" 项"));
    // Without a title line the header holds only the edit button and no add button.
    setBody(shell(textTitle(message_.text), rows));
}

QWidget* CategoryTaskList::addButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("taskAddButton"));
    button->setText(QStringLiteral("添加"));
    button->setAccessibleName(QStringLiteral("添加"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // One cache key for all lists, as the green does not change; only the label turns white on the
    // user's bubbles.
    button->setIcon(iconPixmap(
        QStringLiteral("listAdd"), [] { return icons::plus(kAddGreen); }, 16));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    setTextLook(button, message_.isUser ? QColor(Qt::white) : kAddGreen, 14);
    connect(button, &QToolButton::clicked, this, &CategoryTaskList::add);
    return button;
}

QWidget* CategoryTaskList::editButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("taskEditButton"));
    button->setText(QStringLiteral("编辑"));
    button->setAccessibleName(QStringLiteral("编辑"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QColor color = message_.isUser ? QColor(Qt::white) : ui_colors::kIconStrong;
    // The colour is part of the cache key, so white and dark pencils are kept apart.
    button->setIcon(iconPixmap(
        QStringLiteral("listEdit-") + color.name(), [color] { return pencil(color); }, 16));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    setTextLook(button, color, 14);
    connect(button, &QToolButton::clicked, this, &CategoryTaskList::edit);
    return button;
}

// Sets title_ and rowColumn_ to the new shell's widgets; the shell has no parent until setBody
// adds it to the layout.
QWidget* CategoryTaskList::shell(const std::optional<QString>& titleLine, const QList<QWidget*>& rows) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("taskListShell"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    if (titleLine) {
        // The title is cut at two lines.
        title_ = new ClampedText(*titleLine, 2, pixelFont(kTextSize), textColor(), box);
        title_->setObjectName(QStringLiteral("taskListTitle"));
        header->addWidget(title_, 1);
        header->addWidget(addButton(box));
    } else {
        header->addStretch(1);
    }
    header->addWidget(editButton(box));
    column->addLayout(header);
    column->addSpacing(8);
    rowColumn_ = new QVBoxLayout;
    rowColumn_->setContentsMargins(0, 0, 0, 0);
    rowColumn_->setSpacing(4);
    column->addLayout(rowColumn_);
    for (QWidget* row : rows) {
        row->setParent(box);
        rowColumn_->addWidget(row);
    }
    return box;
}

QWidget* CategoryTaskList::emptyState(bool framed, const std::optional<QString>& titleLine) {
    // A message flagged emptyList shows its own text; otherwise a stock line with the category.
    // framed chooses a shell with title and edit button over the text beside an add button.
    const QString text = message_.emptyList.value_or(false) ? message_.text : QStringLiteral("📝 暂无") + category_;
    if (!framed) return textWithAddButton(text);
    return shell(titleLine, {emptyText(text, nullptr)});
}

QWidget* CategoryTaskList::textWithAddButton(const QString& text) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("taskListEmptyRow"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(emptyText(text, box), 1);
    row->addWidget(addButton(box), 0, Qt::AlignTop);
    return box;
}

QWidget* CategoryTaskList::emptyText(const QString& text, QWidget* parent) {
    // Cut at three lines as every text of the bubble, with the way to the whole of it.
    auto* area = new TapArea(env_.context.clock, parent);
    area->setObjectName(QStringLiteral("taskListEmptyArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new ClampedText(text, 3, pixelFont(kTextSize), textColor(), area);
    label->setObjectName(QStringLiteral("taskListEmpty"));
    column->addWidget(label);
    addFullTextLink(area, column, text, QStringLiteral("taskListEmptyFullTextLink"));
    return area;
}

void CategoryTaskList::addFullTextLink(QWidget* area, QVBoxLayout* column, const QString& text,
                                       const QString& linkName) {
    // A long text offers "查看完整内容", and a tap on it or on the text opens the whole; a long
    // press selects from it.
    auto* tapArea = static_cast<TapArea*>(area);
    PageContext* context = &env_.context;
    if (shouldShowFullTextLink(text)) {
        auto* link = new QLabel(QStringLiteral("查看完整内容"), area);
        link->setObjectName(linkName);
        setTextLook(link, message_.isUser ? ui_colors::kOnAccentLink : ui_colors::kLink, 13, QFont::Medium);
        // The link passes clicks through to the area, whose tap opens the text.
        link->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(link);
        // A tap opens the whole text only when the link is shown; the long press is set in every
        // case.
        tapArea->onTap = [context, area, text] { MessageBubble::showFullTextDialog(*context, area, text); };
    }
    tapArea->onLongPress = [context, area, text] { MessageBubble::showTextSelectionMenu(*context, area, text); };
}

QWidget* CategoryTaskList::plainLine(const QString& text) {
    // Made without a parent; shell reparents it into the box.
    auto* area = new TapArea(env_.context.clock, nullptr);
    area->setObjectName(QStringLiteral("taskPlainLine"));
    area->setAccessibleName(text);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ClampedText(text, 3, pixelFont(kTextSize), textColor(), area));
    // Its tap opens the answer as a whole.
    PageContext* context = &env_.context;
    const QString whole = message_.text;
    area->onTap = [context, area, whole] { MessageBubble::showFullTextDialog(*context, area, whole); };
    area->onLongPress = [context, area, whole] { MessageBubble::showTextSelectionMenu(*context, area, whole); };
    return area;
}

// The cache key holds the primary colour, so each theme colour gets its own pixmap.
QPixmap CategoryTaskList::alarmPixmap() const {
    const QColor primary = getThemePrimaryColor(user_.theme);
    return iconPixmap(
        QStringLiteral("alarm-") + primary.name(), [primary] { return alarm(primary); }, 18);
}

QWidget* CategoryTaskList::taskRow(const QString& text, std::optional<qint64> id) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("taskRow"));
    row->setAccessibleName(text);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);

    auto* circle = new QToolButton(row);
    circle->setObjectName(QStringLiteral("taskCircle"));
    // Only rows with an id can be completed: rows from the answer's text get no click and the name
    // "未完成".
    circle->setAccessibleName(id ? QStringLiteral("完成") : QStringLiteral("未完成"));
    circle->setText(QStringLiteral("○ "));
    circle->setAutoRaise(true);
    setTextLook(circle, message_.isUser ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138), 16);
    if (id) {
        circle->setCursor(Qt::PointingHandCursor);
        connect(circle, &QToolButton::clicked, this, [this, id = *id, text] { complete(id, text); });
    }
    layout->addWidget(circle, 0, Qt::AlignTop);

    // The mark colours and bolds the text without its prefix; the full-text link still gets the
    // raw text.
    const TaskDisplay shown = formatTaskDisplay(text);
    QColor color = textColor();
    int weight = QFont::Normal;
    if (shown.mark == TaskMark::kUrgent) {
        color = kUrgentRed;
        weight = QFont::Bold;
    } else if (shown.mark == TaskMark::kImportant) {
        color = kImportantOrange;
        weight = QFont::Bold;
    }
    auto* area = new TapArea(env_.context.clock, row);
    area->setObjectName(QStringLiteral("taskText"));
    area->setAccessibleName(shown.text);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new ClampedText(shown.text, 3, pixelFont(kTextSize, weight), color, area);
    label->setObjectName(QStringLiteral("taskTextLabel"));
    column->addWidget(label);
    addFullTextLink(area, column, text, QStringLiteral("taskFullTextLink"));
    layout->addWidget(area, 1);
    layout->addSpacing(8);

    auto* reminder = new QToolButton(row);
    reminder->setObjectName(QStringLiteral("taskReminderButton"));
    reminder->setAccessibleName(QStringLiteral("设置提醒"));
    reminder->setToolTip(QStringLiteral("设置提醒"));
    reminder->setAutoRaise(true);
    reminder->setIcon(alarmPixmap());
    reminder->setIconSize(QSize(18, 18));
    reminder->setCursor(Qt::PointingHandCursor);
    // The handler is copied at build time; a null one makes the button do nothing.
    std::function<void(const QString&)> onCreateReminder = env_.onCreateReminder;
    connect(reminder, &QToolButton::clicked, this, [onCreateReminder, text] {
        if (onCreateReminder) onCreateReminder(text);
    });
    layout->addWidget(reminder, 0, Qt::AlignTop);
    return row;
}

void CategoryTaskList::add() {
    // Its dialogs belong to the page the list is on, and go with it.
    ListChange change{env_.context, lists_, env_.speech, this, env_.onListChanged, user_.id, category_};
    fireAndForget(addItem(std::move(change)));
}

void CategoryTaskList::complete(qint64 id, const QString& text) {
    // The text goes to the confirm dialog, the id to the backend.
    ListChange change{env_.context, lists_, env_.speech, this, env_.onListChanged, user_.id, category_};
    fireAndForget(completeItem(std::move(change), id, text));
}

void CategoryTaskList::edit() {
    // The theme of the user as it is now, not as it was when the bubble was made.
    std::optional<QString> theme = user_.theme;
    ListChange change{env_.context, lists_, env_.speech, this, env_.onListChanged, user_.id, category_};
    fireAndForget(editList(std::move(change), std::move(theme)));
}
