/*
 * Places a child over the whole host: a translucent black fill with a white panel of buttons
 * anchored to its bottom edge. Every outcome goes through the chosen signal: a button's key, or an
 * empty string for a click on the dimmed area or for Escape. choose() builds a sheet, waits for
 * that one signal and then deletes the sheet. An event filter on the host keeps the sheet covering
 * the host as it is resized.
 */
#include "pages/social/chat_action_sheet.h"

#include <QCoroSignal>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ChatActionSheet::ChatActionSheet(QWidget* host, const QList<SheetEntry>& entries) : QWidget(host) {
    setObjectName(QStringLiteral("chatActionSheet"));
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("chatActionSheetPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(
        QStringLiteral("#chatActionSheetPanel { background: white; border-top-left-radius: 16px;"
                                         " border-top-right-radius: 16px; }"
                                         "QPushButton { text-align: left; padding: 12px 20px; border: none;"
                                         " font-size: 15px; background: transparent; }"
                                         "QPushButton:hover, QPushButton:focus { background: #F2F2F2; }"));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    // One button per entry, in the order given; its key is captured by value, so each click
    // reports its own key.
    for (const SheetEntry& entry : entries) {
        auto* button = new QPushButton(entry.icon, entry.text, panel_);
        button->setObjectName(QStringLiteral("sheetEntry_") + entry.key);
        button->setAccessibleName(entry.text);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, key = entry.key] { Q_EMIT chosen(key); });
        layout->addWidget(button);
        keys_ << entry.key;
    }
    // The host's resize events reach eventFilter, which calls place() again.
    host->installEventFilter(this);
    place();
}

QStringList ChatActionSheet::keys() const { return keys_; }

void ChatActionSheet::place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    const int height = panel_->sizeHint().height();
    // The panel keeps its preferred height and sits at the bottom, full width.
    panel_->setGeometry(0, this->height() - height, width(), height);
}

bool ChatActionSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ChatActionSheet::mousePressEvent(QMouseEvent* event) {
    // A press inside the panel but off any button changes nothing.
    if (!panel_->geometry().contains(event->position().toPoint())) Q_EMIT chosen(QString());
}

void ChatActionSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT chosen(QString());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatActionSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 84));
}

QCoro::Task<QString> ChatActionSheet::choose(QWidget* host, QList<SheetEntry> entries) {
    // The QPointer lets the sheet be destroyed while waiting, for instance along with its host,
    // without deleteLater being called on a dead object.
    QPointer sheet(new ChatActionSheet(host, entries));
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::OtherFocusReason);
    // The first emission of chosen resumes the coroutine.
    const QString key = co_await qCoro(sheet.data(), &ChatActionSheet::chosen);
    if (sheet) sheet->deleteLater();
    co_return key;
}
