/*
 * Shows the chat page's sideways row of quick buttons and the dialogs that manage custom
 * categories. Four independent loads fill data_ from the backend, and each one rebuilds the row
 * when it lands. sortedQuickButtons turns data_ into the row's order, and rebuild swaps in a whole
 * new row widget while keeping the sideways scroll offset. A tap collapses the area, records the
 * use, then opens the management dialog or emits reminderRequested or sendRequested. Each dialog
 * is a coroutine that opens, awaits finished and only then acts on the choice, checking through a
 * QPointer after each await that the area still exists.
 */
#include "pages/chat/quick_button_area.h"

#include "async/async.h"
#include "async/attempt.h"
#include "async/owned_wait.h"
#include "pages/page_context.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"
#include "widgets/text_limit.h"

#include <QCheckBox>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quick_buttons {

// Compares after trimming and lowering, so " Assistant " and "ASSISTANT" both match; the list's
// entries must therefore be in lower case.
bool isLegacyQuickCategoryName(const QString& name) {
    // The display title in lower case, the assistant's former names and a retired smart-home
    // category.
    static const QStringList legacy{QStringLiteral("tovimo"), QStringLiteral("ai助理"), QStringLiteral("智能助理"),
                                    QStringLiteral("assistant"), QStringLiteral("智能家居")};
    return legacy.contains(name.trimmed().toLower());
}

// Returns a new array of the entries, in their order, whose name is neither blank nor legacy;
// anything that is not an array gives an empty array, so callers can store the result unchecked.
Json filterReviewSafeCategories(const Json& list) {
    Json out = Json::array();
    if (!list.is_array()) return out;
    for (const Json& category : list) {
        if (!json::has(category, "name")) continue;
        const QString name = json::text(category.at("name"));
        if (name.trimmed().isEmpty() || isLegacyQuickCategoryName(name)) continue;
        out.push_back(category);
    }
    return out;
}

namespace {
// Entries without a "name" key are skipped rather than given an empty name.
QStringList namesOf(const Json& categories) {
    QStringList out;
    for (const Json& category : categories)
        if (json::has(category, "name")) out << json::text(category.at("name"));
    return out;
}
}  // namespace

// The row's order: kReminder first unless hidden; then kWork, the enabled system categories and
// the custom categories, minus hidden ones, by usage from most to least; kCustom always last.
// stable_sort keeps the gathering order among equal counts, and a name missing from usage counts
// as 0. Example: [kWork, A, B] with usage {A: 3, kWork: 1} gives [kReminder, A, kWork, B,
// kCustom].
QStringList sortedQuickButtons(const ButtonData& data) {
    QStringList names{kWork};
    names << namesOf(data.enabledSystemCategories) << namesOf(data.customCategories);
    names.removeIf([&](const QString& name) { return data.hidden.contains(name); });
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return data.usage.value(a, 0) > data.usage.value(b, 0);
    });
    QStringList row;
    // kReminder stays out of the sort, so no usage count moves it from the front.
    if (!data.hidden.contains(kReminder)) row << kReminder;
    row << names << kCustom;
    return row;
}

// The buttons the hide dialog offers a box for. kCustom is never among them, so the way into the
// management dialog cannot be hidden.
QStringList hideableButtons(const ButtonData& data) {
    QStringList names{kWork, kReminder};
    names << namesOf(data.enabledSystemCategories) << namesOf(data.customCategories);
    return names;
}

// Takes the count as an integer, as a float cut toward zero (3.7 gives 3; NaN or infinity give 0)
// or as a string (" 12 " gives 12; a non-number gives 0). A missing key or any other type gives 0.
qint64 affectedTasks(const Json& answer) {
    if (!json::has(answer, "affected_tasks")) return 0;
    const Json& value = answer.at("affected_tasks");
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? qint64(number) : 0;
    }
    if (value.is_string()) return json::text(value).trimmed().toLongLong();
    return 0;
}

}  // namespace quick_buttons

using namespace quick_buttons;

namespace {

// autoDefault off: in a QDialog an auto-default button becomes the default when it has focus and
// takes Enter. Only a button given setDefault explicitly answers Enter.
QPushButton* dialogButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    return button;
}

// A name as a button's text: an "&" in it is a character, not a keyboard mnemonic.
QString buttonText(const QString& name) {
    QString text = name;
    // Example: "A&B" becomes "A&&B", which shows as "A&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A dialog of the area: a window of its own that goes with the area, and so with the chat page,
// so that nothing it resumes reaches an area that is gone.
QDialog* newDialog(const QString& objectName, const QString& title, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    // It goes with the chat page the area is in, even when that page is only replaced.
    closeWithPage(dialog, parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    // The heading is the layout's first widget; callers add their content under it, and actionRow
    // appends the buttons at the end.
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(heading);
    return dialog;
}

// A row of the dialog's own buttons at the right.
QHBoxLayout* actionRow(QDialog* dialog) {
    // The stretch before the buttons pushes them to the right edge.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Assumes the dialog's layout is a QVBoxLayout, as both newDialog and confirmDeleteCategory
    // set it.
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    return row;
}

// The quick buttons' pill: a white ground of its own, so that it reads on every chat ground, a
// dark theme's and a picture's included.
QString chipStyleSheet(const QColor& color) {
    // The text color goes in through %1 after themedStyleSheet has run, so only that color differs
    // from one chip to another.
    return themedStyleSheet(QStringLiteral("QToolButton { background: white; color: %1; font-size: 14px; "
                                           "font-weight: 500; border: 1px solid @hairline; border-radius: 15px; "
                                           "padding: 5px 14px; } QToolButton:hover { background: @menuHover; }"))
        .arg(color.name());
}

// The row scrolls sideways when it is wider than the page: a wheel turned over it moves it, and
// then a scroll bar under it shows that there is more and lets a mouse drag it there, so that no
// button is cut without a way to reach it. Where more lies beyond an edge, the row fades out
// towards it: a button there reads as one scrolled out of sight, not as one cut off.
class SidewaysScroll : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget* parent) : QScrollArea(parent) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both signals redo the fade: scrolling moves the edges, and a new range from a resized or
        // replaced row can add or remove content beyond them.
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &SidewaysScroll::fadeEdges);
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &SidewaysScroll::fadeEdges);
    }
    // The fade over the edges that have more beyond them, in the row's own coordinates.
    void fadeEdges() {
        QWidget* row = widget();
        if (!row) return;
        const QScrollBar* bar = horizontalScrollBar();
        // Whether content lies left of, and right of, the visible part.
        const bool before = bar->value() > bar->minimum();
        const bool after = bar->value() < bar->maximum();
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
        // With nothing beyond either edge, the effect is removed entirely instead of being left as
        // a fully opaque mask.
        if (!before && !after) {
            if (fade) row->setGraphicsEffect(nullptr);
            return;
        }
        if (!fade) {
            fade = new QGraphicsOpacityEffect(row);
            fade->setOpacity(1.0);  // Qt's default is 0.7: only the mask fades
            row->setGraphicsEffect(fade);
        }
        // The mask lies in row coordinates, so the visible window runs from the scroll value to
        // that value plus the viewport width.
        const qreal left = bar->value(), right = bar->value() + viewport()->width();
        QLinearGradient mask(left, 0, right, 0);
        // kFade pixels as a fraction of the visible width, capped at 0.4 so the two fades never
        // meet. At 320 px wide this gives 32/320 = 0.1; at 60 px it would be 0.53 and is cut to
        // 0.4. The max with 1 keeps a zero width from dividing by zero.
        const qreal edge = std::min<qreal>(0.4, kFade / std::max<qreal>(1, right - left));
        // Transparent at an edge only where more lies beyond it; the other edge stays black, which
        // means fully shown.
        mask.setColorAt(0, before ? QColor(0, 0, 0, 0) : QColor(Qt::black));
        mask.setColorAt(edge, Qt::black);
        mask.setColorAt(1 - edge, Qt::black);
        mask.setColorAt(1, after ? QColor(0, 0, 0, 0) : QColor(Qt::black));
        fade->setOpacityMask(mask);
    }
    // As high as the row, and the scroll bar when the row is wider than the sight.
    void fitHeight() {
        QWidget* row = widget();
        if (!row) return;
        // When the row's minimum width exceeds the area's width, room for the horizontal bar is
        // added under the row so the bar does not cover the buttons.
        const bool wider = row->minimumSizeHint().width() > width();
        setFixedHeight(row->sizeHint().height() + (wider ? horizontalScrollBar()->sizeHint().height() : 0));
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        // A sideways wheel or touchpad motion is used as it is; otherwise the vertical turn
        // scrolls sideways.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        // Half the angle delta, in pixels, subtracted: one 120-unit notch moves 60 px, and turning
        // down (negative y) moves toward the row's right end.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
        // Accepted so the wheel event does not propagate to the parent widgets.
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override {
        // The base class runs first so the viewport has its new size before the height and fade
        // are measured from it.
        QScrollArea::resizeEvent(event);
        fitHeight();
        fadeEdges();
    }

private:
    static constexpr qreal kFade = 32;
};

}  // namespace

QuickButtonArea::QuickButtonArea(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("quickButtonArea"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(0);
    scroll_ = new SidewaysScroll(this);
    scroll_->setObjectName(QStringLiteral("quickButtonScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // widgetResizable lets the row grow to the viewport's width, where its trailing stretch takes
    // up the spare room.
    scroll_->setWidgetResizable(true);
    // Transparent so the chat's ground shows between the chips.
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, #quickButtonRow { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);
    expand_ = new QToolButton(this);
    expand_->setObjectName(QStringLiteral("quickButtonsExpand"));
    expand_->setAccessibleName(QStringLiteral("展开快捷按钮"));
    expand_->setToolTip(QStringLiteral("展开快捷按钮"));
    expand_->setIcon(icons::arrowBack(ui_colors::kIconStrong));
    expand_->setIconSize(QSize(18, 18));
    // On the chip's white ground like the buttons it brings back: the bare arrow would stand on
    // the chat's ground, which may be dark.
    expand_->setStyleSheet(chipStyleSheet(ui_colors::kIconStrong) +
                           QStringLiteral(" QToolButton { padding: 5px 10px; }"));
    // The arrow only restores the visible state; setState rebuilds the row.
    connect(expand_, &QToolButton::clicked, this, [this] { setState(QuickButtonState::kVisible); });
    layout->addWidget(expand_, 0, Qt::AlignRight);
    // Applies the initial state_ so the visibility matches it before any load arrives.
    rebuild();
}

void QuickButtonArea::setState(QuickButtonState state) {
    // rebuild runs even when nothing changed, so a call with the same state also refreshes the
    // row; stateChanged fires only on a real change.
    const bool changed = state != state_;
    state_ = state;
    rebuild();
    if (changed) Q_EMIT stateChanged(state_);
}

QStringList QuickButtonArea::buttonNames() const { return sortedQuickButtons(data_); }

void QuickButtonArea::showSnackBar(const QString& text, QWidget* from) {
    SnackBarHost::of(from, context_.snackBars).showMessage(text);
}

void QuickButtonArea::rebuild() {
    // kHidden hides the whole area and kCollapsed shows only the expand arrow. Only kVisible
    // builds a row, so loads that land while collapsed just update data_ and wait for the next
    // rebuild.
    setVisible(state_ != QuickButtonState::kHidden);
    scroll_->setVisible(state_ == QuickButtonState::kVisible);
    expand_->setVisible(state_ == QuickButtonState::kCollapsed);
    if (state_ != QuickButtonState::kVisible) return;
    // A fresh row each time: the order, the names and the hidden set can all have changed.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("quickButtonRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QString& name : sortedQuickButtons(data_)) layout->addWidget(buildQuickButton(name));
    layout->addStretch(1);
    // The offset is read before the old row goes and set back once the new row is in and sized, so
    // the user's scroll place survives a rebuild.
    const int offset = scroll_->horizontalScrollBar()->value();
    // takeWidget hands the old row back, and delete destroys it along with its buttons.
    delete scroll_->takeWidget();
    scroll_->setWidget(row);
    row_ = row;
    static_cast<SidewaysScroll*>(scroll_)->fitHeight();
    scroll_->horizontalScrollBar()->setValue(offset);
    // Redone for the restored offset and the new row's width.
    static_cast<SidewaysScroll*>(scroll_)->fadeEdges();
}

QToolButton* QuickButtonArea::buildQuickButton(const QString& name) {
    auto* button = new QToolButton;
    // The object name carries the button's name, so each button can be found by it.
    button->setObjectName(QStringLiteral("quickButton:") + name);
    button->setText(buttonText(name));
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    // The reminder's chip uses kErrorText as its text color; every other chip uses kNearBlack.
    button->setStyleSheet(chipStyleSheet(name == kReminder ? ui_colors::kErrorText : ui_colors::kNearBlack));
    // name is copied into the lambda; each click starts tap as a detached coroutine.
    connect(button, &QToolButton::clicked, this, [this, name] { fireAndForget(tap(name)); });
    return button;
}

// ---- loads ----

void QuickButtonArea::loadAll() {
    // The four loads run at the same time and fill separate fields of data_. Each rebuilds when it
    // lands, so the row fills in whatever order the answers come, and one failure leaves the
    // others shown.
    fireAndForget(loadCustomCategories());
    fireAndForget(loadEnabledSystemCategories());
    fireAndForget(loadButtonUsageStats());
    fireAndForget(loadHiddenButtons());
}

namespace {

// Awaits one of the loads; its failure is only logged ("❌ 加载" + what + "失败: ").
template <typename T>
QCoro::Task<std::optional<T>> loadOrLog(QCoro::Task<T> request, QString what) {
    // attempt turns a thrown failure into a result value, so the caller sees an empty optional
    // rather than an exception.
    Attempt<T> result = co_await attempt(std::move(request));
    if (!result.ok())
        print(QStringLiteral("❌ 加载") + what + QStringLiteral("失败: ") + errorDisplayText(result.failure));
    co_return std::move(result.value);
}

void logLoaded(const QString& what, qsizetype count) {
    print(QStringLiteral("✅ 加载") + what + QStringLiteral("成功: ") + QString::number(count) + QStringLiteral(" 个"));
}

}  // namespace

QCoro::Task<> QuickButtonArea::loadCustomCategories() {
    // self catches an area destroyed while the request was in flight; it is checked before data_
    // is touched.
    QPointer self(this);
    const QString what = QStringLiteral("自定义类别");
    QCoro::Task<Json> request = context_.api.getCustomCategories();
    const std::optional<Json> list = co_await loadOrLog(std::move(request), what);
    // A failed load keeps whatever data_ held before, so a failure does not empty the row.
    if (!self || !list) co_return;
    // Filtered on arrival, so legacy and nameless categories never reach the row, the hide and
    // delete dialogs, or the add dialog's count.
    data_.customCategories = filterReviewSafeCategories(*list);
    logLoaded(what, qsizetype(data_.customCategories.size()));
    rebuild();
}

QCoro::Task<> QuickButtonArea::loadEnabledSystemCategories() {
    QPointer self(this);
    const QString what = QStringLiteral("已启用系统类别");
    QCoro::Task<Json> request = context_.api.getEnabledSystemCategories();
    const std::optional<Json> list = co_await loadOrLog(std::move(request), what);
    if (!self || !list) co_return;
    data_.enabledSystemCategories = filterReviewSafeCategories(*list);
    logLoaded(what, qsizetype(data_.enabledSystemCategories.size()));
    rebuild();
}

QCoro::Task<> QuickButtonArea::loadButtonUsageStats() {
    QPointer self(this);
    const QString what = QStringLiteral("按键使用统计");
    QCoro::Task<QMap<QString, qint64>> request = context_.api.getButtonUsageStats();
    const std::optional<QMap<QString, qint64>> usage = co_await loadOrLog(std::move(request), what);
    if (!self || !usage) co_return;
    // Replaced whole, including any counts that tap added locally since the last load.
    data_.usage = *usage;
    logLoaded(what, usage->size());
    rebuild();
}

QCoro::Task<> QuickButtonArea::loadHiddenButtons() {
    QPointer self(this);
    const QString what = QStringLiteral("隐藏按键列表");
    QCoro::Task<QStringList> request = context_.api.getHiddenButtons();
    const std::optional<QStringList> hidden = co_await loadOrLog(std::move(request), what);
    if (!self || !hidden) co_return;
    // Replaced whole; the hide dialog later edits this same list in place.
    data_.hidden = *hidden;
    logLoaded(what, hidden->size());
    rebuild();
}

// ---- a tap ----

QCoro::Task<> QuickButtonArea::tap(QString name) {
    QPointer self(this);
    // Collapsed before any await, so the row closes as soon as it is tapped.
    setState(QuickButtonState::kCollapsed);
    // kCustom is not counted; every other button records its use before its action runs.
    if (name != kCustom) {
        try {
            co_await context_.api.recordButtonUsage(name);
            if (!self) co_return;
            // The local count rises only after the backend has taken the use, and the rebuild
            // shows the new order without a reload.
            data_.usage[name] = data_.usage.value(name, 0) + 1;
            rebuild();
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            print(QStringLiteral("记录按键使用失败: ") + errorDisplayText(e));
        }
        // Checked again because the path through the catch also awaited.
        if (!self) co_return;
    }
    // The dialog is awaited, so tap ends only when the whole management flow has.
    if (name == kCustom)
        co_await showCustomCategoryManageDialog();
    else if (name == kReminder)
        Q_EMIT reminderRequested();
    else
        Q_EMIT sendRequested(name);
}

// ---- the dialogs ----

QCoro::Task<> QuickButtonArea::showCustomCategoryManageDialog() {
    // chosen lives in this coroutine frame. The entries' lambdas write to it by reference, which
    // holds because the frame waits for finished below.
    QPointer self(this);
    QPointer dialog(newDialog(QStringLiteral("categoryManageDialog"), QStringLiteral("自定义类别管理"), this));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    int chosen = -1;
    // Entries 0 to 2 map to the switch below: add, hide, delete. The third has no subtitle.
    const struct {
        const char* objectName;
        const char* title;
        const char* subtitle;
    } entries[] = {{"manageAddCategory", "新增类别", "创建完全自定义的类别"},
                   {"manageHideButtons", "隐藏按键", "选择要隐藏的快捷按键"},
                   {"manageDeleteCategory", "删除类别", nullptr}};
    for (int i = 0; i < 3; ++i) {
        const QString title = QString::fromUtf8(entries[i].title);
        QString text = title;
        // The subtitle goes on a second line of the same button, while the accessible name stays
        // the title alone.
        if (entries[i].subtitle) text += QLatin1Char('\n') + QString::fromUtf8(entries[i].subtitle);
        auto* entry = dialogButton(text, QString::fromLatin1(entries[i].objectName), dialog);
        entry->setAccessibleName(title);
        entry->setStyleSheet(themedStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border: none; border-radius: 6px; } "
                           "QPushButton:hover { background: @menuHover; }")));
        // The index is set before accept, so when finished arrives, chosen tells which entry was
        // picked; cancel leaves it at -1.
        connect(entry, &QPushButton::clicked, dialog, [dialog, &chosen, i] {
            chosen = i;
            dialog->accept();
        });
        layout->addWidget(entry);
    }
    auto* cancel = dialogButton(QStringLiteral("取消"), QStringLiteral("manageCancel"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actionRow(dialog)->addWidget(cancel);
    // open rather than exec: the dialog is window-modal without a nested event loop, and the
    // coroutine waits on finished instead.
    dialog->open();
    co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    // The next dialog opens only after this one has finished, so only one of these dialogs is on
    // screen at a time.
    dialog->deleteLater();
    if (!self) co_return;
    switch (chosen) {
        case 0:
            co_await showAddCategoryDialog();
            break;
        case 1:
            co_await showHideButtonDialog();
            break;
        case 2:
            co_await showDeleteCategoryDialog();
            break;
        default:
            break;
    }
}

QCoro::Task<> QuickButtonArea::showAddCategoryDialog() {
    QPointer self(this);
    QPointer dialog(newDialog(QStringLiteral("addCategoryDialog"), QStringLiteral("新增类别"), this));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("categoryNameField"));
    field->setAccessibleName(QStringLiteral("类别名称"));
    field->setPlaceholderText(QStringLiteral("请输入类别名称（最多10个字符）"));
    layout->addWidget(field);
    auto* counter = new QLabel(QStringLiteral("0/%1").arg(kMaxNameLength), dialog);
    counter->setObjectName(QStringLiteral("categoryNameCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint;")));
    // limitTextLength gets the field, the limit and the counter label that starts at
    // 0/kMaxNameLength.
    limitTextLength(field, kMaxNameLength, counter);
    layout->addWidget(counter);
    // The count comes from data_ as last loaded, not from the backend at this moment.
    auto* count = new QLabel(QStringLiteral("当前已有 ") + QString::number(data_.customCategories.size()) +
                                 QStringLiteral(" 个自定义类别，最多可添加20个"),
                             dialog);
    count->setObjectName(QStringLiteral("categoryCountLine"));
    count->setStyleSheet(themedStyleSheet(QStringLiteral("color: @subtleText;")));
    layout->addWidget(count);
    auto* row = actionRow(dialog);
    auto* cancel = dialogButton(QStringLiteral("取消"), QStringLiteral("addCategoryCancel"), dialog);
    auto* confirm = dialogButton(QStringLiteral("确定"), QStringLiteral("addCategoryConfirm"), dialog);
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, field, confirm, cancel] {
        // The checks run on the trimmed name. A failed check shows a snack bar on the dialog and
        // leaves it open.
        const QString name = field->text().trimmed();
        if (name.isEmpty()) return showSnackBar(QStringLiteral("类别名称不能为空"), dialog);
        // The cap is checked against the locally loaded list of custom categories.
        if (data_.customCategories.size() >= kMaxCustomCategories)
            return showSnackBar(QStringLiteral("自定义类别已达上限（最多20个）"), dialog);
        // One request at a time, and the dialog stays until it is answered: a second press would
        // add the category twice.
        auto guard = std::make_unique<SavingGuard>(dialog, confirm, QList<QWidget*>{cancel});
        fireAndForget(addCategory(dialog, std::move(guard), name));
    });
    field->setFocus();
    dialog->open();
    co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    dialog->deleteLater();
}

QCoro::Task<> QuickButtonArea::addCategory(QPointer<QDialog> dialog, std::unique_ptr<SavingGuard> guard,
                                           QString name) {
    // The guard now belongs to this coroutine and lives until it is reset below.
    QPointer self(this);
    QCoro::Task<Json> adding = context_.api.addCustomCategory(name);
    const Attempt<Json> result = co_await attempt(std::move(adding));
    // Released as soon as the answer arrives, before the self check, so it goes even when the area
    // is gone.
    guard.reset();
    if (!self) co_return;
    // On failure the dialog stays open with the typed name, for another try.
    if (!result.ok()) {
        showSnackBar(QStringLiteral("添加失败: ") + errorDisplayText(result.failure), dialog);
        co_return;
    }
    showSnackBar(QStringLiteral("添加成功"));
    // The dialog may already be closed, hence the check before accept.
    if (dialog) dialog->accept();
    // The whole sequence runs here, whatever became of the dialog: the row shows the new button.
    co_await loadCustomCategories();
}

QCoro::Task<> QuickButtonArea::showHideButtonDialog() {
    QPointer self(this);
    QPointer dialog(newDialog(QStringLiteral("hideButtonDialog"), QStringLiteral("隐藏按键"), this));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* note = new QLabel(QStringLiteral("选择要隐藏的快捷按键（打勾的按键将被隐藏）"), dialog);
    note->setObjectName(QStringLiteral("hideButtonNote"));
    note->setWordWrap(true);
    note->setStyleSheet(themedStyleSheet(QStringLiteral("color: @subtleText;")));
    layout->addWidget(note);
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    // One box per hideable button, checked when that button is hidden now.
    for (const QString& name : hideableButtons(data_)) {
        auto* box = new QCheckBox(buttonText(name), list);
        box->setObjectName(QStringLiteral("hideButton:") + name);
        box->setAccessibleName(name);
        box->setChecked(data_.hidden.contains(name));
        // A click asks the backend; the box shows what the backend took.
        connect(box, &QCheckBox::clicked, this, [this, box, name](bool hide) {
            // The click has already toggled the box. It is set back and disabled until the backend
            // answers, so it never shows a state the backend has not taken.
            box->setChecked(!hide);
            box->setEnabled(false);
            // Everything comes in as parameters, not captures: this lambda object is gone once
            // fireAndForget has started it, while a coroutine's parameters are copied into its
            // frame and live as long as it does.
            auto change = [](QuickButtonArea* area, QPointer<QuickButtonArea> self, QPointer<QCheckBox> box,
                             QString name, bool hide) -> QCoro::Task<> {
                QCoro::Task<> request =
                    hide ? area->context_.api.hideButton(name) : area->context_.api.showButton(name);
                const Attempt<void> result = co_await attempt(std::move(request));
                // area is used only after self shows it still exists.
                if (!self) co_return;
                if (box) box->setEnabled(true);
                // On failure the box keeps its previous state and the dialog stays open.
                if (!result.ok()) {
                    area->showSnackBar((hide ? QStringLiteral("隐藏失败: ") : QStringLiteral("显示失败: ")) +
                                           errorDisplayText(result.failure),
                                       box ? box->window() : nullptr);
                    co_return;
                }
                // Keeps data_.hidden free of duplicates and in step with the backend without
                // reloading it.
                if (hide && !area->data_.hidden.contains(name)) area->data_.hidden << name;
                if (!hide) area->data_.hidden.removeAll(name);
                if (box) box->setChecked(hide);
                // The row drops or regains the button while the dialog is still open.
                area->rebuild();
            };
            fireAndForget(change(this, QPointer(this), box, name, hide));
        });
        column->addWidget(box);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    auto* done = dialogButton(QStringLiteral("完成"), QStringLiteral("hideButtonDone"), dialog);
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    actionRow(dialog)->addWidget(done);
    dialog->resize(360, 420);
    dialog->open();
    co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    dialog->deleteLater();
}

QCoro::Task<> QuickButtonArea::showDeleteCategoryDialog() {
    QPointer self(this);
    // With no custom categories only a snack bar shows, and no dialog opens.
    if (data_.customCategories.empty()) {
        showSnackBar(QStringLiteral("暂无可删除的类别"));
        co_return;
    }
    QPointer dialog(newDialog(QStringLiteral("deleteCategoryDialog"), QStringLiteral("删除类别"), this));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* heading = new QLabel(QStringLiteral("自定义类别"), dialog);
    heading->setStyleSheet(themedStyleSheet(QStringLiteral("color: @subtleText; font-weight: 600;")));
    layout->addWidget(heading);
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    // The category JSON picked by a trash button; it stays empty after cancel or a close.
    std::optional<Json> chosen;
    for (const Json& category : data_.customCategories) {
        const QString name = json::has(category, "name") ? json::text(category.at("name")) : QString();
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(name, list);
        // PlainText, so a category name is never read as rich text.
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label, 1);
        auto* remove = new QToolButton(list);
        remove->setObjectName(QStringLiteral("deleteCategory:") + name);
        remove->setAccessibleName(QStringLiteral("删除 ") + name);
        remove->setToolTip(QStringLiteral("删除"));
        remove->setIcon(icons::trash(ui_colors::kDanger));
        remove->setIconSize(QSize(18, 18));
        remove->setAutoRaise(true);
        // category is captured by value, so the chosen entry does not depend on data_ staying as
        // it was while the dialog is open.
        connect(remove, &QToolButton::clicked, dialog, [dialog, &chosen, category] {
            chosen = category;
            dialog->accept();
        });
        row->addWidget(remove);
        column->addLayout(row);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    auto* cancel = dialogButton(QStringLiteral("取消"), QStringLiteral("deleteCategoryCancel"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actionRow(dialog)->addWidget(cancel);
    dialog->resize(340, 360);
    dialog->open();
    co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    dialog->deleteLater();
    // Deleting does not start here: it runs through three confirmations, starting at level 0.
    if (!self || !chosen) co_return;
    co_await confirmDeleteCategory(*chosen, 0);
}

// Recursive: warningCount picks one of the three levels, and each accepted dialog calls the next
// level. Only the third level, index 2, sends the delete request. A cancel at any level ends the
// flow.
QCoro::Task<> QuickButtonArea::confirmDeleteCategory(Json category, int warningCount) {
    QPointer self(this);
    struct Level {
        const char* title;
        const char* before;
        const char* after;
        const char* warning;
        QColor color;
        const char* confirm;
    };
    const Level levels[] = {
        {"⚠️ 第一次警告", "确定要删除类别", "吗？", "删除后，该类别下的所有任务将失去分类标记。",
         QColor(0xFF, 0x98, 0x00), "继续"},
        {"⚠️⚠️ 第二次警告", "再次确认：真的要删除类别", "吗？", "此操作不可恢复！",
         QColor(0xFF, 0x57, 0x22), "继续"},
        {"🚨 最后警告", "最后确认：删除类别", "？", "删除后无法恢复，请谨慎操作！", QColor(0xF4, 0x43, 0x36),
         "确认删除"},
    };
    // A count outside 0 to 2 returns without a dialog, which keeps the levels index in bounds.
    if (warningCount < 0 || warningCount > 2) co_return;
    const Level& level = levels[warningCount];
    const QString name = json::has(category, "name") ? json::text(category.at("name")) : QString();
    // Built here rather than with newDialog because the title takes the level's color;
    // closeWithPage ties it to the page in the same way.
    QPointer dialog(new QDialog(this));
    closeWithPage(dialog, this);
    dialog->setObjectName(QStringLiteral("deleteWarning%1").arg(warningCount));
    dialog->setWindowTitle(QString::fromUtf8(level.title));
    dialog->setAccessibleName(dialog->windowTitle());
    dialog->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QString::fromUtf8(level.title), dialog);
    title->setObjectName(QStringLiteral("deleteWarningTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(level.color.name()));
    layout->addWidget(title);
    // The name sits in double quotes between the level's before and after texts, followed by a
    // blank line and the warning.
    auto* text =
        new QLabel(QString::fromUtf8(level.before) + QLatin1Char('"') + name + QLatin1Char('"') +
                       QString::fromUtf8(level.after) + QStringLiteral("\n\n") + QString::fromUtf8(level.warning),
                   dialog);
    text->setObjectName(QStringLiteral("deleteWarningText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = actionRow(dialog);
    auto* cancel = dialogButton(QStringLiteral("取消"), QStringLiteral("deleteWarningCancel"), dialog);
    auto* confirm = dialogButton(QString::fromUtf8(level.confirm), QStringLiteral("deleteWarningConfirm"), dialog);
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; }").arg(level.color.name()));
    row->addWidget(cancel);
    row->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // finished carries the dialog's result code, which tells accept from reject.
    const int result = co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    dialog->deleteLater();
    if (!self || result != QDialog::Accepted) co_return;
    if (warningCount < 2) {
        // category is moved on, so the same JSON reaches the final step.
        co_await confirmDeleteCategory(std::move(category), warningCount + 1);
        co_return;
    }
    // lenientId reads the "id" key; without one, no request is sent and only the snack bar shows.
    const std::optional<qint64> id = json::lenientId(category, "id");
    if (!id) {
        showSnackBar(QStringLiteral("删除失败: Exception: 类别没有编号"));
        co_return;
    }
    QCoro::Task<Json> deleting = context_.api.deleteCustomCategory(*id);
    const Attempt<Json> deleted = co_await attempt(std::move(deleting));
    if (!self) co_return;
    if (!deleted.ok()) {
        showSnackBar(QStringLiteral("删除失败: ") + errorDisplayText(deleted.failure));
        co_return;
    }
    // Fewer than one affected task gives the plain success message; otherwise the count is added
    // to it.
    const qint64 affected = affectedTasks(*deleted.value);
    showSnackBar(affected < 1
                     ? QStringLiteral("删除成功")
                     : QStringLiteral("删除成功，已影响 ") + QString::number(affected) + QStringLiteral(" 个任务"));
    // Reloaded so the row and later dialogs no longer list the deleted category.
    co_await loadCustomCategories();
}
