#include "pages/chat/task_item.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "pages/chat/reminder_form.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/clamped_label.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kLightRed = QColor(0xFF, 0xEB, 0xEE);
const QColor kCompletedInk = QColor(0x9E, 0x9E, 0x9E);
const QColor kCreatedAfterCompleted = QColor(0xBD, 0xBD, 0xBD);

QLabel* dateLine(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

// ---- marks ----

MarkToggle::MarkToggle(const QString& label, QColor color, int labelSize, QWidget* parent)
    : QAbstractButton(parent), color_(std::move(color)), labelSize_(labelSize) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

QSize MarkToggle::sizeHint() const {
    QFont font = this->font();
    font.setPixelSize(labelSize_);
    font.setBold(true);
    return {16 + 3 + QFontMetrics(font).horizontalAdvance(text()) + 2, std::max(18, QFontMetrics(font).height())};
}

void MarkToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF box(0.75, (height() - 16) / 2.0 + 0.75, 14.5, 14.5);
    painter.setPen(QPen(on ? color_ : ui_colors::kHint, 1.5));
    QColor fill = color_;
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
    QFont font = this->font();
    font.setPixelSize(labelSize_);
    font.setBold(on);
    painter.setFont(font);
    painter.setPen(on ? color_ : ui_colors::kHint);
    painter.drawText(QRect(19, 0, width() - 19, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- the row ----

TaskItem::TaskItem(TaskRecord task, std::optional<QString> theme, QWidget* parent)
    : QWidget(parent), task_(std::move(task)) {
    setObjectName(QStringLiteral("taskItem_") + task_text::idKey(*task_));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        themedStyleSheet(QStringLiteral("TaskItem { background: white; border-bottom: 1px solid @surfaceGrey; }")));
    const QString base = task_text::baseText(*task_);
    urgent_ = base.contains(QStringLiteral("紧急"));
    important_ = base.contains(QStringLiteral("重要"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);

    auto* marks = new QVBoxLayout;
    marks->setSpacing(6);
    urgentMark_ = new MarkToggle(QStringLiteral("紧急"), ui_colors::kAlert, 12, this);
    urgentMark_->setObjectName(QStringLiteral("urgentMark"));
    importantMark_ = new MarkToggle(QStringLiteral("重要"), ui_colors::kWarning, 11, this);
    importantMark_->setObjectName(QStringLiteral("importantMark"));
    connect(urgentMark_, &QAbstractButton::clicked, this, &TaskItem::toggleUrgent);
    connect(importantMark_, &QAbstractButton::clicked, this, &TaskItem::toggleImportant);
    marks->addWidget(urgentMark_);
    marks->addWidget(importantMark_);
    marks->addStretch(1);
    row->addLayout(marks);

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
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("taskToggle"));
    toggle_->setCursor(Qt::PointingHandCursor);
    connect(toggle_, &QPushButton::clicked, this, &TaskItem::toggleRequested);
    buttons->addWidget(toggle_);
    auto* alarm = new QToolButton(this);
    alarm->setObjectName(QStringLiteral("taskReminder"));
    alarm->setAccessibleName(QStringLiteral("创建提醒"));
    alarm->setToolTip(QStringLiteral("创建提醒"));
    alarm->setAutoRaise(true);
    alarm->setIcon(alarmIcon(getThemePrimaryColor(theme)));
    alarm->setIconSize(QSize(18, 18));
    connect(alarm, &QToolButton::clicked, this, &TaskItem::createReminderRequested);
    buttons->addWidget(alarm, 0, Qt::AlignHCenter);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    remove->setObjectName(QStringLiteral("taskDelete"));
    remove->setAccessibleName(QStringLiteral("删除"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px;"
                                         " font-size: 12px; font-weight: 500; padding: 3px 10px; }")
                              .arg(cssColor(ui_colors::kAlert), cssColor(kLightRed)));
    connect(remove, &QPushButton::clicked, this, &TaskItem::deleteRequested);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    row->addLayout(buttons);

    auto* handle = new QLabel(QStringLiteral("⠿"), this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setAccessibleName(QStringLiteral("拖动排序"));
    handle->setToolTip(QStringLiteral("拖动排序"));
    handle->setCursor(Qt::OpenHandCursor);
    handle->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 18px;")));
    handle_ = handle;
    row->addWidget(handle, 0, Qt::AlignVCenter);
    redraw();
}

void TaskItem::toggleUrgent() {
    urgent_ = !urgent_;
    if (urgent_) important_ = false;
    updateTitle();
    redraw();
    Q_EMIT changed();
}

void TaskItem::toggleImportant() {
    important_ = !important_;
    if (important_) urgent_ = false;
    updateTitle();
    redraw();
    Q_EMIT changed();
}

void TaskItem::updateTitle() {
    const QString title = task_text::updatedTitle(task_text::baseText(*task_), urgent_, important_);
    (*task_)["title"] = title;
    (*task_)["content"] = title;
}

void TaskItem::redraw() {
    const bool completed = task_text::isCompleted(*task_);
    urgentMark_->setChecked(urgent_);
    importantMark_->setChecked(important_);
    QString shown = task_text::baseText(*task_);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text_->setText(shown);
    QFont font = text_->font();
    font.setPixelSize(14);
    font.setStrikeOut(completed);
    text_->setTextFont(font);
    text_->setColor(completed ? kCompletedInk : ui_colors::kNearBlack);

    const Json& item = *task_;
    const QString created = task_text::formatDate(item.value("created_at", Json()));
    const QString done = task_text::formatDate(item.value("completed_at", Json()));
    const bool anyDate = !created.isEmpty() || !done.isEmpty();
    completedDate_->setVisible(anyDate && completed && !done.isEmpty());
    completedDate_->setText(QStringLiteral("完成: ") + done);
    completedDate_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(cssColor(kCompletedInk)));
    createdDate_->setVisible(anyDate && (!completed || !created.isEmpty()));
    createdDate_->setText(QStringLiteral("创建: ") + created);
    createdDate_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;")
                                    .arg(cssColor(completed ? kCreatedAfterCompleted : kCompletedInk)));

    toggle_->setText(completed ? QStringLiteral("恢复") : QStringLiteral("完成"));
    toggle_->setAccessibleName(toggle_->text());
    toggle_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px; font-size: 12px;"
                       " font-weight: 500; padding: 3px 10px; }")
            .arg(completed ? QStringLiteral("white") : cssColor(ui_colors::kSubtleText),
                 completed ? cssColor(ui_colors::kPositive) : cssColor(ui_colors::kSurfaceGrey)));
}

bool TaskItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textColumn_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && textColumn_->rect().contains(mouse->position().toPoint()))
            fireAndForget(showEditDialog());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> TaskItem::showEditDialog() {
    if (editing_) co_return;
    editing_ = true;
    QPointer self(this);
    QPointer dialog(new QDialog(window()));
    dialog->setObjectName(QStringLiteral("editTaskDialog"));
    dialog->setWindowTitle(QStringLiteral("编辑任务"));
    dialog->setModal(true);
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(QStringLiteral("编辑任务"), dialog));
    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(QStringLiteral("editTaskField"));
    field->setAccessibleName(QStringLiteral("任务内容"));
    field->setPlaceholderText(QStringLiteral("请输入任务内容（最多5000字）"));
    field->setTabChangesFocus(true);
    field->setPlainText(task_text::baseText(*task_));
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 5 + 18);
    ChineseTextSelectionControls::install(field);
    layout->addWidget(field);
    auto* counter = new QLabel(dialog);
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 12px;")));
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
    int result = QDialog::Rejected;
    try {
        result = co_await untilSignal(dialog.data(), &QDialog::finished, this);
    } catch (const OwnerGone&) {
        if (dialog) dialog->deleteLater();
        throw;
    }
    const QString text = dialog ? field->toPlainText().trimmed() : QString();
    if (dialog) dialog->deleteLater();
    if (!self) co_return;
    editing_ = false;
    if (result != QDialog::Accepted || text.isEmpty()) co_return;
    (*task_)["title"] = text;
    (*task_)["content"] = text;
    urgent_ = text.contains(QStringLiteral("紧急"));
    important_ = text.contains(QStringLiteral("重要"));
    redraw();
    Q_EMIT changed();
}

// ---- filter chips ----

FilterChip::FilterChip(QString label, QWidget* parent) : QPushButton(parent), label_(std::move(label)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
    setState(false, 0);
}

void FilterChip::setState(bool selected, int count) {
    selected_ = selected;
    setText(label_ + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"));
    setStyleSheet(selected
                      ? QStringLiteral("QPushButton { color: white; font-weight: bold; background: #667EEA;"
                                       " border: none; border-radius: 16px; font-size: 13px; padding: 6px 14px; }")
                      : QStringLiteral("QPushButton { color: #616161; font-weight: normal; background: #EEEEEE;"
                                       " border: none; border-radius: 16px; font-size: 13px; padding: 6px 14px; }"));
}
