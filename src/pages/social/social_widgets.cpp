/*
 * Builds the widgets the social pages share: avatars that fall back to a painted initial, a
 * pill-shaped count label, a menu that reddens destructive entries, a one-line eliding label, a
 * frame that turns presses into click and long-press callbacks, and a delete confirmation awaited
 * as a coroutine. The social_look functions pick fixed light or dark colours by testing the
 * palette's window colour. readableOn steps a colour's lightness until it reaches a contrast ratio
 * on its ground, and ActionMenu uses it for its red.
 */
#include "pages/social/social_widgets.h"

#include "pages/social/social_records.h"
#include "widgets/contrast.h"
#include "widgets/network_image.h"
#include "widgets/page_owned.h"
#include "widgets/painted_look.h"
#include "widgets/theme.h"

#include "async/owned_wait.h"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

QWidget* makeAvatar(QWidget* parent, QNetworkAccessManager& http, const std::optional<QString>& url,
                    const QColor& background, const QString& name, int diameter) {
    // Painted, not styled: avatars come one a row.
    auto* initial = new CircleLabel;
    initial->setText(social::initialOf(name));
    initial->setObjectName(QStringLiteral("avatarInitial"));
    initial->setTextFormat(Qt::PlainText);
    initial->setAlignment(Qt::AlignCenter);
    initial->setFill(background);
    // Bold and at least 19 px where the circle has room: large text, which reads at 3:1 on the
    // theme's colour; white where it reads there, else the ink.
    const bool large = diameter >= 40;
    // Example: diameter 36 is below 40 and gives 36*4/9 = 16 px demi-bold; diameter 40 gives 17,
    // raised to 19 px bold; diameter 54 gives 24 px bold.
    const int px = large ? std::max(19, diameter * 4 / 9) : diameter * 4 / 9;
    setTextLook(initial, textColorOn(background, large), px, large ? QFont::Bold : QFont::DemiBold);
    auto* image = new NetworkImage(http, parent);
    image->setObjectName(QStringLiteral("avatar"));
    image->setFixedSize(diameter, diameter);
    image->setCircular(true);
    // The initial label is handed to the image as its fallback rather than placed in a layout.
    image->setFallback(initial);
    // A missing address becomes an empty QUrl.
    image->setUrl(url ? QUrl(*url) : QUrl());
    return image;
}

PillLabel::PillLabel(const QColor& fill, QWidget* parent) : QLabel(parent), fill_(fill) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
}

void PillLabel::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
}

// The property is read back in initStyleOption each time an entry is styled.
void ActionMenu::markDestructive(QAction* action) { action->setProperty("destructive", true); }

void ActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (!action || !action->property("destructive").toBool()) return;
    // The red that reads on the menu's ground, light or dark.
    const QColor ground = option->palette.color(QPalette::Window);
    const QColor red = social_look::readableOn(ui_colors::kAlert, ground);
    // All three text roles are set, so the red shows whichever of them the style paints the
    // entry's text with.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, red);
}

ElidedLabel::ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    // Only texts longer than 40 characters get a tooltip, and it is capped at 500 characters.
    setToolTip(full_.size() > 40 ? full_.left(500) : QString());
    elide();
}

// A zero minimum width lets layouts shrink the label below its text, which elide() then cuts to
// fit.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The cut depends on the width, so it is redone after every resize.
    elide();
}

void ElidedLabel::elide() {
    // One line: the first line of the text, cut to the width.
    const QString line = full_.section(QLatin1Char('\n'), 0, 0).left(500);
    // Before the label is laid out its width can be near zero, so it is eliding to at least 20 px.
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(width(), 20)));
}

PressableFrame::PressableFrame(QWidget* parent) : QFrame(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    hold_.setSingleShot(true);
    hold_.setInterval(500ms);
    // held_ marks that the long press fired, so the release that follows is not also taken as a
    // click.
    QObject::connect(&hold_, &QTimer::timeout, this, [this] {
        held_ = true;
        if (onLongPress) onLongPress();
    });
}

void PressableFrame::mousePressEvent(QMouseEvent* event) {
    // Each press clears the mark left by the previous one.
    held_ = false;
    if (event->button() == Qt::RightButton) {
        // A right click is a long press at once, without the timer.
        if (onLongPress) onLongPress();
        event->accept();
        return;
    }
    // The timer runs only when a long-press handler is set; without one, a long hold still ends in
    // a click.
    if (event->button() == Qt::LeftButton && onLongPress) hold_.start();
    event->accept();
}

void PressableFrame::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasHeld = held_;
    // A release before 500 ms stops the timer, so no long press follows.
    hold_.stop();
    // A click needs the left button, no long press during the hold, and a release inside the
    // frame, so dragging off the frame cancels it.
    if (event->button() == Qt::LeftButton && !wasHeld && rect().contains(event->position().toPoint()) && onClick)
        onClick();
    held_ = false;
    event->accept();
}

void PressableFrame::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onClick) {
        onClick();
        return;
    }
    if (event->key() == Qt::Key_Menu && onLongPress) {
        onLongPress();
        return;
    }
    // Keys without a handler go on to QFrame, so focus navigation keeps working.
    QFrame::keyPressEvent(event);
}

QLabel* plainLabel(const QString& text, const QString& style, QWidget* parent, const QString& name) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(themedStyleSheet(style));
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

QWidget* emptyState(QWidget* parent, const QIcon& icon, int iconSize, const QString& text, const QString& name) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(name);
    auto* layout = new QVBoxLayout(empty);
    // The stretches above and below centre the icon and text vertically.
    layout->addStretch();
    auto* picture = new QLabel(empty);
    picture->setPixmap(icon.pixmap(iconSize, iconSize));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    QLabel* label =
        plainLabel(text, QStringLiteral("color: @hint; font-size: 15px;"), empty, name + QStringLiteral("Text"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch();
    return empty;
}

QToolButton* socialIconButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent,
                              int iconSize) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// text and prefix are taken by value so that they stay alive in the coroutine frame across the
// await.
QCoro::Task<bool> confirmDeletion(QWidget* parent, QString text, QString prefix) {
    // A QPointer, because the box can be destroyed while the coroutine waits; the check after the
    // await relies on it.
    QPointer box(new QMessageBox(QMessageBox::NoIcon, QStringLiteral("确认删除"), text, QMessageBox::NoButton, parent));
    box->setObjectName(prefix + QStringLiteral("Dialog"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(prefix + QStringLiteral("Cancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    QPushButton* confirm = box->addButton(QStringLiteral("删除"), QMessageBox::AcceptRole);
    confirm->setObjectName(prefix + QStringLiteral("Confirm"));
    confirm->setAccessibleName(QStringLiteral("删除"));
    confirm->setStyleSheet(themedStyleSheet(QStringLiteral("color: @alert;")));
    // Cancel is the default button, so pressing Enter does not delete.
    box->setDefaultButton(cancel);
    // The parent is the page that asks: the question goes with it.
    closeWithPage(box, parent);
    // open() shows the box window-modal and returns at once; the answer arrives through finished.
    box->open();
    co_await untilSignal(box.data(), &QDialog::finished);
    // A box destroyed before it finished counts as no.
    if (!box) co_return false;
    // Escape, closing the box or pressing "取消" all leave clickedButton other than confirm, so they
    // give false.
    const bool yes = box->clickedButton() == confirm;
    box->deleteLater();
    co_return yes;
}

namespace social_look {

bool isDark(const QPalette& palette) { return isDarkGround(palette.color(QPalette::Window)); }

QColor pageGround(const QPalette& palette) {
    // On a light scheme the lists use the fixed chat background; on a dark one, the palette's own
    // window colour.
    return isDark(palette) ? palette.color(QPalette::Window) : ui_colors::kChatBackground;
}

QColor cardGround(const QPalette& palette) { return isDark(palette) ? ui_colors::kDarkBase : QColor(Qt::white); }

QColor cardBorder(const QPalette& palette) {
    return isDark(palette) ? ui_colors::kDarkButton : ui_colors::kSurfaceGrey;
}

QColor strongText(const QPalette& palette) { return isDark(palette) ? ui_colors::kDarkText : ui_colors::kNearBlack; }

QColor secondaryText(const QPalette& palette) {
    return isDark(palette) ? ui_colors::kDarkPlaceholder : ui_colors::kInkSecondary;
}

QColor iconColor(const QPalette& palette) { return iconColorOn(cardGround(palette)); }

// Works in HSL so that only lightness moves, by 0.025 a step towards white on a dark ground and
// towards black on a light one. 40 steps span the whole 0 to 1 range, and the loop stops at the
// first colour meeting the ratio. When none meets it, the colour clamped at 0 or 1 is returned.
QColor readableOn(const QColor& ink, const QColor& ground, double ratio) {
    QColor color = ink.toHsl();
    const bool lighten = isDarkGround(ground);
    for (int step = 0; step < 40 && contrastRatio(color, ground) < ratio; ++step) {
        const float lightness = std::clamp(color.lightnessF() + (lighten ? 0.025f : -0.025f), 0.0f, 1.0f);
        color.setHslF(color.hslHueF(), color.hslSaturationF(), lightness, color.alphaF());
    }
    return color.toRgb();
}

}  // namespace social_look
