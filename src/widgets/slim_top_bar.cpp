/*
 * Builds a fixed-height bar holding one leading tool button that runs a callback, followed by a
 * stretch. Widgets added to row() afterwards go after the stretch, at the far end. setGround
 * restyles the bar's background and its buttons' hover and pressed frames for whatever lies under
 * it.
 */
#include "widgets/slim_top_bar.h"
#include "widgets/contrast.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QToolButton>

SlimTopBar::SlimTopBar(const QIcon& leadingIcon, const QString& leadingLabel, std::function<void()> onLeading,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("slimTopBar"));
    setFixedHeight(kHeight);
    // A plain QWidget subclass paints its style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The bar starts with hover colours chosen for white and a transparent veil.
    setGround(Qt::white);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(6, 0, 6, 0);
    row_->setSpacing(4);
    leading_ = new QToolButton(this);
    leading_->setObjectName(QStringLiteral("drawerButton"));
    leading_->setAccessibleName(leadingLabel);
    leading_->setToolTip(leadingLabel);
    leading_->setIcon(leadingIcon);
    leading_->setIconSize(QSize(22, 22));
    leading_->setAutoRaise(true);
    leading_->setFocusPolicy(Qt::TabFocus);
    leading_->setCursor(Qt::PointingHandCursor);
    // The callback is moved into the lambda; an empty function makes the click do nothing.
    connect(leading_, &QToolButton::clicked, this, [onLeading = std::move(onLeading)] {
        if (onLeading) onLeading();
    });
    row_->addWidget(leading_);
    row_->addStretch();
}

void SlimTopBar::setGround(const QColor& ground, const QColor& veil) {
    // The bar's own background is the veil; the ground only chooses the hover and pressed colours
    // through toolHoverOn and toolPressedOn.
    setStyleSheet(
        QStringLiteral(
            "#slimTopBar { background: %1; }"
            "QToolButton { border: none; border-radius: 8px; padding: 3px; background: transparent; outline: none; }"
            "QToolButton:hover, QToolButton:focus { background: %2; }"
            "QToolButton:pressed { background: %3; }")
            .arg(cssColor(veil), cssColor(toolHoverOn(ground)), cssColor(toolPressedOn(ground))));
}
