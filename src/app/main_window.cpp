/*
 * Sets up the application's single window. The navigator fills the layout, and the snack bar host
 * and the dialog conventions are attached to the window. rememberGeometryIn restores the saved
 * size and place. The window then stores them again on each hide that it causes itself and at
 * quit, skipping saves while it is not visible. Back keys reach the navigator only when no other
 * widget holds focus. SpinnerPage is a busy progress bar centred between two stretches.
 */
#include "app/main_window.h"

#include "platform/key_value_store.h"
#include "widgets/dialog_fit.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

MainWindow::MainWindow(Clock& clock, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tovimo"));
    resize(kDefaultSize);
    setMinimumSize(360, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(this);
    layout->addWidget(navigator_);
    // The snack bar host is not added to the layout, so it floats over the navigation stack
    // instead of taking space from it.
    snackBars_ = new SnackBarHost(this, clock);
    // Every dialog of the application fits this window and is centred on it.
    installDialogConventions();
}

void MainWindow::rememberGeometryIn(KeyValueStore& settings) {
    geometryStore_ = &settings;
    // With nothing saved, the constructor's size stays; saved data that restoreGeometry rejects
    // resets the window to kDefaultSize.
    const QByteArray saved = settings.value(QString::fromLatin1(kGeometryKey)).toByteArray();
    // Qt moves a window that would fall outside today's screens back onto one.
    if (!saved.isEmpty() && !restoreGeometry(saved)) resize(kDefaultSize);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::saveGeometryNow);
}

void MainWindow::saveGeometryNow() {
    // A hidden window is skipped, because its geometry was already stored when it was hidden.
    if (!geometryStore_ || !isVisible()) return;
    geometryStore_->setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
}

void MainWindow::hideEvent(QHideEvent* event) {
    // Closed to the tray or hidden by us; a minimise (spontaneous) keeps the last geometry.
    if (geometryStore_ && !event->spontaneous())
        geometryStore_->setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
    QWidget::hideEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    // A focused child widget keeps the key; only with no focus, or focus on the window itself,
    // does the navigator get a chance to treat it as back.
    if ((!focus || focus == this) && navigator_->handleBackKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

SpinnerPage::SpinnerPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spinnerPage"));
    auto* layout = new QVBoxLayout(this);
    auto* spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("startupSpinner"));
    spinner->setAccessibleName(QStringLiteral("正在加载"));
    // A 0..0 range makes QProgressBar show a busy indicator with no progress value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    layout->addStretch();
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addStretch();
}
