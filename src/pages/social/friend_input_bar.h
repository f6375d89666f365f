#pragma once
// The one-to-one chat's look of the kit's input bar: white, the microphone beside the field, and
// the 44 x 44 send button that follows the text and shows a spinner while a send runs.

#include "widgets/chat_input_bar.h"
#include "widgets/theme.h"

class ProgressRing;
class QPushButton;

class FriendInputBar : public ChatInputBar {
    Q_OBJECT
public:
    explicit FriendInputBar(QWidget* parent = nullptr);

    // Enabled when no send runs and the field holds more than blanks.
    void updateSendButton(bool sending, const ThemeColors& colors);

private:
    QPushButton* send_ = nullptr;
    ProgressRing* spinner_ = nullptr;
};
