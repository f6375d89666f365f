/*
 * Builds the assistant chat's input bar on top of the kit's ChatInputBar: kLook puts the
 * microphone inside the field, and the constructor swaps in a round send button that paints the
 * theme's gradient under a white icon. setTheme keeps the bar in step with a light or dark theme:
 * it passes the theme to the send button and recolours the attach icon, the microphone and the
 * field's style sheet. The constructor ends by applying the light theme, so the bar has its
 * colours before any caller sets one.
 */
#include "pages/chat/assistant_input_bar.h"

#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {
// Names and labels the base bar gives its field, attach and microphone buttons; the field has no
// padding of its own, and the constructor gives its document a 6 px margin.
const ChatInputLook kLook{.fieldName = QStringLiteral("messageInput"),
                          .fieldLabel = QStringLiteral("输入消息"),
                          .placeholder = QStringLiteral("输入消息..."),
                          .attachName = QStringLiteral("attachButton"),
                          .attachLabel = QStringLiteral("添加"),
                          .microphoneName = QStringLiteral("microphoneButton"),
                          .microphoneInField = true,
                          .fieldPadding = 0};
}  // namespace

// The round send button on the theme's gradient.
class AssistantInputBar::SendButton : public QToolButton {
public:
    explicit SendButton(QWidget* parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("sendButton"));
        setAccessibleName(QStringLiteral("发送"));
        setToolTip(QStringLiteral("发送"));
        setFixedSize(40, 40);
        setIcon(icons::send(Qt::white));
        setIconSize(QSize(20, 20));
        setCursor(Qt::PointingHandCursor);
    }
    // Stores the theme for the next paint and asks for one.
    void setTheme(const QString& theme) {
        theme_ = theme;
        update();
    }

protected:
    // Fills the button's square as an ellipse with the gradient of theme_ and then paints the icon
    // on top; no button frame is drawn.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeGradient(theme_, QRectF(rect())));
        painter.drawEllipse(rect());
        // Centres the 20 px icon and nudges it one pixel right: on the fixed 40 px button it lands
        // at (11, 10).
        const QRect iconRect((width() - 20) / 2 + 1, (height() - 20) / 2, 20, 20);
        icon().paint(&painter, iconRect);
    }

private:
    QString theme_;
};

AssistantInputBar::AssistantInputBar(QWidget* parent) : ChatInputBar(kLook, parent) {
    row()->setContentsMargins(12, 8, 12, 12);
    QFont font = field()->font();
    font.setPixelSize(16);
    field()->setFont(font);
    field()->document()->setDocumentMargin(6);
    send_ = new SendButton(this);
    setSendButton(send_);
    // The send button has to exist before this call, since setTheme reaches it through send_.
    setTheme(QStringLiteral("light"));
}

void AssistantInputBar::setTheme(const QString& theme) {
    theme_ = theme;
    send_->setTheme(theme);
    const bool dark = theme == QLatin1String("dark");
    // Dark: the plus takes the colour iconColorOn derives from the theme's chat background; light:
    // the fixed attach colour.
    attachButton()->setIcon(icons::plus(dark ? iconColorOn(themeChatBackgroundColor(theme)) : ui_colors::kAttachIcon));
    // On the dark field the usual grey falls under 3:1.
    setMicrophoneColors(dark ? iconColorOn(ui_colors::kDarkInputFill) : ui_colors::kSubtleText, ui_colors::kRecording);
    // The whole style sheet is replaced on each call, so going back to light drops the dark rules.
    field()->setStyleSheet(
        dark ? themedStyleSheet(QStringLiteral("QPlainTextEdit { background: @darkInputFill; color: white; border: 1px "
                                               "solid @darkInputBorder; border-radius: 18px; }"))
             : themedStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: @bodyText; border: 1px "
                                               "solid @inputBorder; border-radius: 18px; }")));
}
