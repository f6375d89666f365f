/*
 * A modal progress dialog the user cannot dismiss. The constructor lays out an optional heading, a
 * wrapping status label, a bar with a percentage label and, if asked for, a cancel button.
 * setProgress keeps the bar and the label in step. finish() is the only way out: keyPressEvent
 * swallows Escape, and closeEvent refuses every close until finish() has set finishing_.
 */
#include "widgets/progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The bar's range, finer than the whole percent shown beside it: 0.4567 sets the bar to 457 of
// 1000.
constexpr int kBarSteps = 1000;
}

ProgressDialog::ProgressDialog(QWidget* parent, const QString& title, bool cancellable)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("progressDialog"));
    setModal(true);
    // An empty title still gives a window title, but no heading label is added below.
    setWindowTitle(title.isEmpty() ? QStringLiteral("请稍候") : title);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("progressTitle"));
        heading->setTextFormat(Qt::PlainText);
        heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
        layout->addWidget(heading);
    }
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("progressStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto* row = new QHBoxLayout;
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setAccessibleName(QStringLiteral("进度"));
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    row->addWidget(bar_, 1);
    percent_ = new QLabel(QStringLiteral("0%"), this);
    percent_->setObjectName(QStringLiteral("progressPercent"));
    percent_->setMinimumWidth(40);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(percent_);
    layout->addLayout(row);
    if (cancellable) {
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("progressCancel"));
        cancel->setAccessibleName(QStringLiteral("取消"));
        connect(cancel, &QPushButton::clicked, this, &ProgressDialog::cancelRequested);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
    }
}

void ProgressDialog::setStatus(const QString& status) { status_->setText(status); }

QString ProgressDialog::status() const { return status_->text(); }

void ProgressDialog::setProgress(double fraction) {
    // NaN or infinity keeps the previous value; -0.2 becomes 0 and 1.3 becomes 1.
    if (!std::isfinite(fraction)) return;
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    bar_->setValue(int(std::lround(fraction_ * kBarSteps)));
    // Rounded to the whole percent, except that 100% means done.
    const long percent = fraction_ < 1.0 ? std::min(99L, std::lround(fraction_ * 100)) : 100L;
    percent_->setText(QString::number(percent) + QLatin1Char('%'));
}

QString ProgressDialog::percentText() const { return percent_->text(); }

void ProgressDialog::finish() {
    // Set before done() so that closeEvent accepts any close that comes from here on.
    finishing_ = true;
    done(QDialog::Accepted);
    deleteLater();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog maps Escape to reject(), which would hide the dialog without passing through
    // closeEvent.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    if (!finishing_) event->ignore();
}
