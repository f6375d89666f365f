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
#include "widgets/icons.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString kWork = QStringLiteral("工作");
constexpr auto kShortSnack = 1s;
constexpr int kDragThreshold = 4;

}  // namespace

TaskListWidget::TaskListWidget(PageContext& context, QString category, std::optional<QString> theme, QWidget* parent)
    : QWidget(parent), context_(context), category_(std::move(category)), theme_(std::move(theme)) {
    setObjectName(QStringLiteral("taskListWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    const QString labels[3] = {QStringLiteral("全部"), QStringLiteral("未完成"), QStringLiteral("已完成")};
    const char* names[3] = {"filterAll", "filterPending", "filterCompleted"};
    const TaskListModel::Filter filters[3] = {TaskListModel::Filter::kAll, TaskListModel::Filter::kPending,
                                              TaskListModel::Filter::kCompleted};
    for (int i = 0; i < 3; ++i) {
        chips_[i] = new FilterChip(labels[i], this);
        chips_[i]->setObjectName(QString::fromLatin1(names[i]));
        const TaskListModel::Filter filter = filters[i];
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
    connect(save, &QPushButton::clicked, this, [this] { fireAndForget(saveAllChanges()); });
    bar->addWidget(save);
    layout->addLayout(bar);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(themedStyleSheet(QStringLiteral("background: @surfaceGrey;")));
    layout->addWidget(divider);

    area_ = new QStackedWidget(this);
    auto* loadingPage = new QWidget(area_);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    auto* spinner = new ProgressRing(brand::kSeed, loadingPage);
    spinner->setObjectName(QStringLiteral("taskListSpinner"));
    spinner->setFixedSize(32, 32);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    area_->addWidget(loadingPage);

    scroll_ = new QScrollArea(area_);
    scroll_->setObjectName(QStringLiteral("taskListScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->addWidget(scroll_);

    auto* emptyPage = new QWidget(area_);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(emptyPage);
    emptyIcon->setPixmap(icons::task(ui_colors::kEmptyStateIcon).pixmap(64, 64));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyText_ = new QLabel(emptyPage);
    emptyText_->setObjectName(QStringLiteral("taskListEmpty"));
    emptyText_->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 15px;")));
    emptyLayout->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    area_->addWidget(emptyPage);
    layout->addWidget(area_, 1);

    rebuild();
    fireAndForget(loadPlans());
}

// ---- drawing ----

void TaskListWidget::showCounts() {
    const TaskListModel::Filter filters[3] = {TaskListModel::Filter::kAll, TaskListModel::Filter::kPending,
                                              TaskListModel::Filter::kCompleted};
    for (int i = 0; i < 3; ++i) chips_[i]->setState(model_.filter() == filters[i], model_.count(filters[i]));
}

void TaskListWidget::rebuild() {
    showCounts();
    if (loading_) {
        // Rows are made afresh after every load, so their marks are read from the new texts.
        area_->setCurrentIndex(0);
        return;
    }
    if (model_.filteredPlans().isEmpty()) {
        static const QString texts[3] = {QStringLiteral("暂无任务"), QStringLiteral("暂无未完成任务"),
                                         QStringLiteral("暂无已完成任务")};
        emptyText_->setText(texts[int(model_.filter())]);
        area_->setCurrentIndex(2);
        rows_.clear();
        if (listBody_) listBody_->deleteLater();
        listBody_ = nullptr;
        return;
    }
    buildRows();
    area_->setCurrentIndex(1);
}

void TaskListWidget::buildRows() {
    const int scrolled = scroll_->verticalScrollBar()->value();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("taskListBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#taskListBody { background: white; }"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QList<TaskItem*> rows;
    rows.reserve(model_.filteredPlans().size());
    for (const TaskRecord& item : model_.filteredPlans()) {
        auto* row = new TaskItem(item, theme_, body);
        connect(row, &TaskItem::toggleRequested, this, [this, item] { fireAndForget(togglePlanStatus(item)); });
        connect(row, &TaskItem::deleteRequested, this, [this, item] { fireAndForget(deletePlan(item)); });
        connect(row, &TaskItem::createReminderRequested, this,
                [this, item] { fireAndForget(createReminderFromTask(item)); });
        connect(row, &TaskItem::changed, this, [this, item] {
            model_.storeChange(item);
            showCounts();
        });
        row->dragHandle()->installEventFilter(this);
        list->addWidget(row);
        rows << row;
    }
    list->addStretch(1);
    dropLine_ = new QWidget(body);
    dropLine_->setObjectName(QStringLiteral("taskDropLine"));
    dropLine_->setAttribute(Qt::WA_StyledBackground);
    dropLine_->setStyleSheet(QStringLiteral("background: #667EEA;"));
    dropLine_->hide();
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(body);
    if (old) old->deleteLater();
    listBody_ = body;
    listLayout_ = list;
    rows_ = std::move(rows);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void TaskListWidget::setFilter(TaskListModel::Filter filter) {
    model_.setFilter(filter);
    rebuild();
}

// ---- dragging ----

int TaskListWidget::rowAt(int y) const {
    // The insertion point before which the row would land, counted with the dragged row in place.
    for (int i = 0; i < rows_.size(); ++i) {
        const QRect r = rows_[i]->geometry();
        if (y < r.center().y()) return i;
    }
    return int(rows_.size());
}

void TaskListWidget::showDropLine(int index) {
    if (!dropLine_ || rows_.isEmpty()) return;
    const int y = index < rows_.size() ? rows_[index]->geometry().top() : rows_.last()->geometry().bottom();
    dropLine_->setGeometry(0, std::max(0, y - 1), listBody_->width(), 2);
    dropLine_->show();
    dropLine_->raise();
}

bool TaskListWidget::eventFilter(QObject* watched, QEvent* event) {
    auto* handle = qobject_cast<QWidget*>(watched);
    if (!handle || handle->objectName() != QLatin1String("dragHandle") || !listBody_)
        return QWidget::eventFilter(watched, event);
    const auto rowOf = [this, handle] {
        for (int i = 0; i < rows_.size(); ++i)
            if (rows_[i]->dragHandle() == handle) return i;
        return -1;
    };
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            dragRow_ = rowOf();
            dragStartY_ = int(mouse->globalPosition().y());
            dragging_ = false;
            handle->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        case QEvent::MouseMove: {
            if (dragRow_ < 0) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (std::abs(int(mouse->globalPosition().y()) - dragStartY_) >= kDragThreshold) dragging_ = true;
            if (dragging_) showDropLine(rowAt(listBody_->mapFromGlobal(mouse->globalPosition().toPoint()).y()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (dragRow_ < 0) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int from = dragRow_;
            const bool moved = dragging_;
            dragRow_ = -1;
            dragging_ = false;
            handle->setCursor(Qt::OpenHandCursor);
            if (dropLine_) dropLine_->hide();
            if (moved) {
                const int to = rowAt(listBody_->mapFromGlobal(mouse->globalPosition().toPoint()).y());
                // Queued: the rows, this handle among them, are made afresh.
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
    if (oldIndex == newIndex || oldIndex + 1 == newIndex) {
        // Put back where it was: the list reports no move.
        if (oldIndex < 0 || oldIndex >= model_.filteredPlans().size()) return;
    }
    model_.reorder(oldIndex, newIndex);
    rebuild();
}

// ---- backend ----

QCoro::Task<> TaskListWidget::loadPlans() {
    QPointer self(this);
    const int generation = ++loadGeneration_;
    loading_ = true;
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
        if (!self || generation != loadGeneration_) co_return;
        print(QStringLiteral("✅ [TaskList] 成功获取任务: ") + QString::number(list.is_array() ? list.size() : 0) +
              QStringLiteral(" 个"));
        print(QStringLiteral("📋 [TaskList] 任务数据: ") + json::dump(list));
        model_.setPlans(list);
        loading_ = false;
        rebuild();
    } catch (const std::exception& e) {
        // Of overlapping loads the one started last decides; an older one changes nothing.
        if (!self || generation != loadGeneration_) co_return;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ [TaskList] 加载任务失败: ") + error);
        loading_ = false;
        rebuild();
        context_.snackBars.showMessage(QStringLiteral("加载失败: ") + error);
    }
}

namespace {

// The item's id for a request; a text or missing id fails the action.
qint64 requestId(const Json& item) {
    if (item.is_object() && item.contains("id") && item.at("id").is_number_integer())
        return item.at("id").get<qint64>();
    throw std::invalid_argument(
        "type '" + std::string(item.is_object() && item.contains("id") ? item.at("id").type_name() : "Null") +
        "' is not a subtype of type 'int'");
}

}  // namespace

QCoro::Task<> TaskListWidget::togglePlanStatus(TaskRecord item) {
    QPointer self(this);
    const QString status = task_text::isCompleted(*item) ? QStringLiteral("pending") : QStringLiteral("completed");
    try {
        const qint64 id = requestId(*item);
        if (category_ == kWork)
            co_await context_.api.updatePlanStatus(id, status);
        else
            co_await context_.api.updateRecord(id, status);
        if (!self) co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        const QString error = errorDisplayText(e);
        print(QStringLiteral("❌ 更新任务状态失败: ") + error);
        context_.snackBars.showMessage(QStringLiteral("更新失败: ") + error);
        co_return;
    }
    co_await loadPlans();
    if (!self) co_return;
    context_.snackBars.showMessage(
        status == QLatin1String("completed") ? QStringLiteral("已标记为完成") : QStringLiteral("已恢复为未完成"),
        kShortSnack);
}

QCoro::Task<> TaskListWidget::deletePlan(TaskRecord item) {
    QPointer self(this);
    const QString name = task_text::deleteName(*item);
    print(QStringLiteral("🗑️ [删除] 准备删除任务: ") + name + QStringLiteral(" (ID: ") +
          (item->contains("id") ? json::text(item->at("id")) : QStringLiteral("null")) + QStringLiteral(")"));
    const bool yes = co_await askToConfirm(window(), QStringLiteral("deleteTaskConfirm"), QStringLiteral("确认删除"),
                                           QStringLiteral("确定要删除任务\"") + name + QStringLiteral("\"吗？"),
                                           QStringLiteral("删除"), true);
    if (!self || !yes) co_return;
    print(QStringLiteral("✅ [删除] 用户确认删除"));
    try {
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
    // Gone from the backend, so not sent again with the next save.
    model_.dropChange(*item);
    co_await loadPlans();
    if (!self) co_return;
    context_.snackBars.showMessage(QStringLiteral("已删除"), kShortSnack);
}

QCoro::Task<> TaskListWidget::saveAllChanges() {
    QPointer self(this);
    if (!model_.hasPendingChanges()) {
        context_.snackBars.showMessage(QStringLiteral("没有需要保存的修改"));
        co_return;
    }
    const QList<TaskListModel::PendingChange> changes = model_.pendingChanges();
    // One save at a time: a second click while this one runs would send every change twice.
    save_->setEnabled(false);
    struct Enable {
        QPointer<QPushButton> button;
        ~Enable() {
            if (button) button->setEnabled(true);
        }
    } enable{save_};
    int savedCount = 0;
    QList<QString> failedKeys;
    try {
        for (const TaskListModel::PendingChange& change : changes) {
            const Json& copy = change.copy;
            try {
                const qint64 id = requestId(copy);
                const Json title = copy.value("title", Json());
                const Json order = copy.value("sort_order", Json());
                if (!order.is_null() && !order.is_number_integer())
                    throw std::invalid_argument("sort_order is not an integer");
                const std::optional<qint64> sortOrder =
                    order.is_null() ? std::nullopt : std::optional<qint64>(order.get<qint64>());
                if (category_ == kWork) {
                    if (!title.is_null() && !title.is_string()) throw std::invalid_argument("title is not a text");
                    const std::optional<QString> text =
                        title.is_null() ? std::nullopt : std::optional<QString>(json::text(title));
                    co_await context_.api.updatePlan(id, text, sortOrder);
                } else {
                    if (!title.is_string()) throw std::invalid_argument("title is not a text");
                    const QString text = json::text(title);
                    print(QStringLiteral("📝 [保存] 更新记录: ID=") + QString::number(id) + QStringLiteral(", 标题=") +
                          text + QStringLiteral(", sort_order=") +
                          (sortOrder ? QString::number(*sortOrder) : QStringLiteral("null")));
                    co_await context_.api.updateRecordTitle(id, text, sortOrder);
                }
                if (!self) co_return;
                ++savedCount;
            } catch (const std::exception& e) {
                if (!self) co_return;
                print(QStringLiteral("保存任务 ") + json::text(copy.value("id", Json())) + QStringLiteral(" 失败: ") +
                      errorDisplayText(e));
                failedKeys << change.key;
            }
        }
        // What failed stays waiting, so the next "保存" tries it again.
        model_.keepChanges(failedKeys);
        co_await loadPlans();
        if (!self) co_return;
    } catch (const std::exception& e) {
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("保存失败: ") + errorDisplayText(e));
        co_return;
    }
    if (!failedKeys.isEmpty()) {
        context_.snackBars.showMessage(QStringLiteral("成功保存 ") + QString::number(savedCount) +
                                           QStringLiteral(" 个，失败 ") + QString::number(failedKeys.size()) +
                                           QStringLiteral(" 个"),
                                       SnackBarHost::kDefaultDuration, SnackBarHost::Tone::kWarning);
        co_return;
    }
    QPointer box(
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("保存成功"),
                        QStringLiteral("已保存 ") + QString::number(savedCount) + QStringLiteral(" 个任务的修改"),
                        QMessageBox::NoButton, window()));
    box->setObjectName(QStringLiteral("taskSavedDialog"));
    QPushButton* ok = box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("taskSavedOk"));
    ok->setAccessibleName(QStringLiteral("确定"));
    box->setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    box->open();
    co_await untilSignal(static_cast<QDialog*>(box.data()), &QDialog::finished, this);
    const bool confirmed = box && box->clickedButton() == ok;
    if (box) box->deleteLater();
    if (!self || !confirmed) co_return;
    Q_EMIT saved();
}

QCoro::Task<> TaskListWidget::createReminderFromTask(TaskRecord item) {
    QPointer self(this);
    const QDateTime now = context_.clock.now().toLocalTime();
    const QDateTime tomorrow = now.addSecs(24 * 3600);
    QPointer dialog(new QDialog(window()));
    dialog->setObjectName(QStringLiteral("taskReminderDialog"));
    dialog->setWindowTitle(QStringLiteral("创建提醒"));
    dialog->setModal(true);
    dialog->setMinimumWidth(440);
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
    PageContext* context = &context_;
    QPointer widget(this);
    connect(save, &QPushButton::clicked, dialog, [context, widget, dialog = dialog.data(), form, save] {
        const QString text = form->content().trimmed();
        if (text.isEmpty()) {
            context->snackBars.showMessage(QStringLiteral("请输入提醒内容"));
            return;
        }
        const QString when =
            QDateTime(form->date(), QTime(form->time().hour(), form->time().minute(), 0)).toString(Qt::ISODateWithMs);
        const QString repeat = form->repeatType();
        save->setEnabled(false);
        fireAndForget([](PageContext* context, QPointer<TaskListWidget> widget, QPointer<QDialog> dialog,
                         QPointer<QPushButton> save, QString text, QString when, QString repeat) -> QCoro::Task<> {
            try {
                co_await context->api.addReminder(text, when, repeat);
                if (!widget || !dialog) co_return;
                dialog->accept();
                context->snackBars.showMessage(QStringLiteral("✅ 提醒已创建"));
            } catch (const std::exception& e) {
                if (!widget || !dialog) co_return;
                if (save) save->setEnabled(true);
                context->snackBars.showMessage(QStringLiteral("创建提醒失败: ") + errorDisplayText(e));
            }
        }(context, widget, dialog, save, text, when, repeat));
    });
    dialog->open();
    try {
        co_await untilSignal(dialog.data(), &QDialog::finished, this);
    } catch (const OwnerGone&) {
        if (dialog) dialog->deleteLater();
        throw;
    }
    if (dialog) dialog->deleteLater();
}

// ---- the sheet ----

QCoro::Task<bool> showTaskListSheet(PageContext& context, QWidget* host, QString category,
                                    std::optional<QString> theme) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("taskEditSheet"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 2, 8, 6);
    auto* name = new QLabel(category, body);
    name->setObjectName(QStringLiteral("taskSheetTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    header->addWidget(name, 1);
    auto* close = new QToolButton(body);
    close->setObjectName(QStringLiteral("taskSheetClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("✕"));
    close->setStyleSheet(QStringLiteral("font-size: 18px;"));
    header->addWidget(close);
    layout->addLayout(header);
    auto* divider = new QWidget(body);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(themedStyleSheet(QStringLiteral("background: @surfaceGrey;")));
    layout->addWidget(divider);
    auto* list = new TaskListWidget(context, category, std::move(theme), body);
    layout->addWidget(list, 1);

    BottomSheet::Options options;
    options.heightFraction = 0.8;
    options.minFraction = 0.5;
    options.maxFraction = 0.95;
    QPointer sheet(new BottomSheet(host, body, options));
    sheet->panel()->setStyleSheet(
        QStringLiteral("#bottomSheetPanel { background: white; border-top-left-radius: 20px;"
                       " border-top-right-radius: 20px; }"));
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] {
        if (sheet) sheet->finish();
    });
    QObject::connect(list, &TaskListWidget::saved, sheet, [sheet] {
        if (sheet) sheet->finish(true);
    });
    sheet->open();
    const QVariant result = co_await sheet->result();
    co_return result.isValid() && result.toBool();
}
