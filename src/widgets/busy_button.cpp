/*
 * Builds a push button with a hidden white spinner centred in its own layout. setBusy swaps the
 * label for the spinner and disables the button, then restores the label stored at construction.
 */
#include "widgets/busy_button.h"

#include "widgets/progress_ring.h"

#include <QHBoxLayout>

BusyButton::BusyButton(const QString& label, const QString& objectName, QWidget* parent)
    : QPushButton(label, parent), label_(label) {
    setObjectName(objectName);
    setAccessibleName(label);
    setMinimumHeight(50);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new ProgressRing(Qt::white, this);
    spinner_->setObjectName(objectName + QStringLiteral("Spinner"));
    spinner_->setFixedSize(22, 22);
    spinner_->hide();
    layout->addWidget(spinner_, 0, Qt::AlignCenter);
}

void BusyButton::setBusy(bool busy) {
    busy_ = busy;
    setEnabled(!busy);
    // The label survives in label_, so clearing the visible text while busy loses nothing.
    setText(busy ? QString() : label_);
    spinner_->setVisible(busy);
}
