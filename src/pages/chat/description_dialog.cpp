#include "pages/chat/description_dialog.h"

#include "async/owned_wait.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/page_owned.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

constexpr int kLines = 3;

// Dims the window while the dialog is open and takes its clicks and keys; a click on it closes
// the dialog.
class DialogBarrier : public QWidget {
public:
    explicit DialogBarrier(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("descriptionBarrier"));
        setAccessibleName(QStringLiteral("关闭"));
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui_colors::kScrim); }
};

}  // namespace

DescriptionDialog::DescriptionDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("descriptionDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("descriptionTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(heading);

    field_ = new QPlainTextEdit(this);
    field_->setObjectName(QStringLiteral("descriptionField"));
    field_->setAccessibleName(QStringLiteral("描述"));
    field_->setPlaceholderText(QStringLiteral("请输入描述（可选）"));
    field_->setTabChangesFocus(true);
    // Three lines show; a longer text scrolls inside them.
    const QMargins margins = field_->contentsMargins();
    field_->setFixedHeight(field_->fontMetrics().lineSpacing() * kLines +
                           int(field_->document()->documentMargin() * 2) + margins.top() + margins.bottom() +
                           2 * field_->frameWidth());
    ChineseTextSelectionControls::install(field_);
    layout->addWidget(field_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("descriptionCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(QStringLiteral("确定"), this);
    confirm->setObjectName(QStringLiteral("descriptionConfirm"));
    confirm->setAccessibleName(QStringLiteral("确定"));
    confirm->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

DescriptionDialog::~DescriptionDialog() { delete barrier_; }

void DescriptionDialog::setVisible(bool visible) {
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (visible && window && !barrier_) {
        focusBefore_ = window->focusWidget();
        barrier_ = new DialogBarrier(window);
        barrier_->installEventFilter(this);
        window->installEventFilter(this);
        barrier_->show();
        barrier_->raise();
        // The window's keys come to the barrier while the dialog is open.
        barrier_->setFocus();
    } else if (!visible && barrier_) {
        if (window) window->removeEventFilter(this);
        barrier_->hide();
        barrier_->deleteLater();
        barrier_ = nullptr;
        if (focusBefore_) focusBefore_->setFocus();
    }
    QDialog::setVisible(visible);
    if (visible) field_->setFocus();
}

bool DescriptionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (barrier_ && watched == barrier_->parentWidget() && event->type() == QEvent::Resize)
        barrier_->setGeometry(barrier_->parentWidget()->rect());
    if (barrier_ && watched == barrier_) {
        if (event->type() == QEvent::MouseButtonPress) {
            reject();
            return true;
        }
        // The window's keys while the dialog is open: Escape closes it, the others are not the page's.
        if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> DescriptionDialog::ask(QWidget* parent, QString title) {
    QPointer dialog(new DescriptionDialog(title, parent->window()));
    closeWithPage(dialog, parent);
    // Untyped: the guard also runs while the dialog is being destroyed (the wait ends then).
    const auto gone = qScopeGuard([object = QPointer<QObject>(dialog.data())] {
        if (object) object->deleteLater();
    });
    // Shown, not opened: open() makes it window-modal, and a modal dialog's window never hears
    // the click outside it. The barrier keeps the page out of reach instead.
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    const int result = co_await untilSignal(static_cast<QDialog*>(dialog.data()), &QDialog::finished);
    if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
    co_return dialog->field()->toPlainText().trimmed();
}
