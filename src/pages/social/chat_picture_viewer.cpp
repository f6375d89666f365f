/*
 * Shows one network picture in a frameless modal dialog that covers its parent window. The
 * constructor builds a top bar with close and download buttons, a zoom view, a hidden centred
 * broken-picture tile and an invisible NetworkImage loader. The loader fills the zoom view when
 * the picture arrives and reveals the tile when it fails. An event filter on the parent re-runs
 * cover() whenever the parent moves or resizes, so the dialog keeps matching it. run() opens the
 * dialog, waits for it to finish, schedules its deletion and reports which button closed it.
 */
#include "pages/social/chat_picture_viewer.h"

#include "async/owned_wait.h"
#include "services/api/api_service.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/theme.h"
#include "widgets/zoom_image_view.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The label serves as both the accessible name and the tooltip; auto-raise leaves the button
// frameless until hovered.
QToolButton* whiteButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(26, 26));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

ChatPictureViewer::ChatPictureViewer(ApiService& api, const QUrl& url, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("chatPictureViewer"));
    setModal(true);
    // The window's own background is left out; paintEvent fills the whole rect with the picture
    // backdrop instead.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("viewerTopBar"));
    top->setAttribute(Qt::WA_StyledBackground);
    top->setStyleSheet(
        themedStyleSheet(QStringLiteral("#viewerTopBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                        " stop:0 @viewerBarShade, stop:1 @clearBlack); }")));
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(8, 8, 8, 16);
    QToolButton* close =
        whiteButton(QStringLiteral("viewerClose"), QStringLiteral("关闭"), chat_icons::close(Qt::white), top);
    QToolButton* download =
        whiteButton(QStringLiteral("viewerDownload"), QStringLiteral("下载"), chat_icons::download(Qt::white), top);
    row->addWidget(close);
    row->addStretch();
    row->addWidget(download);
    // Close rejects and download accepts, so run() tells the two apart by the dialog's result
    // code.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(download, &QToolButton::clicked, this, &QDialog::accept);

    view_ = new ZoomImageView(this);
    // The tile is kept out of the layout and positioned by hand at the dialog's centre, both on
    // failure and in cover().
    broken_ = new QLabel(this);
    broken_->setObjectName(QStringLiteral("viewerBroken"));
    broken_->setFixedSize(200, 200);
    broken_->setAlignment(Qt::AlignCenter);
    broken_->setPixmap(icons::brokenImage(Qt::white).pixmap(48, 48));
    broken_->setStyleSheet(themedStyleSheet(QStringLiteral("background: @brokenPicture;")));
    broken_->hide();
    layout->addWidget(top);
    layout->addWidget(view_, 1);
    top->raise();

    // The loader is never seen: it is hidden and has zero geometry, and is used only to fetch the
    // whole picture for the zoom view.
    loader_ = new NetworkImage(api.http(), this);
    loader_->setObjectName(QStringLiteral("viewerLoader"));
    loader_->setWholePicture(true);
    loader_->setGeometry(0, 0, 0, 0);
    loader_->hide();
    connect(loader_, &NetworkImage::loaded, this, [this] { view_->setImage(loader_->image()); });
    connect(loader_, &NetworkImage::failed, this, [this] {
        broken_->show();
        broken_->raise();
        // Centred in the dialog: for an 800×600 dialog and the 200×200 tile this gives (300, 200).
        broken_->move((width() - broken_->width()) / 2, (height() - broken_->height()) / 2);
    });
    loader_->setUrl(url);
    // Without a parent nothing is watched, and the dialog keeps whatever geometry it has.
    if (parent) parent->installEventFilter(this);
    cover();
}

void ChatPictureViewer::cover() {
    // The dialog is a top-level window, so its geometry is in screen coordinates: the host's
    // origin is mapped to global before its size is taken.
    if (QWidget* host = parentWidget()) setGeometry(QRect(host->mapToGlobal(QPoint(0, 0)), host->size()));
    broken_->move((width() - broken_->width()) / 2, (height() - broken_->height()) / 2);
}

bool ChatPictureViewer::eventFilter(QObject* watched, QEvent* event) {
    // The base result is passed on, so the parent's events are only observed, never swallowed.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) cover();
    return QDialog::eventFilter(watched, event);
}

void ChatPictureViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui_colors::kPictureBackdrop);
}

QCoro::Task<bool> ChatPictureViewer::run() {
    QPointer self(this);
    // open() does not block; the wait for finished below is what suspends the caller.
    open();
    view_->setFocus();
    const int result = co_await untilSignal(static_cast<QDialog*>(this), &QDialog::finished);
    // The dialog may already be gone when finished arrives, for instance with its parent.
    // Otherwise it deletes itself, so callers must not touch the viewer once run() completes.
    if (self) deleteLater();
    co_return result == QDialog::Accepted;
}
