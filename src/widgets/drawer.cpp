/*
 * The drawer covers its host as a full-size child that paints a scrim over it, with a white,
 * shadowed panel along its left edge. It follows the host's size through an event filter, closes
 * by hiding itself, and emits openedChanged only when the open state really changes.
 */
#include "widgets/drawer.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

Drawer::Drawer(QWidget* host) : QWidget(host), host_(host) {
    setObjectName(QStringLiteral("drawer"));
    setAccessibleName(QStringLiteral("抽屉菜单"));
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("drawerPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(QStringLiteral("#drawerPanel { background: white; }"));
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setBlurRadius(24);
    shadow->setOffset(2, 0);
    shadow->setColor(ui_colors::kDrawerShadow);
    panel_->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The host is dereferenced here, so it must not be null; later, host_ being a QPointer lets
    // place() skip once the host is gone.
    host->installEventFilter(this);
    hide();
    place();
}

void Drawer::setContent(QWidget* content) {
    // The drawer owns each content it is given: the previous one is scheduled for deletion when a
    // new one is set.
    if (content_) content_->deleteLater();
    content_ = content;
    panel_->layout()->addWidget(content);
}

void Drawer::open() {
    if (isOpen()) return;
    place();
    show();
    // Raised above siblings added after it; focus is taken so that Escape reaches keyPressEvent,
    // which the StrongFocus policy allows.
    raise();
    setFocus();
    Q_EMIT openedChanged(true);
}

void Drawer::close() {
    if (!isOpen()) return;
    hide();
    Q_EMIT openedChanged(false);
}

void Drawer::place() {
    if (!host_) return;
    setGeometry(host_->rect());
    // The panel takes 85% of the host's width, at most kMaxWidth: a 300 px host gives 255 px, a
    // 400 px host gives 340, capped to 304.
    const int width = std::min(kMaxWidth, int(host_->width() * 0.85));
    panel_->setGeometry(0, 0, width, height());
}

bool Drawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) place();
    // The event is only observed, never consumed, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void Drawer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui_colors::kScrim);
}

void Drawer::mousePressEvent(QMouseEvent* event) {
    // A press outside the panel, on the scrim, closes the drawer; every press is accepted so that
    // none reaches the widgets beneath.
    if (!panel_->geometry().contains(event->position().toPoint())) close();
    event->accept();
}

void Drawer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
