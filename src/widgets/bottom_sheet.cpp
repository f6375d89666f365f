#include "widgets/bottom_sheet.h"

#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCoroSignal>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxPanelWidth = 640;
constexpr int kHandleHeight = 20;
// A drag of the handle this far down closes a dismissible sheet.
constexpr int kDragCloseDistance = 80;

}  // namespace

// Hands the answer to an awaiting coroutine and lives in that coroutine's frame. The resume is
// queued (never inside the sheet's destructor), and a queued resume aimed at an object deleted
// meanwhile (the sheet after close(), a relay deleted later) is dropped: the wait would never end.
class BottomSheetRelay : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ready(const QVariant& result);
};

// The grip at the top of a sheet with a height fraction: dragging it down closes the sheet.
class BottomSheetHandle : public QWidget {
public:
    explicit BottomSheetHandle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("bottomSheetHandle"));
        setAccessibleName(QStringLiteral("拖动关闭"));
        setFixedHeight(kHandleHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui_colors::kSheetHandle);
        const QRectF grip(width() / 2.0 - 18, kHandleHeight / 2.0 - 2.5, 36, 5);
        painter.drawRoundedRect(grip, 2.5, 2.5);
    }
};

BottomSheet::BottomSheet(QWidget* host, QWidget* content, Options options)
    : QWidget(host), host_(host), content_(content), options_(options) {
    setObjectName(QStringLiteral("bottomSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("bottomSheetPanel"));
    SnackBarHost::keepClearOf(panel_);
    panel_->setAttribute(Qt::WA_StyledBackground);
    if (!options_.transparent)
        panel_->setStyleSheet(themedStyleSheet(QStringLiteral(
            "#bottomSheetPanel { background: white; border-top-left-radius: 16px;"
            " border-top-right-radius: 16px; }"
            // The kit's fields and buttons, for every sheet's content.
            "#bottomSheetPanel QLineEdit { background: @fieldBackground; border: 1px solid @fieldBorder;"
            " border-radius: 12px; padding: 0 10px; min-height: 42px; font-size: 15px; }"
            "#bottomSheetPanel QLineEdit:focus { border: 2px solid @accent; }"
            "#bottomSheetPanel QPushButton[sheetButton] { border: none; border-radius: 12px; padding: 0 18px;"
            " min-height: 44px; font-size: 15px; outline: none; }"
            "#bottomSheetPanel QPushButton[sheetButton=\"plain\"] { background: @tileBackground; color: @ink; }"
            "#bottomSheetPanel QPushButton[sheetButton=\"plain\"]:hover { background: @entryHover; }"
            "#bottomSheetPanel QPushButton[sheetButton=\"danger\"] { background: @errorText; color: white;"
            " font-weight: bold; }"
            "#bottomSheetPanel QPushButton[sheetButton]:focus { border: 2px solid @accent; }"
            "#bottomSheetPanel QPushButton[sheetButton]:disabled { color: @inkMuted; }")));
    if (!options_.transparent) {
        // The panel is white in either scheme: its texts take the light pages' ink, a field's
        // placeholder a grey that still reads (a style sheet's colour would halve it).
        QPalette ink = panel_->palette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            ink.setColor(role, ui_colors::kInk);
        ink.setColor(QPalette::PlaceholderText, ui_colors::kInkSecondary);
        panel_->setPalette(ink);
    }
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options_.heightFraction > 0) {
        handle_ = new BottomSheetHandle(panel_);
        handle_->installEventFilter(this);
        layout->addWidget(handle_);
    }
    if (content_) layout->addWidget(content_, 1);
    host->installEventFilter(this);
    hide();
}

BottomSheet::~BottomSheet() {
    // The host went first: whoever waits still hears that the sheet is gone.
    if (!finished_) {
        finished_ = true;
        Q_EMIT finished(QVariant());
    }
}

void BottomSheet::open() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && !isAncestorOf(focus)) previousFocus_ = focus;
    place();
    show();
    raise();
    setFocus();
}

void BottomSheet::finish(const QVariant& result) {
    if (finished_) return;
    finished_ = true;
    result_ = result;
    Q_EMIT finished(result);
    close();
}

QCoro::Task<QVariant> BottomSheet::result() {
    if (finished_) co_return result_;
    BottomSheetRelay relay;
    connect(this, &BottomSheet::finished, &relay, &BottomSheetRelay::ready);
    const QVariant answer = co_await qCoro(&relay, &BottomSheetRelay::ready);
    co_return answer;
}

void BottomSheet::dismiss() {
    if (options_.dismissible) finish();
}

void BottomSheet::place() {
    if (!host_) return;
    setGeometry(host_->rect());
    const int width = std::min(kMaxPanelWidth, host_->width());
    int height = 0;
    if (options_.heightFraction > 0) {
        height = int(host_->height() * std::min(options_.heightFraction, 1.0));
    } else {
        const int wanted = panel_->layout()->hasHeightForWidth() ? panel_->layout()->totalHeightForWidth(width)
                                                                 : panel_->sizeHint().height();
        height = std::min(wanted, host_->height());
    }
    panel_->setGeometry((host_->width() - width) / 2, host_->height() - height, width, height);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) place();
    if (watched == handle_ && options_.dismissible) {
        const bool resizable = options_.maxFraction > 0 && host_ && host_->height() > 0;
        if (event->type() == QEvent::MouseButtonPress) {
            dragStartY_ = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
            dragStartFraction_ = options_.heightFraction;
        } else if (event->type() == QEvent::MouseMove && dragStartY_ >= 0 && resizable) {
            const int distance = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - dragStartY_;
            const double wanted = dragStartFraction_ - double(distance) / host_->height();
            options_.heightFraction = std::clamp(wanted, options_.minFraction, options_.maxFraction);
            place();
        } else if (event->type() == QEvent::MouseButtonRelease && dragStartY_ >= 0) {
            const int distance = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - dragStartY_;
            dragStartY_ = -1;
            if (!resizable) {
                if (distance >= kDragCloseDistance) dismiss();
            } else {
                // Pulled this far below its lowest height, the sheet goes.
                const double below =
                    options_.minFraction * host_->height() - (dragStartFraction_ * host_->height() - distance);
                if (below >= kDragCloseDistance) dismiss();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui_colors::kScrim);
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint())) dismiss();
    event->accept();
}

void BottomSheet::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only when the focus is still ours: a sheet that goes while the user works elsewhere takes
    // nothing from them.
    QWidget* focus = QApplication::focusWidget();
    const bool ours = !focus || focus == this || isAncestorOf(focus);
    if (ours && previousFocus_ && previousFocus_->isVisible() && previousFocus_->isEnabled())
        previousFocus_->setFocus(Qt::OtherFocusReason);
}

void BottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<QVariant> showBottomSheet(QWidget* host, QWidget* content, BottomSheet::Options options) {
    auto* sheet = new BottomSheet(host, content, options);
    sheet->open();
    const QVariant answer = co_await sheet->result();
    co_return answer;
}

#include "bottom_sheet.moc"
