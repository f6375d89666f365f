#pragma once
// One message of the assistant chat: the user's on the right with their avatar, the assistant's
// on the left with its avatar. It shows a picture, a file card, a category list or the text.

#include "models/chat_message.h"
#include "models/file_kind.h"
#include "models/user.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct PageContext;
class ClockTimer;
class SpeechService;

enum class BubbleContentKind { kPicture, kFileCard, kEmptyListWithAdd, kCategoryList, kPreviewText };

struct BubbleContent {
    BubbleContentKind kind = BubbleContentKind::kPreviewText;
    QString category;  // the list's category, for a category list
};

// The first kind that applies, in the order above.
BubbleContent chooseBubbleContent(const ChatMessage& message);

// More than three lines, or else more than 150 UTF-16 units.
bool shouldShowFullTextLink(const QString& text);

QString fileTypeLabel(FileKind kind);

// What every bubble of one chat page shares.
struct BubbleEnvironment {
    PageContext& context;
    SpeechService& speech;
    // A category's list was changed from a bubble: the bubbles of that category draw it again.
    std::function<void(const QString& category)> onListChanged;
    std::function<void(const QString& text)> onCreateReminder;
};

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kLongPress = std::chrono::milliseconds(500);

    MessageBubble(const BubbleEnvironment& environment, ChatMessage message, User currentUser,
                  QWidget* parent = nullptr);
    ~MessageBubble() override;

    const ChatMessage& message() const { return message_; }
    BubbleContentKind contentKind() const { return content_.kind; }
    // A changed user: its avatar and theme show; the message stays.
    void setCurrentUser(const User& user);
    // The category of the list it shows; empty when it shows none.
    QString listCategory() const;
    // Shows what its category's list holds now; rows of unchanged items stay as they are.
    void refreshList();
    // The conversation keeps it out of sight (a lazy list parks its far rows left of it).
    bool isParked() const { return x() < 0; }

    // The sheet that adds or edits an item of a category; answers whether something was saved.
    // `onChanged` runs when it closed otherwise after changing what the backend holds. It closes
    // with the page of `owner`.
    static QCoro::Task<bool> showTaskEditSheet(PageContext& context, QString category,
                                               std::optional<QString> theme = std::nullopt,
                                               std::function<void()> onChanged = {}, QWidget* owner = nullptr);

    static void showTextSelectionMenu(PageContext& context, QWidget* parent, const QString& text);
    static void showFullTextDialog(PageContext& context, QWidget* parent, const QString& text);

Q_SIGNALS:
    // A press on the bubble, which it takes for itself: the list gives the input field's focus up.
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildContent();
    QWidget* buildPicture();
    QWidget* buildFileCard();
    QWidget* buildPreviewText(const QString& text);
    QWidget* buildEmptyListWithAddButton();
    QWidget* buildStyledTaskList(const QString& category);
    void updateUserAvatar();

    const BubbleEnvironment& env_;
    ChatMessage message_;
    User user_;
    BubbleContent content_;
    QWidget* frame_ = nullptr;
    QWidget* contentWidget_ = nullptr;
    QWidget* avatar_ = nullptr;
    QWidget* previewArea_ = nullptr;  // a tap here opens the whole text
    std::unique_ptr<ClockTimer> pressTimer_;
    bool pressed_ = false;
    bool longPressed_ = false;
};
