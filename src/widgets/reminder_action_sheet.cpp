#include "widgets/reminder_action_sheet.h"
#include "widgets/display_text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

ReminderActionSheet::ReminderActionSheet(const Json& record, QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("reminderActionSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(
        QStringLiteral(
        "#reminderActionSheet { background: rgba(0, 0, 0, 90); }"
        "#reminderSheetCard { background: white; border-radius: 14px; }"
        "#reminderSheetCard QPushButton { border: none; min-height: 56px; font-size: 17px; }"));
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addStretch();
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("reminderSheetCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card_);

    QString text = json::has(record, "content") ? json::text(record.at("content")) : QString();
    if (text.isEmpty()) text = QStringLiteral("您有一个新提醒");
    content_ = new QLabel(cappedForDisplay(text), card_);
    content_->setObjectName(QStringLiteral("reminderSheetContent"));
    content_->setTextFormat(Qt::PlainText);
    content_->setWordWrap(true);
    content_->setAlignment(Qt::AlignCenter);
    layout->addWidget(content_);

    const auto addButton = [&](const QString& label, const QString& result) {
        auto* button = new QPushButton(label, card_);
        button->setObjectName(QStringLiteral("reminderSheet_") + result);
        button->setAccessibleName(label);
        connect(button, &QPushButton::clicked, this, [this, result] { closeWith(result); });
        layout->addWidget(button);
    };
    addButton(QStringLiteral("知道了"), QStringLiteral("complete"));
    addButton(QStringLiteral("1小时后提醒"), QStringLiteral("snooze_1h"));
    addButton(QStringLiteral("明天同一时间提醒"), QStringLiteral("snooze_tomorrow"));
    addButton(QStringLiteral("关闭"), QStringLiteral("dismiss"));
    outer->addWidget(card_);
    window->installEventFilter(this);
}

QString ReminderActionSheet::content() const { return content_->text(); }

void ReminderActionSheet::open() {
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus();
}

void ReminderActionSheet::closeWith(const QString& result) {
    if (finished_) return;
    finished_ = true;
    Q_EMIT finished(result);
    close();
}

void ReminderActionSheet::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->position().toPoint())) closeWith(QStringLiteral("dismiss"));
}

void ReminderActionSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        closeWith(QStringLiteral("dismiss"));
    else
        QWidget::keyPressEvent(event);
}

bool ReminderActionSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
