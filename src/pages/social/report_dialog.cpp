/*
 * A modal report dialog whose constructor builds the reason box from reportReasons(), the optional
 * details field and the two buttons. submit sends the chosen reason value and the trimmed details
 * through ApiService::reportContent while a SavingGuard holds the dialog. On success the dialog is
 * accepted and a snack-bar message confirms the report. On failure the error is shown, the guard
 * is released and the choices stay for another try. run opens the dialog, waits for finished and
 * then schedules its deletion.
 */
#include "pages/social/report_dialog.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QList<ReportReason>& reportReasons() {
    // The static table is built on the first call, and the returned reference stays valid
    // afterwards.
    static const QList<ReportReason> reasons{
        {QStringLiteral("spam"), QStringLiteral("垃圾广告")},
        {QStringLiteral("harassment"), QStringLiteral("骚扰")},
        {QStringLiteral("abuse"), QStringLiteral("辱骂")},
        {QStringLiteral("fraud"), QStringLiteral("诈骗")},
        {QStringLiteral("violence"), QStringLiteral("暴力")},
        {QStringLiteral("sexual_content"), QStringLiteral("色情")},
        {QStringLiteral("illegal"), QStringLiteral("违法")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return reasons;
}

ReportDialog::ReportDialog(ApiService& api, SnackBarHost& snackBars, const QString& title, QString targetType,
                           qint64 targetId, QWidget* parent)
    : QDialog(parent), api_(api), snackBars_(snackBars), targetType_(std::move(targetType)), targetId_(targetId) {
    setObjectName(QStringLiteral("reportDialog"));
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    layout->addWidget(heading);
    reasons_ = new QComboBox(this);
    reasons_->setObjectName(QStringLiteral("reportReason"));
    reasons_->setAccessibleName(QStringLiteral("举报原因"));
    for (const ReportReason& reason : reportReasons()) reasons_->addItem(reason.label, reason.value);
    // The default is looked up by its value and not its position, so reordering the table keeps
    // "harassment" selected.
    reasons_->setCurrentIndex(reasons_->findData(QLatin1String(kDefaultReportReason)));
    layout->addWidget(reasons_);
    auto* detailsLabel = new QLabel(QStringLiteral("补充说明（可选）"), this);
    layout->addWidget(detailsLabel);
    details_ = new QPlainTextEdit(this);
    details_->setObjectName(QStringLiteral("reportDetails"));
    details_->setAccessibleName(QStringLiteral("补充说明（可选）"));
    details_->setPlaceholderText(QStringLiteral("补充说明（可选）"));
    // The height of four text lines plus 16 px.
    details_->setFixedHeight(details_->fontMetrics().lineSpacing() * 4 + 16);
    ChineseTextSelectionControls::install(details_);
    layout->addWidget(details_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("reportCancel"));
    cancel_->setAccessibleName(QStringLiteral("取消"));
    submit_ = new QPushButton(QStringLiteral("提交举报"), this);
    submit_->setObjectName(QStringLiteral("reportSubmit"));
    submit_->setAccessibleName(QStringLiteral("提交举报"));
    submit_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(submit_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // submit runs detached; a click while a report is in flight returns at once through its
    // isSubmitting check.
    connect(submit_, &QPushButton::clicked, this, [this] { fireAndForget(submit()); });
}

ReportDialog::~ReportDialog() = default;

QString ReportDialog::selectedReason() const { return reasons_->currentData().toString(); }

// isSubmitting reads whether the guard exists, so creating the guard and resetting it are what
// switch that state.
void ReportDialog::setSubmitting(bool submitting) {
    // Until the report is answered the dialog cannot be left; the button says it is sending, to a
    // screen reader too.
    if (submitting)
        submitting_ = std::make_unique<SavingGuard>(this, submit_, QList<QWidget*>{cancel_, reasons_},
                                                    QStringLiteral("提交中..."));
    else
        submitting_.reset();
}

QCoro::Task<> ReportDialog::submit() {
    if (isSubmitting()) co_return;
    // The dialog can be deleted while the request is awaited; self turns null then, and the code
    // stops before touching members.
    QPointer self(this);
    setSubmitting(true);
    // Reason and details are read before the await, so edits made during the request do not change
    // what is sent.
    const QString details = details_->toPlainText().trimmed();
    const QString reason = selectedReason();
    try {
        co_await api_.reportContent(targetType_, targetId_, reason, details);
        if (!self) co_return;
        // The dialog is accepted before the message, and the message goes through the page's
        // snackBars_ because the dialog is closing.
        accept();
        snackBars_.showMessage(QStringLiteral("举报已提交，我们会尽快处理"));
    } catch (const std::exception& e) {
        if (!self) co_return;
        // On failure the dialog stays open, and the message goes through the host that
        // SnackBarHost::of gives for it.
        SnackBarHost::of(this, snackBars_).showMessage(QStringLiteral("举报失败: ") + errorDisplayText(e));
        // The guard is released only here; after a success the dialog is finished and never needs
        // it again.
        setSubmitting(false);
    }
}

QCoro::Task<> ReportDialog::run() {
    QPointer self(this);
    // open() does not block; the coroutine waits for finished instead, which follows both accept
    // and reject.
    open();
    co_await untilSignal(static_cast<QDialog*>(this), &QDialog::finished);
    // deleteLater runs only if nothing else deleted the dialog during the wait.
    if (self) deleteLater();
}

