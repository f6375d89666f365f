#include "widgets/time_wheel.h"

#include "widgets/bottom_sheet.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr int kVisibleRows = 5;
}

WheelColumn::WheelColumn(int count, QWidget* parent) : QWidget(parent), count_(std::max(1, count)) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(rowHeight() * kVisibleRows);
}

QSize WheelColumn::sizeHint() const { return {80, rowHeight() * kVisibleRows}; }

void WheelColumn::setValue(int value) {
    value = ((value % count_) + count_) % count_;
    if (value == value_) return;
    value_ = value;
    update();
    Q_EMIT valueChanged(value_);
}

void WheelColumn::turn(int steps) { setValue(value_ + steps); }

void WheelColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int row = rowHeight();
    const double middle = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_colors::kWheelBand);
    painter.drawRoundedRect(QRectF(4, middle - row / 2.0, width() - 8, row), 8, 8);
    QFont font = painter.font();
    for (int i = -kVisibleRows / 2; i <= kVisibleRows / 2; ++i) {
        const int shown = ((value_ + i) % count_ + count_) % count_;
        const QRectF box(0, middle - row / 2.0 + i * row, width(), row);
        const bool current = i == 0;
        font.setPixelSize(current ? 22 : 18);
        font.setWeight(current ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        QColor digit = ui_colors::kWheelDigit;
        digit.setAlpha(current ? 230 : 255 - 70 * std::abs(i));
        painter.setPen(digit);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("%1").arg(shown, 2, 10, QLatin1Char('0')));
    }
}

void WheelColumn::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) turn(-steps);
    event->accept();
}

void WheelColumn::mousePressEvent(QMouseEvent* event) {
    dragStartY_ = event->position().y();
    dragRows_ = 0;
    dragged_ = false;
    setFocus(Qt::MouseFocusReason);
}

void WheelColumn::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const double rows = (dragStartY_ - event->position().y()) / rowHeight();
    const int whole = int(rows - dragRows_);
    if (whole != 0) {
        dragged_ = true;
        dragRows_ += whole;
        turn(whole);
    }
}

void WheelColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (dragged_) return;
    // A click on a neighbouring value brings it to the middle.
    const double fromMiddle = (event->position().y() - height() / 2.0) / rowHeight();
    turn(int(std::lround(fromMiddle)));
}

void WheelColumn::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            turn(-1);
            break;
        case Qt::Key_Down:
            turn(1);
            break;
        case Qt::Key_PageUp:
            turn(-5);
            break;
        case Qt::Key_PageDown:
            turn(5);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

TimeWheel::TimeWheel(QTime time, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeWheel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 8);
    hours_ = new WheelColumn(24, this);
    hours_->setObjectName(QStringLiteral("timeWheelHours"));
    hours_->setAccessibleName(QStringLiteral("小时"));
    minutes_ = new WheelColumn(60, this);
    minutes_->setObjectName(QStringLiteral("timeWheelMinutes"));
    minutes_->setAccessibleName(QStringLiteral("分钟"));
    auto* colon = new QLabel(QStringLiteral(":"), this);
    colon->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600;"));
    layout->addWidget(hours_, 1);
    layout->addWidget(colon);
    layout->addWidget(minutes_, 1);
    setTime(time);
}

QTime TimeWheel::time() const { return QTime(hours_->value(), minutes_->value()); }

void TimeWheel::setTime(QTime time) {
    if (!time.isValid()) return;
    hours_->setValue(time.hour());
    minutes_->setValue(time.minute());
}

QCoro::Task<std::optional<QTime>> pickTimeFromSheet(QWidget* host, QTime time) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("timeWheelSheet"));
    content->setFixedHeight(320);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("timeWheelHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setFixedHeight(56);
    header->setStyleSheet(themedStyleSheet(
        QStringLiteral("#timeWheelHeader { background: @headerFill; border-bottom: 1px solid @hairline;"
                       " border-top-left-radius: 16px; border-top-right-radius: 16px; }"
                       "QPushButton { border: none; background: transparent; padding: 8px 16px; }")));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 0);
    auto* cancel = new QPushButton(QStringLiteral("取消"), header);
    cancel->setObjectName(QStringLiteral("timeWheelCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    cancel->setStyleSheet(themedStyleSheet(QStringLiteral("color: @alert; font-size: 16px;")));
    auto* title = new QLabel(QStringLiteral("选择时间"), header);
    title->setObjectName(QStringLiteral("timeWheelTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    auto* ok = new QPushButton(QStringLiteral("确定"), header);
    ok->setObjectName(QStringLiteral("timeWheelOk"));
    ok->setAccessibleName(QStringLiteral("确定"));
    ok->setStyleSheet(themedStyleSheet(QStringLiteral("color: @info; font-size: 16px; font-weight: 600;")));
    row->addWidget(cancel);
    row->addWidget(title, 1);
    row->addWidget(ok);
    layout->addWidget(header);
    auto* wheel = new TimeWheel(time, content);
    layout->addWidget(wheel, 1);

    QPointer sheet(new BottomSheet(host, content));
    // Turning the wheels only changes what they show; "确定" takes it.
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet, wheel] {
        if (sheet) sheet->finish(wheel->time());
    });
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] {
        if (sheet) sheet->finish();
    });
    sheet->open();
    wheel->hours()->setFocus();
    const QVariant chosen = co_await sheet->result();
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toTime();
}
