#pragma once
// The assistant chat's look of the kit's input bar: the microphone inside the field, the round
// send button on the theme's gradient, light and dark colours.

#include "widgets/chat_input_bar.h"

class AssistantInputBar : public ChatInputBar {
    Q_OBJECT
public:
    explicit AssistantInputBar(QWidget* parent = nullptr);

    void setTheme(const QString& theme);

private:
    class SendButton;
    SendButton* send_ = nullptr;
    QString theme_;
};
