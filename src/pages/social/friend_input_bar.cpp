/*
 * Builds the one-to-one chat's input bar on the kit's ChatInputBar with a fixed look, then adds
 * its own round send button with a spinner inside it. The constructor styles the bar, the attach
 * and microphone buttons and the text field, and hands the send button to the base through
 * setSendButton. After that, updateSendButton is called from outside with the sending state and
 * the theme's colours. Each call restyles the button from the field's current text.
 */
#include "pages/social/friend_input_bar.h"

#include "pages/social/chat_header.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/progress_ring.h"
#include "widgets/scheme_style.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {
const ChatInputLook kLook{.fieldName = QStringLiteral("chatInput"),
                          .fieldLabel = QStringLiteral("消息"),
                          .placeholder = QStringLiteral("说点什么..."),
                          .attachName = QStringLiteral("chatAttachButton"),
                          .attachLabel = QStringLiteral("发送图片或文件"),
                          .microphoneName = QStringLiteral("chatMicButton"),
                          .microphoneInField = false,
                          .fieldPadding = 12};
}  // namespace

FriendInputBar::FriendInputBar(QWidget* parent) : ChatInputBar(kLook, parent) {
    // A QWidget subclass paints a style-sheet background only with this attribute, so without it
    // the surface and top border below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setSchemeStyleSheet(
        this, QStringLiteral("#chatInputBar { background: @schemeSurface; border-top: 1px solid @schemeDivider; }"));
    const SchemeColors scheme = schemeColors(QApplication::palette().color(QPalette::Window));
    row()->setContentsMargins(8, 8, 8, 8);
    for (QToolButton* button : {attachButton(), microphone()}) button->setStyleSheet(chatIconButtonStyle());
    // The plus icon takes a colour that reads on the scheme's surface, worked out once from the
    // palette at construction.
    attachButton()->setIcon(icons::plus(iconColorOn(scheme.surface)));
    setSchemeStyleSheet(field(), QStringLiteral("QPlainTextEdit { background: @schemeField; color: @schemeText;"
                                                " border-radius: 18px; padding: 6px 12px; font-size: 15px;"
                                                " border: none; }"));

    send_ = new QPushButton(this);
    send_->setObjectName(QStringLiteral("chatSendButton"));
    send_->setAccessibleName(QStringLiteral("发送"));
    send_->setToolTip(QStringLiteral("发送"));
    send_->setFixedSize(44, 44);
    send_->setIcon(icons::send(Qt::white));
    send_->setIconSize(QSize(20, 20));
    send_->setCursor(Qt::PointingHandCursor);
    // The spinner is a child of the button, so it moves with it. At (12, 12) and 20 x 20 it is
    // centred in the 44 x 44 button, since (44 - 20) / 2 = 12, which is where the 20 x 20 icon
    // sits.
    spinner_ = new ProgressRing(Qt::white, send_);
    spinner_->setObjectName(QStringLiteral("chatSendSpinner"));
    spinner_->setGeometry(12, 12, 20, 20);
    spinner_->hide();
    setSendButton(send_);
}

void FriendInputBar::updateSendButton(bool sending, const ThemeColors& colors) {
    // Text of only blanks counts as empty. For example, "   " trims to "" and keeps the button
    // disabled even when no send runs.
    const bool enabled = !sending && !field()->toPlainText().trimmed().isEmpty();
    send_->setEnabled(enabled);
    send_->setStyleSheet(
        enabled ? QStringLiteral("QPushButton { border-radius: 22px; border: none; background: qlineargradient(x1:0, "
                                 "y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }")
                      .arg(colors.gradientStart.name(), colors.gradientEnd.name())
                : themedStyleSheet(
                      QStringLiteral("QPushButton { border-radius: 22px; border: none; background: @hairline; }")));
    if (enabled) {
        // A new shadow is made on each enabled call. setGraphicsEffect deletes the effect it
        // replaces, and the null passed below removes the glow when disabled.
        auto* shadow = new QGraphicsDropShadowEffect(send_);
        QColor glow = colors.primary;
        glow.setAlphaF(0.3);
        shadow->setColor(glow);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        send_->setGraphicsEffect(shadow);
    } else {
        send_->setGraphicsEffect(nullptr);
    }
    // While sending, the icon is cleared so the spinner shows alone in the button's middle.
    send_->setIcon(sending ? QIcon() : icons::send(Qt::white));
    spinner_->setVisible(sending);
}
