/*
 * Shows one category's tasks inside a bottom sheet: filter chips with counts, a "保存" button, and a
 * stacked area holding a spinner, the lazily built rows or an empty-state text. loadPlans fills
 * TaskListModel; rebuild and showRows then copy the model's filtered list into the lazy row list.
 * Each row reports toggles, deletions, edits and mark changes back to the widget, which either
 * calls the backend and reloads, or stores a pending copy in the model. Drags on a row's handle go
 * through the event filter and end in a queued reorder of the model and of one row. saveAllChanges
 * sends the pending copies one by one and settles them in the model; showTaskListSheet wraps the
 * widget in a sheet and answers whether a save was confirmed.
 */
#include "pages/chat/task_list_widget.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "pages/chat/reminder_form.h"
#include "pages/chat/task_item.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/icons.h"
#include "widgets/lazy_row_list.h"
#include "widgets/page_owned.h"
#include "widgets/painted_look.h"
#include "widgets/progress_ring.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The category text that selects the work-task endpoints; every other category goes to the record
// endpoints.
const QString kWork = QStringLiteral("工作");
// How long the short success messages (completed, restored, deleted) stay up.
constexpr auto kShortSnack = 1s;
// Pixels the pointer must travel vertically from the press before it counts as a drag; a smaller
// movement releases as a tap and reorders nothing.
constexpr int kDragThreshold = 4;
// Near the top or bottom edge of the list a drag scrolls it, this many pixels a step.
constexpr int kAutoScrollZone = 32;
constexpr int kAutoScrollStep = 14;
// One white ground shared by the sheet's body and the row list, so the rows sit on the same colour
// as the sheet.
const QColor kSheetGround = Qt::white;

// A divider one pixel high, painted.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui_colors::kSurfaceGrey); }
};

// The sheet's white body with its upper corners rounded.
class SheetBody : public QWidget {
public:
    // Translucent, so whatever lies beneath shows outside the rounded path painted below.
    SheetBody() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSheetGround);
        // Corner radius. With a width of 400 the path runs up the left edge to y 20, arcs to (20,
        // 0), follows the top edge to x 380, arcs down to (400, 20), then closes along the bottom.
        const qreal r = 20;
        QPainterPath path;
        path.moveTo(0, height());
        path.lineTo(0, r);
        path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
        path.lineTo(width() - r, 0);
        path.arcTo(QRectF(width() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
        path.lineTo(width(), height());
        path.closeSubpath();
        painter.drawPath(path);
    }
};

// The "保存成功" box: only "确定" counts as confirming it. Escape and the window's close button
// dismiss it, as a tap beside it does, and leave the sheet open.
class SavedBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // Escape rejects the box, so its clicked button is not "确定" and saveAllChanges treats the box
    // as unconfirmed.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        // All other keys keep QMessageBox's own handling.
        QMessageBox::keyPressEvent(event);
    }
    // QMessageBox would count the close as a click on its one button.
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

}  // namespace

// The lazy list of the rows, each made by the sheet for the shown item at its place.
class TaskRowList : public LazyRowList {
public:
    // make_ is called for each row that the lazy list builds, with the row's index into the
    // model's filtered list.
    TaskRowList(std::function<QWidget*(int, QWidget*)> make, QWidget* parent)
        : LazyRowList(Layout{.verticalMargin = 0, .sideMargin = 0, .maxBuilt = 150, .followsEnd = false}, parent),
          make_(std::move(make)) {
        setObjectName(QStringLiteral("taskListScroll"));
        setGround(kSheetGround);
    }

    using LazyRowList::container;
    using LazyRowList::ensureBuilt;
    using LazyRowList::insertRows;
    using LazyRowList::relayout;
    using LazyRowList::removeRows;

protected:
    QWidget* createRow(int index, QWidget* parent) override {
        QWidget* row = make_(index, parent);
        // Unbuilt rows are guessed at the height of the first one built.
        if (typical_ <= 0 && row->hasHeightForWidth()) typical_ = row->heightForWidth(std::max(viewport()->width(), 320));
        return row;
    }
    // Until a row has been measured, every unbuilt row is guessed at 100 pixels.
    int estimatedHeight(int) const override { return typical_ > 0 ? typical_ : 100; }

private:
    std::function<QWidget*(int, QWidget*)> make_;
    int typical_ = 0;
};

TaskListWidget::TaskListWidget(PageContext& context, QString category, std::optional<QString> theme, QWidget* parent)
    : QWidget(parent), context_(context), category_(std::move(category)), theme_(std::move(theme)) {
    setObjectName(QStringLiteral("taskListWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    // The three arrays share one order; showCounts repeats the same filter order, so chip i always
    // stands for filters[i].
    const QString labels[3] = {QStringLiteral("全部"), QStringLiteral("未完成"), QStringLiteral("已完成")};
    const char* names[3] = {"filterAll", "filterPending", "filterCompleted"};
    const TaskListModel::Filter filters[3] = {TaskListModel::Filter::kAll, TaskListModel::Filter::kPending,
                                              TaskListModel::Filter::kCompleted};
    for (int i = 0; i < 3; ++i) {
        chips_[i] = new FilterChip(labels[i], this);
        chips_[i]->setObjectName(QString::fromLatin1(names[i]));
        const TaskListModel::Filter filter = filters[i];
        // Each chip captures its own filter by value; a click switches the model's filter and
        // scrolls back to the top.
        connect(chips_[i], &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
        bar->addWidget(chips_[i]);
    }
    bar->addStretch(1);
    auto* save = save_ = new QPushButton(icons::check(Qt::white), QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("taskListSave"));
    save->setAccessibleName(QStringLiteral("保存"));
    save->setCursor(Qt::PointingHandCursor);
    save->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #667EEA; border: none;"
                       " border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
                       "QPushButton:disabled { background: #A9B5EE; }"));
    // The save coroutine runs on its own; it disables this button itself while it runs.
    connect(save, &QPushButton::clicked, this, [this] { fireAndForget(saveAllChanges()); });
    bar->addWidget(save);
    layout->addLayout(bar);
    layout->addWidget(new Divider(this));

    // Page order matters: rebuild selects index 0 for the spinner, 1 for the list and 2 for the
    // empty state.
    area_ = new QStackedWidget(this);
    auto* loadingPage = new QWidget(area_);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    auto* spinner = new ProgressRing(brand::kSeed, loadingPage);
    spinner->setObjectName(QStringLiteral("taskListSpinner"));
    spinner->setFixedSize(32, 32);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    area_->addWidget(loadingPage);

    list_ = new TaskRowList([this](int index, QWidget* parent) { return makeRow(index, parent); }, area_);
    area_->addWidget(list_);
    // The drop line is a child of the list's container, so it sits in the same coordinates as the
    // rows' geometry.
    dropLine_ = new QWidget(list_->container());
    dropLine_->setObjectName(QStringLiteral("taskDropLine"));
    dropLine_->setAutoFillBackground(true);
    {
        QPalette palette = dropLine_->palette();
        palette.setColor(QPalette::Window, ui_colors::kAccent);
        dropLine_->setPalette(palette);
    }
    dropLine_->hide();
    autoScroll_ = new QTimer(this);
    autoScroll_->setInterval(30);
    connect(autoScroll_, &QTimer::timeout, this, [this] {
        QScrollBar* bar = list_->verticalScrollBar();
        const int before = bar->value();
        bar->setValue(before + autoScrollStep_);
        // Once the scroll bar stops moving at either end the timer stops, even if the pointer is
        // still in the edge zone.
        if (bar->value() == before) autoScroll_->stop();
        // The rows have moved under a pointer that stayed still, so the drop place is worked out
        // again from the last global pointer position.
        if (dragging_) showDropLine(dropIndexAt(list_->container()->mapFromGlobal(dragGlobal_).y()));
    });

    auto* emptyPage = new QWidget(area_);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(emptyPage);
    emptyIcon->setPixmap(icons::task(ui_colors::kEmptyStateIcon).pixmap(64, 64));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyText_ = new QLabel(emptyPage);
    emptyText_->setObjectName(QStringLiteral("taskListEmpty"));
    setTextLook(emptyText_, ui_colors::kSubtleText, 15);
    emptyLayout->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    area_->addWidget(emptyPage);
    layout->addWidget(area_, 1);

    // This first pass shows the counts of the empty model; loadPlans then switches to the spinner
    // before its first wait.
    rebuild();
    fireAndForget(loadPlans());
}

TaskListWidget::~TaskListWidget() = default;

LazyRowList* TaskListWidget::rowList() const { return list_; }

QList<TaskItem*> TaskListWidget::rows() const {
    QList<TaskItem*> built;
    // While loading there are no rows to report, whatever the lazy list still holds.
    if (loading_) return built;
    for (int i = 0; i < list_->rowCount(); ++i)
        if (auto* row = qobject_cast<TaskItem*>(list_->rowAt(i))) built << row;
    return built;
}

// Unlike rows(), this builds the row if needed; an index out of range gives null.
TaskItem* TaskListWidget::rowAt(int index) {
    if (index < 0 || index >= list_->rowCount()) return nullptr;
    return qobject_cast<TaskItem*>(list_->ensureBuilt(index));
}

QWidget* TaskListWidget::makeRow(int index, QWidget* parent) {
    // The row gets its marks from the model, so a row rebuilt after scrolling away still shows the
    // marks set earlier.
    const TaskRecord& item = model_.filteredPlans().at(index);
    auto* row = new TaskItem(item, theme_, parent, model_.marks(item));
    // The row's item is read when it asks: a reload may have given the row a fresh copy.
    connect(row, &TaskItem::toggleRequested, this, [this, row] { fireAndForget(togglePlanStatus(row->task())); });
    connect(row, &TaskItem::deleteRequested, this, [this, row] { fireAndForget(deletePlan(row->task())); });
    connect(row, &TaskItem::createReminderRequested, this,
            [this, row] { fireAndForget(createReminderFromTask(row->task())); });
    connect(row, &TaskItem::editRequested, this, [this, row] { fireAndForget(editTask(row->task())); });
    connect(row, &TaskItem::changed, this, [this, row] {
        // The marks go into the model first, so the row shows them again if it is rebuilt; the
        // pending copy then records the item's current state.
        model_.setMarks(row->task(), row->marks());
        model_.storeChange(row->task());
    });
    // The widget watches each handle's mouse events to drive dragging.
    row->dragHandle()->installEventFilter(this);
    return row;
}

// ---- drawing ----

void TaskListWidget::showCounts() {
    const TaskListModel::Filter filters[3] = {TaskListModel::Filter::kAll, TaskListModel::Filter::kPending,
                                              TaskListModel::Filter::kCompleted};
    // Each chip shows whether it is the active filter and how many items that filter holds.
    for (int i = 0; i < 3; ++i) chips_[i]->setState(model_.filter() == filters[i], model_.count(filters[i]));
}

void TaskListWidget::rebuild(bool toTop) {
    showCounts();
    if (loading_) {
        // The list gives way to the spinner; after the load its rows show the loaded items.
        endDrag();
        area_->setCurrentIndex(0);
        return;
    }
    // The texts are indexed by the filter's enum value: kAll 0, kPending 1, kCompleted 2.
    if (model_.filteredPlans().isEmpty()) {
        static const QString texts[3] = {QStringLiteral("暂无任务"), QStringLiteral("暂无未完成任务"),
                                         QStringLiteral("暂无已完成任务")};
        emptyText_->setText(texts[int(model_.filter())]);
        // Shrinks the list to no rows and resets the scroll, so rows left from the previous filter
        // are not kept behind the empty page.
        showRows(true);
        area_->setCurrentIndex(2);
        return;
    }
    showRows(toTop);
    area_->setCurrentIndex(1);
    // Places the rows again after the count and items may have changed.
    list_->relayout(false);
}

void TaskListWidget::showRows(bool toTop) {
    const QList<TaskRecord>& shown = model_.filteredPlans();
    const int count = int(shown.size());
    const int had = list_->rowCount();
    // The row count is brought to the shown count at the end: with 5 rows and 3 items, 2 rows are
    // removed starting at index 3.
    if (count < had) list_->removeRows(count, had - count);
    if (count > had) list_->insertRows(had, count - had);
    // Built rows take the item now at their place; one that shows the same stays as it is.
    for (int i = 0; i < count; ++i)
        if (auto* row = qobject_cast<TaskItem*>(list_->rowAt(i))) row->showTask(shown[i], model_.marks(shown[i]));
    // A filter change asks for the top; a reload after a save or toggle keeps the scroll position.
    if (toTop) list_->verticalScrollBar()->setValue(0);
}

void TaskListWidget::redrawRow(const TaskRecord& item) {
    // indexOf compares shared pointers, so only the very object shown counts, not another copy
    // with the same id.
    const qsizetype index = model_.filteredPlans().indexOf(item);
    if (index < 0) return;
    // An item that is not shown or whose row is not built gets no redraw; it is drawn fresh when
    // its row is built.
    if (auto* row = qobject_cast<TaskItem*>(list_->rowAt(int(index)))) row->refresh(model_.marks(item));
}

void TaskListWidget::setFilter(TaskListModel::Filter filter) {
    // The filtered list changes first, then the rows follow it from the top.
    model_.setFilter(filter);
    rebuild(true);
}

// ---- dragging ----

int TaskListWidget::dropIndexAt(int containerY) const {
    // The insertion point before which the row would land, counted with the dragged row in place.
    // The rows near the sight are built and placed; the pointer is over them.
    int lastPlaced = -1;
    // Example: placed rows with centres at y 50, 150 and 250 and a pointer at y 160 give index 2,
    // so the row would land before the third row.
    for (int i = 0; i < list_->rowCount(); ++i) {
        QWidget* row = list_->rowAt(i);
        // Missing rows, and rows with a negative x, are treated as not placed and do not take
        // part.
        if (!row || row->x() < 0) continue;
        if (containerY < row->geometry().center().y()) return i;
        lastPlaced = i;
    }
    // Below every placed row the drop goes after the last placed one; with none placed it is 0.
    return lastPlaced + 1;
}

void TaskListWidget::showDropLine(int index) {
    const int count = list_->rowCount();
    if (count == 0) return;
    // Index equal to the count means after the last row, so the line goes at that row's bottom
    // edge instead of a row's top.
    QWidget* at = index < count ? list_->rowAt(index) : list_->rowAt(count - 1);
    if (!at || at->x() < 0) return;
    const int y = index < count ? at->geometry().top() : at->geometry().bottom();
    // Two pixels high across the container, one pixel above the edge, clamped so it never goes
    // above the top.
    dropLine_->setGeometry(0, std::max(0, y - 1), list_->container()->width(), 2);
    dropLine_->show();
    dropLine_->raise();
}

void TaskListWidget::dragTo(const QPoint& global) {
    dragGlobal_ = global;
    showDropLine(dropIndexAt(list_->container()->mapFromGlobal(global).y()));
    // Near an edge the list scrolls on by itself while the pointer stays there.
    const int y = list_->viewport()->mapFromGlobal(global).y();
    const int height = list_->viewport()->height();
    // Example: with a viewport 400 high, y below 32 scrolls up by 14 a step, y above 368 scrolls
    // down by 14, anything between stops.
    autoScrollStep_ = y < kAutoScrollZone ? -kAutoScrollStep : y > height - kAutoScrollZone ? kAutoScrollStep : 0;
    if (autoScrollStep_ == 0)
        autoScroll_->stop();
    else if (!autoScroll_->isActive())
        autoScroll_->start();
}

void TaskListWidget::endDrag() {
    // Gives the grabbed handle its open-hand cursor back before the drag state is cleared.
    if (dragHandle_) dragHandle_->setCursor(Qt::OpenHandCursor);
    dragHandle_ = nullptr;
    dragRow_ = -1;
    dragging_ = false;
    autoScroll_->stop();
    dropLine_->hide();
}

bool TaskListWidget::eventFilter(QObject* watched, QEvent* event) {
    auto* handle = qobject_cast<QWidget*>(watched);
    // Only widgets named "dragHandle" are handled here; every other event goes on unchanged.
    if (!handle || handle->objectName() != QLatin1String("dragHandle")) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // No drag starts during a load, when the rows are about to be replaced.
            if (mouse->button() != Qt::LeftButton || loading_) break;
            // Clears any leftover drag before a new press is matched to a row.
            endDrag();
            // The pressed handle is matched against built rows only; a handle of an unbuilt row is
            // not found and the press goes on.
            for (int i = 0; i < list_->rowCount() && dragRow_ < 0; ++i)
                if (auto* row = qobject_cast<TaskItem*>(list_->rowAt(i)); row && row->dragHandle() == handle)
                    dragRow_ = i;
            if (dragRow_ < 0) break;
            dragHandle_ = handle;
            dragStartY_ = int(mouse->globalPosition().y());
            handle->setCursor(Qt::ClosedHandCursor);
            // The press is consumed, so the row itself does not react to it.
            return true;
        }
        case QEvent::MouseMove: {
            if (handle != dragHandle_ || dragRow_ < 0) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Once the threshold has been crossed the press stays a drag until release, even if
            // the pointer comes back.
            if (std::abs(int(mouse->globalPosition().y()) - dragStartY_) >= kDragThreshold) dragging_ = true;
            if (dragging_) dragTo(mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (handle != dragHandle_ || dragRow_ < 0) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int from = dragRow_;
            const bool moved = dragging_;
            // The drop index is read before endDrag clears the state it depends on.
            const int to = dropIndexAt(list_->container()->mapFromGlobal(mouse->globalPosition().toPoint()).y());
            endDrag();
            // A release that never crossed the threshold is only a tap and reorders nothing.
            if (moved) {
                // Queued: the dragged row, this handle among it, is made again at its new place.
                QMetaObject::invokeMethod(
                    this, [this, from, to] { reorder(from, to); }, Qt::QueuedConnection);
            }
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void TaskListWidget::reorder(int oldIndex, int newIndex) {
    // A drop where the drag started moves nothing, numbers nothing and keeps the urgency order.
    if (!model_.reorder(oldIndex, newIndex)) return;
    // The row is removed before it is inserted, so a downward move lands one place earlier: from 2
    // to 5 it lands at 4, while from 5 to 1 it lands at 1.
    const int landed = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, list_->rowCount() - 1);
    // One row leaves its place and is made at the new one; the rows between move by one.
    list_->removeRows(oldIndex, 1);
    list_->insertRows(landed, 1);
    list_->relayout(false);
}

// ---- backend ----

QCoro::Task<> TaskListWidget::loadPlans() {
    QPointer self(this);
    // Each load takes a new generation number; results are used only if no newer load has started
    // since.
    const int generation = ++loadGeneration_;
    loading_ = true;
    // Shows the spinner and ends any drag before the request goes out.
    rebuild();
    print(QStringLiteral("🔍 [TaskList] 开始加载任务列表..."));
    print(QStringLiteral("📂 [TaskList] 类别类型: ") + category_);
    try {
        Json list;
        if (category_ == kWork) {
            list = co_await context_.api.getWorkTasks();
        } else {
            const QString category = category_;
            list = co_await context_.api.getRecords(category);
        }
        // If the widget is gone or a newer load has started, this result is dropped.
        if (!self || generation != loadGeneration_) co_return;
        print(QStringLiteral("✅ [TaskList] 成功获取任务: ") + QString::number(list.is_array() ? list.size() : 0) +
              QStringLiteral(" 个"));
        print(QStringLiteral("📋 [TaskList] 任务数据: ") + json::dump(list));
        // The model applies the pending copies over the fresh list, so unsaved titles, contents
        // and order stay visible.
        model_.setPlans(std::move(list));
        loading_ = false;
        rebuild();
    } catch (const std::exception& e) {
        // Of overlapping loads the one started last decides; an older one changes nothing.
        if (!self || generation != loadGeneration_) co_return;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ [TaskList] 加载任务失败: ") + error);
        loading_ = false;
        // The model keeps the list it had before, so the sheet shows that list again, or the empty
        // page.
        rebuild();
        context_.snackBars.showMessage(QStringLiteral("加载失败: ") + error);
    }
}

namespace {

// The item's id for a request; a text or missing id fails the action.
qint64 requestId(const Json& item) {
    // Only an integer id is accepted for a request.
    if (item.is_object() && item.contains("id") && item.at("id").is_number_integer())
        return item.at("id").get<qint64>();
    // The message names the id's JSON type, or "Null" when there is no object or no id; callers
    // catch it as any std::exception and show it like a failed request.
    throw std::invalid_argument(
        "type '" + std::string(item.is_object() && item.contains("id") ? item.at("id").type_name() : "Null") +
        "' is not a subtype of type 'int'");
}

}  // namespace

QCoro::Task<> TaskListWidget::togglePlanStatus(TaskRecord item) {
    QPointer self(this);
    // The new status is the opposite of the current one: completed becomes pending, anything else
    // becomes completed.
    const QString status = task_text::isCompleted(*item) ? QStringLiteral("pending") : QStringLiteral("completed");
    try {
        // The id is read inside the try, so a non-integer id is reported as "更新失败" without any
        // request.
        const qint64 id = requestId(*item);
        if (category_ == kWork)
            co_await context_.api.updatePlanStatus(id, status);
        else
            co_await context_.api.updateRecord(id, status);
        // After the wait the widget may be gone; nothing more is touched then.
        if (!self) co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ 更新任务状态失败: ") + error);
        context_.snackBars.showMessage(QStringLiteral("更新失败: ") + error);
        co_return;
    }
    // Recorded only after the backend accepted the change; the sheet reads it when it finishes.
    changeBackend();
    // A completion or a restore is a change of the item: "保存" sends it, and the sheet then
    // closes with true, so the bubbles show the list as it now is.
    (*item)["status"] = status;
    // The status is written into the shared item before its copy is stored, so the pending copy
    // carries the new status.
    model_.storeChange(item);
    // The reload runs before the message, and that message shows only if the widget survived it.
    co_await loadPlans();
    if (!self) co_return;
    context_.snackBars.showMessage(
        status == QLatin1String("completed") ? QStringLiteral("已标记为完成") : QStringLiteral("已恢复为未完成"),
        kShortSnack);
}

QCoro::Task<> TaskListWidget::deletePlan(TaskRecord item) {
    QPointer self(this);
    // The name is read before the wait, from the item as it is at the moment of the click.
    const QString name = task_text::deleteName(*item);
    print(QStringLiteral("🗑️ [删除] 准备删除任务: ") + name + QStringLiteral(" (ID: ") +
          (item->contains("id") ? json::text(item->at("id")) : QStringLiteral("null")) + QStringLiteral(")"));
    const bool yes = co_await askToConfirm(this, QStringLiteral("deleteTaskConfirm"), QStringLiteral("确认删除"),
                                           QStringLiteral("确定要删除任务\"") + name + QStringLiteral("\"吗？"),
                                           QStringLiteral("删除"), true);
    // The action ends here if the widget went away during the question or the answer was no.
    if (!self || !yes) co_return;
    print(QStringLiteral("✅ [删除] 用户确认删除"));
    try {
        // A non-integer id fails after the confirmation, with "删除失败".
        const qint64 id = requestId(*item);
        print(QStringLiteral("📡 [删除] 调用 API 删除任务..."));
        if (category_ == kWork)
            co_await context_.api.deletePlan(id);
        else
            co_await context_.api.deleteRecord(id);
        if (!self) co_return;
        print(QStringLiteral("✅ [删除] API 调用成功"));
    } catch (const std::exception& e) {
        if (!self) co_return;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ 删除任务失败: ") + error);
        context_.snackBars.showMessage(QStringLiteral("删除失败: ") + error);
        co_return;
    }
    changeBackend();
    // Gone from the backend, so not sent again with the next save.
    model_.dropChange(*item);
    // The reload shows the list without the deleted item before "已删除" appears.
    co_await loadPlans();
    if (!self) co_return;
    context_.snackBars.showMessage(QStringLiteral("已删除"), kShortSnack);
}

QCoro::Task<> TaskListWidget::saveAllChanges() {
    QPointer self(this);
    // With nothing waiting, no request is made and the button is left as it is.
    if (!model_.hasPendingChanges()) {
        context_.snackBars.showMessage(QStringLiteral("没有需要保存的修改"));
        co_return;
    }
    // What is sent is what waits now; a change made while the requests run waits for the next
    // "保存" (its revision is newer than the one sent).
    const QList<TaskListModel::PendingChange> changes = model_.pendingChanges();
    const bool work = category_ == kWork;
    // One save at a time: a second click while this one runs would send every change twice.
    save_->setEnabled(false);
    // Its destructor re-enables the button on every way out of this coroutine, early returns and
    // exceptions included, as long as the button still exists.
    struct Enable {
        QPointer<QPushButton> button;
        ~Enable() {
            if (button) button->setEnabled(true);
        }
    } enable{save_};
    QList<TaskListModel::Sent> savedChanges;
    QList<TaskListModel::Sent> refused;
    // Counts request failures, plus items that can never be saved the first time they are
    // reported.
    int failed = 0;
    // Items that can never be saved, by name and why; each is counted as failed once.
    QStringList unsavable;
    try {
        for (const TaskListModel::PendingChange& change : changes) {
            const Json& copy = change.copy;
            // An item that can never be saved is listed in the warning on every save, but counted
            // and sent to settleSave as refused only once: a copy with a text id fails and is
            // refused the first time; if it is unchanged, a later save lists it without counting
            // it.
            if (const std::optional<QString> why = task_text::unsavableReason(copy, work)) {
                unsavable << QStringLiteral("\"%1\"（%2）").arg(task_text::deleteName(copy), *why);
                print(QStringLiteral("保存任务 ") + json::text(copy.value("id", Json())) + QStringLiteral(" 失败: ") + *why);
                if (change.refused) continue;
                refused.append({change.key, change.revision});
                ++failed;
                continue;
            }
            try {
                // unsavableReason has already ruled out a non-integer id or sort order before
                // these reads.
                const qint64 id = copy.at("id").get<qint64>();
                const std::optional<qint64> sortOrder = json::has(copy, "sort_order")
                                                            ? std::optional<qint64>(copy.at("sort_order").get<qint64>())
                                                            : std::nullopt;
                const std::optional<QString> title = json::lenientString(copy, "title");
                if (work) {
                    co_await context_.api.updatePlan(id, title, sortOrder);
                } else {
                    // Records always send a text title, empty when the copy has none.
                    const QString text = title.value_or(QString());
                    print(QStringLiteral("📝 [保存] 更新记录: ID=") + QString::number(id) + QStringLiteral(", 标题=") +
                          text + QStringLiteral(", sort_order=") +
                          (sortOrder ? QString::number(*sortOrder) : QStringLiteral("null")));
                    co_await context_.api.updateRecordTitle(id, text, sortOrder);
                }
                if (!self) co_return;
                // The key and the revision sent go to settleSave, which drops the copy only if the
                // item has not changed since.
                savedChanges.append({change.key, change.revision});
                // Each successful request marks the backend as changed, even if a later one fails.
                changeBackend();
            } catch (const std::exception& e) {
                if (!self) co_return;
                print(QStringLiteral("保存任务 ") + json::text(copy.value("id", Json())) + QStringLiteral(" 失败: ") +
                      errorDisplayText(e));
                // A refused request may succeed later: it stays waiting for the next "保存".
                ++failed;
            }
        }
        // Settles only once all requests have run; the reload then shows the list as the backend
        // now holds it.
        model_.settleSave(savedChanges, refused);
        co_await loadPlans();
        if (!self) co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("保存失败: ") + errorDisplayText(e));
        co_return;
    }
    const int savedCount = int(savedChanges.size());
    if (failed > 0) {
        context_.snackBars.showMessage(QStringLiteral("成功保存 ") + QString::number(savedCount) +
                                           QStringLiteral(" 个，失败 ") + QString::number(failed) +
                                           QStringLiteral(" 个"),
                                       SnackBarHost::kDefaultDuration, SnackBarHost::Tone::kWarning);
    }
    if (!unsavable.isEmpty())
        context_.snackBars.showMessage(QStringLiteral("无法保存: ") + unsavable.join(QStringLiteral("、")),
                                       SnackBarHost::kDefaultDuration, SnackBarHost::Tone::kWarning);
    // The "保存成功" box shows only when nothing failed and at least one copy was saved.
    if (failed > 0 || savedCount == 0) co_return;
    QPointer<QMessageBox> box(
        new SavedBox(QMessageBox::NoIcon, QStringLiteral("保存成功"),
                     QStringLiteral("已保存 ") + QString::number(savedCount) + QStringLiteral(" 个任务的修改"),
                     QMessageBox::NoButton, this));
    box->setObjectName(QStringLiteral("taskSavedDialog"));
    // The box closes together with the page that holds the sheet.
    closeWithPage(box, this);
    QPushButton* ok = box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("taskSavedOk"));
    ok->setAccessibleName(QStringLiteral("确定"));
    box->open();
    co_await untilSignal(static_cast<QDialog*>(box.data()), &QDialog::finished, this);
    // Only a click on "确定" confirms; Escape, the close button or a tap beside the box leave the
    // sheet open.
    const bool confirmed = box && box->clickedButton() == ok;
    if (box) box->deleteLater();
    if (!self || !confirmed) co_return;
    // The sheet listens for this and finishes with true.
    Q_EMIT saved();
}

QCoro::Task<> TaskListWidget::editTask(TaskRecord item) {
    const QString key = task_text::idKey(*item);
    // At most one edit dialog per id; a second request for the same item does nothing while one is
    // open.
    if (editing_.contains(key)) co_return;
    editing_.insert(key);
    QPointer self(this);
    // A child of the sheet: it survives the sheet's reloads and goes with the sheet.
    QPointer dialog(new QDialog(this));
    closeWithPage(dialog, this);
    dialog->setObjectName(QStringLiteral("editTaskDialog"));
    dialog->setWindowTitle(QStringLiteral("编辑任务"));
    dialog->setModal(true);
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(QStringLiteral("编辑任务"), dialog));
    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(QStringLiteral("editTaskField"));
    field->setAccessibleName(QStringLiteral("任务内容"));
    field->setPlaceholderText(QStringLiteral("请输入任务内容（最多5000字）"));
    field->setTabChangesFocus(true);
    // Starts from the base text: the title if not blank, else the content.
    field->setPlainText(task_text::baseText(*item));
    // Five lines of text plus room for the frame.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 5 + 18);
    ChineseTextSelectionControls::install(field);
    layout->addWidget(field);
    auto* counter = new QLabel(dialog);
    counter->setObjectName(QStringLiteral("editTaskCounter"));
    counter->setAlignment(Qt::AlignRight);
    setTextLook(counter, ui_colors::kSubtleText, 12);
    // Holds the text to the reminder content limit and updates the counter below.
    limitTextLength(field, reminder_text::kMaxContent, counter);
    layout->addWidget(counter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("editTaskCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    auto* confirm = new QPushButton(QStringLiteral("确定"), dialog);
    confirm->setObjectName(QStringLiteral("editTaskConfirm"));
    confirm->setAccessibleName(QStringLiteral("确定"));
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog = dialog.data(), field] {
        // A blank text changes nothing; the dialog stays.
        if (!field->toPlainText().trimmed().isEmpty()) dialog->accept();
    });
    dialog->open();
    field->setFocus();
    // The dialog is the sheet's child: when the sheet goes, so does it, and the wait ends.
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished, this);
    // The text is read only while the dialog exists; if the sheet has gone, the dialog has gone
    // with it.
    const QString text = dialog ? field->toPlainText().trimmed() : QString();
    if (dialog) dialog->deleteLater();
    if (!self) co_return;
    // The id becomes editable again only if the widget survived the wait.
    editing_.remove(key);
    if (result != QDialog::Accepted || text.isEmpty()) co_return;
    // The item of that id as the sheet holds it now: a reload may have replaced the one edited.
    const TaskRecord current = model_.find(key);
    if (!current) co_return;
    (*current)["title"] = text;
    (*current)["content"] = text;
    // The marks follow the new text: each is set if its word appears anywhere in it.
    model_.setMarks(current, {text.contains(QStringLiteral("紧急")), text.contains(QStringLiteral("重要"))});
    model_.storeChange(current);
    // The shown row, if built, draws the new text and marks at once.
    redrawRow(current);
}

QCoro::Task<> TaskListWidget::createReminderFromTask(TaskRecord item) {
    QPointer self(this);
    const QDateTime now = context_.clock.now().toLocalTime();
    // The reminder defaults to the same time tomorrow and a single occurrence.
    const QDateTime tomorrow = now.addSecs(24 * 3600);
    QPointer dialog(new QDialog(this));
    closeWithPage(dialog, this);
    dialog->setObjectName(QStringLiteral("taskReminderDialog"));
    dialog->setWindowTitle(QStringLiteral("创建提醒"));
    dialog->setModal(true);
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(QStringLiteral("创建提醒"), dialog));
    auto* form =
        new ReminderForm(context_.clock, QStringLiteral("taskReminder"), task_text::baseText(*item), tomorrow.date(),
                         now.time(), QStringLiteral("once"), reminder_text::taskRepeatChoices(), dialog);
    layout->addWidget(form);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("taskReminderCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    auto* save = new QPushButton(QStringLiteral("保存"), dialog);
    save->setObjectName(QStringLiteral("taskReminderSave"));
    save->setAccessibleName(QStringLiteral("保存"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The click handler holds a plain pointer to the context and a guarded pointer to the widget,
    // which it checks after the request.
    PageContext* context = &context_;
    QPointer widget(this);
    connect(save, &QPushButton::clicked, dialog, [context, widget, dialog = dialog.data(), form, save, cancel] {
        const QString text = form->content().trimmed();
        if (text.isEmpty()) {
            SnackBarHost::of(dialog, context->snackBars).showMessage(QStringLiteral("请输入提醒内容"));
            return;
        }
        const QString when =
            QDateTime(form->date(), QTime(form->time().hour(), form->time().minute(), 0)).toString(Qt::ISODateWithMs);
        const QString repeat = form->repeatType();
        // While the reminder is created the dialog cannot be left: what the answer says shows.
        auto guard = std::make_unique<SavingGuard>(dialog, save, QList<QWidget*>{cancel});
        // The coroutine lambda takes everything as parameters rather than captures, so all of it
        // lives in the coroutine's frame after the click handler has returned.
        fireAndForget([](PageContext* context, QPointer<TaskListWidget> widget, QPointer<QDialog> dialog,
                         std::unique_ptr<SavingGuard> guard, QString text, QString when,
                         QString repeat) -> QCoro::Task<> {
            try {
                co_await context->api.addReminder(text, when, repeat);
                // The guard is released first, whether or not the widget and dialog still exist.
                guard.reset();
                // If the sheet or the dialog went away while the request ran, nothing more is
                // shown.
                if (!widget || !dialog) co_return;
                dialog->accept();
                context->snackBars.showMessage(QStringLiteral("✅ 提醒已创建"));
            } catch (const std::exception& e) {
                guard.reset();
                if (!widget || !dialog) co_return;
                // The failure is shown over the dialog, which stays open so the user can try
                // again.
                SnackBarHost::of(dialog, context->snackBars)
                    .showMessage(QStringLiteral("创建提醒失败: ") + errorDisplayText(e));
            }
        }(context, widget, dialog, std::move(guard), text, when, repeat));
    });
    dialog->open();
    // The dialog lives until it is answered or the sheet goes; saving accepts it from inside the
    // coroutine above.
    co_await untilSignal(dialog.data(), &QDialog::finished, this);
    if (dialog) dialog->deleteLater();
}

// ---- the sheet ----

QCoro::Task<bool> showTaskListSheet(PageContext& context, QWidget* host, QString category,
                                    std::optional<QString> theme, std::function<void()> onChanged,
                                    QWidget* owner) {
    auto* body = new SheetBody;
    body->setObjectName(QStringLiteral("taskEditSheet"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 2, 8, 6);
    // The category is the sheet's heading, shown as plain text so markup in it is not interpreted.
    auto* name = new QLabel(category, body);
    name->setObjectName(QStringLiteral("taskSheetTitle"));
    name->setTextFormat(Qt::PlainText);
    setTextLook(name, ui_colors::kNearBlack, 20, QFont::Bold);
    header->addWidget(name, 1);
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("taskSheetClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("✕"));
    setTextLook(close, ui_colors::kIconStrong, 18);
    {
        // A tool button draws its text in the button role; the sheet is white in every scheme.
        QPalette palette = close->palette();
        palette.setColor(QPalette::ButtonText, ui_colors::kIconStrong);
        close->setPalette(palette);
    }
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(new Divider(body));
    // The list widget starts its load as it is made, before the sheet opens.
    auto* list = new TaskListWidget(context, category, std::move(theme), body);
    layout->addWidget(list, 1);

    BottomSheet::Options options;
    options.heightFraction = 0.8;
    options.minFraction = 0.5;
    options.maxFraction = 0.95;
    // The body paints its own white ground: a style sheet on the panel would reach every row.
    options.transparent = true;
    QPointer sheet(new BottomSheet(host, body, options));
    // On the window, but it goes with the page of what opened it.
    if (owner) closeWithPage(sheet, owner);
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] {
        // Finishing without a value answers "not saved".
        if (sheet) sheet->finish();
    });
    QObject::connect(list, &TaskListWidget::saved, sheet, [sheet] {
        // A confirmed save finishes the sheet with true.
        if (sheet) sheet->finish(true);
    });
    // Read as the sheet answers, before it and the list go.
    auto changed = std::make_shared<bool>(false);
    // The flag is read while the list still exists, because the list goes with the sheet.
    QObject::connect(sheet, &BottomSheet::finished, list, [changed, list] { *changed = list->hasChangedBackend(); });
    sheet->open();
    const QVariant result = co_await sheet->result();
    // Only an explicit true counts as saved; the close button's empty result does not.
    const bool saved = result.isValid() && result.toBool();
    // onChanged runs only when the sheet closed without a confirmed save but the backend did
    // change, for example after a toggle or a deletion.
    if (!saved && *changed && onChanged) onChanged();
    // The caller gets true only after a confirmed save.
    co_return saved;
}
