/*
 * Draws and wires the rows of the task list sheet: a tick box for each mark, rounded pill buttons,
 * the row itself and the filter chips. Each custom widget paints itself with QPainter and sizes
 * itself from font metrics. A TaskItem holds its record plus the urgent and important flags, and
 * redraw() pushes that state into the child widgets. Clicks on a mark go through toggleUrgent or
 * toggleImportant, which rewrite the record's title and content, redraw the row and emit
 * changed(). A click on the text column is caught by eventFilter and becomes editRequested(); the
 * other buttons forward clicked() to the row's signals.
 */
#include "pages/chat/task_item.h"

#include "pages/chat/reminder_form.h"
#include "widgets/clamped_label.h"
#include "widgets/painted_look.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The row stands on white in every scheme, so each text takes a shade that reads on it.
const QColor kRowGround = Qt::white;
// The box colours also act as keys: MarkToggle uses kUrgentInk for its label only when its colour
// equals kUrgentBox, and kImportantInk for any other colour.
const QColor kUrgentBox = ui_colors::kAlert;
const QColor kUrgentInk = ui_colors::kErrorText;
const QColor kImportantBox = QColor(0xE6, 0x51, 0x00);
const QColor kImportantInk = QColor(0xB3, 0x5C, 0x00);
const QColor kUnticked = ui_colors::kSubtleText;
const QColor kCompletedInk = ui_colors::kSubtleText;
const QColor kCompletedDate = ui_colors::kInkSecondary;
const QColor kCreatedAfterCompleted = ui_colors::kSubtleText;
const QColor kToggleInk = ui_colors::kIcon;
const QColor kToggleFill = ui_colors::kSurfaceGrey;
const QColor kRestoreFill = QColor(0x2E, 0x7D, 0x32);
const QColor kDeleteInk = QColor(0xC6, 0x28, 0x28);
const QColor kDeleteFill = QColor(0xFF, 0xEB, 0xEE);
const QColor kChipSelected = QColor(0x66, 0x7E, 0xEA);
const QColor kChipInk = ui_colors::kIcon;
const QColor kChipFill = ui_colors::kSurfaceGrey;

// Date labels ignore the mouse, so a click on a date reaches the text column and its event filter,
// the same as a click on the text.
QLabel* dateLine(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Takes the font by value and returns the changed copy, so the caller's font is left as it was.
QFont pixelFont(QFont font, int px, QFont::Weight weight) {
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

}  // namespace

// ---- marks ----

MarkToggle::MarkToggle(const QString& label, QColor color, int labelSize, QWidget* parent)
    : QAbstractButton(parent), color_(std::move(color)), labelSize_(labelSize) {
    setText(label);
    setAccessibleName(label);
    // Being checkable, a click flips the tick before clicked() fires; the row's redraw() then sets
    // both ticks again from its own flags, which is how ticking one mark clears the other.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A click does not take the focus: the focus frame shows only for the keyboard.
    setFocusPolicy(Qt::TabFocus);
}

// The width is the 16 px box, a 3 px gap, the text width and 2 px spare. The text is measured in
// bold even when unticked, so the size does not change on a tick; for example, a 24 px label gives
// 45 px.
QSize MarkToggle::sizeHint() const {
    const QFont font = pixelFont(this->font(), labelSize_, QFont::Bold);
    return {16 + 3 + QFontMetrics(font).horizontalAdvance(text()) + 2, std::max(18, QFontMetrics(font).height())};
}

void MarkToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // A 14.5 px square inset by 0.75 keeps the 1.5 px pen inside the 16 px cell. It is centred
    // vertically: at a height of 18 its top is at 1.75.
    const QRectF box(0.75, (height() - 16) / 2.0 + 0.75, 14.5, 14.5);
    painter.setPen(QPen(on ? color_ : kUnticked, 1.5));
    QColor fill = color_;
    // A faint tint of the mark's colour, used only when ticked.
    fill.setAlphaF(0.1);
    painter.setBrush(on ? QBrush(fill) : Qt::NoBrush);
    painter.drawRoundedRect(box, 3, 3);
    if (on) {
        // A tick of about size 11 inside the box.
        QPen tick(color_, 1.8);
        tick.setCapStyle(Qt::RoundCap);
        painter.setPen(tick);
        const QPointF c = box.center();
        painter.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1.2, 3), c + QPointF(4.2, -3.2)});
    }
    painter.setFont(pixelFont(font(), labelSize_, on ? QFont::Bold : QFont::Normal));
    // The label's ink is a darker shade of the box's colour, so that it reads on white.
    painter.setPen(on ? (color_ == kUrgentBox ? kUrgentInk : kImportantInk) : kUnticked);
    // The text starts at x 19 (box plus gap), matching the width that sizeHint reserves.
    painter.drawText(QRect(19, 0, width() - 19, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // With TabFocus only, this dotted frame appears after keyboard navigation and not after a
    // click.
    if (hasFocus()) {
        painter.setPen(QPen(kUnticked, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// ---- pills ----

PillButton::PillButton(const QString& text, qreal radius, QWidget* parent) : QPushButton(text, parent), radius_(radius) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
}

// The new font changes the size hint, so updateGeometry lets the layout resize the pill, and
// update repaints it in the new colours.
void PillButton::setLook(const QColor& ink, const QColor& fill, int px, QFont::Weight weight) {
    ink_ = ink;
    fill_ = fill;
    setFont(pixelFont(font(), px, weight));
    updateGeometry();
    update();
}

// Text width plus 10 px on each side and height plus 3 px above and below; minimumSizeHint returns
// the same, so layouts never squeeze the text.
QSize PillButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + padding_.left() + padding_.right(),
            metrics.height() + padding_.top() + padding_.bottom()};
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fill_;
    // While pressed, the fill is painted slightly darker.
    if (isDown()) fill = fill.darker(110);
    // Focus shows as an outline in the ink colour; without focus there is no border at all.
    painter.setPen(hasFocus() ? QPen(ink_, 1.5) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius_, radius_);
    painter.setPen(ink_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- the row ----

TaskItem::TaskItem(TaskRecord task, std::optional<QString> theme, QWidget* parent,
                   std::optional<TaskListModel::Marks> marks)
    : QWidget(parent), task_(std::move(task)) {
    // The object name carries the item's id key, for example "taskItem_42", or "taskItem_null" for
    // an item without an id.
    setObjectName(QStringLiteral("taskItem_") + task_text::idKey(*task_));
    // paintEvent fills the whole rectangle, so Qt may skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Marks handed in win. Otherwise a mark counts if its word appears anywhere in the base text,
    // not just at the start.
    if (marks) {
        urgent_ = marks->urgent;
        important_ = marks->important;
    } else {
        const QString base = task_text::baseText(*task_);
        urgent_ = base.contains(QStringLiteral("紧急"));
        important_ = base.contains(QStringLiteral("重要"));
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);

    auto* marksColumn = new QVBoxLayout;
    marksColumn->setSpacing(6);
    urgentMark_ = new MarkToggle(QStringLiteral("紧急"), kUrgentBox, 12, this);
    urgentMark_->setObjectName(QStringLiteral("urgentMark"));
    importantMark_ = new MarkToggle(QStringLiteral("重要"), kImportantBox, 11, this);
    importantMark_->setObjectName(QStringLiteral("importantMark"));
    // Each mark's click goes to the row's toggle method, which owns the flags; the button's own
    // checked state is only for display.
    connect(urgentMark_, &QAbstractButton::clicked, this, &TaskItem::toggleUrgent);
    connect(importantMark_, &QAbstractButton::clicked, this, &TaskItem::toggleImportant);
    marksColumn->addWidget(urgentMark_);
    marksColumn->addWidget(importantMark_);
    marksColumn->addStretch(1);
    row->addLayout(marksColumn);

    // The whole text column is the edit target. Its children are transparent to the mouse, so one
    // event filter on the column sees every click.
    textColumn_ = new QWidget(this);
    textColumn_->setObjectName(QStringLiteral("taskText"));
    textColumn_->setCursor(Qt::PointingHandCursor);
    textColumn_->setAccessibleName(QStringLiteral("编辑任务"));
    textColumn_->installEventFilter(this);
    auto* column = new QVBoxLayout(textColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    text_ = new ClampedLabel(QString(), 3, textColumn_);
    text_->setObjectName(QStringLiteral("taskTextLabel"));
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(text_);
    completedDate_ = dateLine(textColumn_, QStringLiteral("taskCompletedDate"));
    createdDate_ = dateLine(textColumn_, QStringLiteral("taskCreatedDate"));
    column->addWidget(completedDate_);
    column->addWidget(createdDate_);
    column->addStretch(1);
    row->addWidget(textColumn_, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    // Created blank: its text and colours depend on whether the item is completed, so redraw()
    // sets them.
    toggle_ = new PillButton(QString(), 5, this);
    toggle_->setObjectName(QStringLiteral("taskToggle"));
    connect(toggle_, &QPushButton::clicked, this, &TaskItem::toggleRequested);
    buttons->addWidget(toggle_);
    auto* alarm = new QToolButton(this);
    alarm->setObjectName(QStringLiteral("taskReminder"));
    alarm->setAccessibleName(QStringLiteral("创建提醒"));
    alarm->setToolTip(QStringLiteral("创建提醒"));
    alarm->setAutoRaise(true);
    alarm->setCursor(Qt::PointingHandCursor);
    alarm->setIcon(alarmIcon(getThemePrimaryColor(theme)));
    alarm->setIconSize(QSize(18, 18));
    connect(alarm, &QToolButton::clicked, this, &TaskItem::createReminderRequested);
    buttons->addWidget(alarm, 0, Qt::AlignHCenter);
    auto* remove = new PillButton(QStringLiteral("删除"), 5, this);
    remove->setObjectName(QStringLiteral("taskDelete"));
    // The delete pill never changes its look, so it is set once here rather than in redraw().
    remove->setLook(kDeleteInk, kDeleteFill, 12, QFont::Medium);
    connect(remove, &QPushButton::clicked, this, &TaskItem::deleteRequested);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    row->addLayout(buttons);

    auto* handle = new QLabel(QStringLiteral("⠿"), this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setAccessibleName(QStringLiteral("拖动排序"));
    handle->setToolTip(QStringLiteral("拖动排序"));
    handle->setCursor(Qt::OpenHandCursor);
    setTextLook(handle, ui_colors::kSubtleText, 18);
    // The row does not act on the handle itself; it is only exposed through dragHandle().
    handle_ = handle;
    row->addWidget(handle, 0, Qt::AlignVCenter);
    // Called last because redraw() touches every child created above.
    redraw();
}

// The white ground plus a 1 px separator along the bottom edge.
void TaskItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kRowGround);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui_colors::kSurfaceGrey);
}

// The marks exclude each other only when turning on: ticking urgent clears important, while
// unticking leaves the other as it was. The title is rewritten before redraw(), which reads it,
// and changed() fires last so listeners see the new title.
void TaskItem::toggleUrgent() {
    urgent_ = !urgent_;
    if (urgent_) important_ = false;
    updateTitle();
    redraw();
    Q_EMIT changed();
}

// Same order as toggleUrgent, with the roles of the two flags swapped.
void TaskItem::toggleImportant() {
    important_ = !important_;
    if (important_) urgent_ = false;
    updateTitle();
    redraw();
    Q_EMIT changed();
}

// Both the old and new records must be non-null. The comparison is by value, and the marks are
// compared before they are replaced. The new record is always taken, so later mark clicks write
// into it even when nothing is redrawn.
void TaskItem::showTask(TaskRecord task, TaskListModel::Marks marks) {
    const bool same = task_ && task && *task_ == *task && this->marks() == marks;
    task_ = std::move(task);
    urgent_ = marks.urgent;
    important_ = marks.important;
    if (!same) redraw();
}

// Unlike showTask, it always redraws, because the record was edited in place and no earlier copy
// remains to compare with.
void TaskItem::refresh(TaskListModel::Marks marks) {
    urgent_ = marks.urgent;
    important_ = marks.important;
    redraw();
}

// The base text falls back to content when the title is blank, so such an item gains a title here.
// Title and content are both set to the same marked text, for example "重要买菜".
void TaskItem::updateTitle() {
    const QString title = task_text::updatedTitle(task_text::baseText(*task_), urgent_, important_);
    (*task_)["title"] = title;
    (*task_)["content"] = title;
}

// Dereferences the record, which must be non-null. It sets the ticks, text, strike-out and
// colours, the date lines and the toggle from the current record and flags.
void TaskItem::redraw() {
    const bool completed = task_text::isCompleted(*task_);
    urgentMark_->setChecked(urgent_);
    importantMark_->setChecked(important_);
    text_->setText(task_text::shownText(*task_));
    QFont font = pixelFont(text_->font(), 14, QFont::Normal);
    font.setStrikeOut(completed);
    text_->setTextFont(font);
    text_->setColor(completed ? kCompletedInk : ui_colors::kNearBlack);
    textColumn_->setAccessibleDescription(text_->text());

    const Json& item = *task_;
    const QString created = task_text::formatDate(item.value("created_at", Json()));
    const QString done = task_text::formatDate(item.value("completed_at", Json()));
    // formatDate returns an empty string for a missing or unreadable date. Neither line shows when
    // both dates are empty, and a completed item shows its completed line only when it has a
    // completed date.
    const bool anyDate = !created.isEmpty() || !done.isEmpty();
    completedDate_->setVisible(anyDate && completed && !done.isEmpty());
    // The text is set even while the label is hidden, so it is ready when the label becomes
    // visible.
    completedDate_->setText(QStringLiteral("完成: ") + done);
    setTextLook(completedDate_, kCompletedDate, 11);
    createdDate_->setVisible(anyDate && (!completed || !created.isEmpty()));
    createdDate_->setText(QStringLiteral("创建: ") + created);
    setTextLook(createdDate_, completed ? kCreatedAfterCompleted : ui_colors::kSubtleText, 11);

    // Open items offer "完成" on grey; completed ones offer "恢复" in white on green.
    toggle_->setText(completed ? QStringLiteral("恢复") : QStringLiteral("完成"));
    toggle_->setAccessibleName(toggle_->text());
    toggle_->setLook(completed ? QColor(Qt::white) : kToggleInk, completed ? kRestoreFill : kToggleFill, 12,
                     QFont::Medium);
    // Repaints the row's own ground.
    update();
}

// An edit fires only on a left-button release that is still inside the column, so pressing and
// then dragging out cancels it. Every release on the column is consumed, whatever the button, and
// all other events pass on.
bool TaskItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textColumn_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && textColumn_->rect().contains(mouse->position().toPoint()))
            Q_EMIT editRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- filter chips ----

FilterChip::FilterChip(QString label, QWidget* parent) : QPushButton(parent), label_(std::move(label)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A chip starts unselected with a count of zero, for example "全部 (0)".
    setState(false, 0);
}

// For a label "全部" and a count of 5, the text becomes "全部 (5)"; the font is bold only while the
// chip is selected.
void FilterChip::setState(bool selected, int count) {
    selected_ = selected;
    setText(label_ + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"));
    // The count painted on the chip is part of its name.
    setAccessibleName(text());
    setFont(pixelFont(font(), 13, selected ? QFont::Bold : QFont::Normal));
    updateGeometry();
    update();
}

// Measured in bold whatever the state, so selecting a chip does not change its width. It adds 28
// px across and 12 px down.
QSize FilterChip::sizeHint() const {
    const QFontMetrics metrics(pixelFont(font(), 13, QFont::Bold));
    return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 12};
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = selected_ ? kChipSelected : kChipFill;
    const QColor ink = selected_ ? QColor(Qt::white) : kChipInk;
    painter.setPen(hasFocus() ? QPen(ui_colors::kIconStrong, 1.5) : QPen(Qt::NoPen));
    painter.setBrush(isDown() ? fill.darker(110) : fill);
    // Half the height makes the ends fully round, capped at 16 px for tall chips.
    const qreal radius = std::min(16.0, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
