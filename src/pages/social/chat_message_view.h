#pragma once
// The conversation's rows in a scroll area, oldest first. Every message has a place with a cached
// height, but a row widget is built only when its place comes near the sight and is let go again
// when far from it, so opening, polling and scrolling cost what is in sight, however long the
// conversation. Heights of rows not built yet are estimates until they are built and measured.

#include "models/json.h"
#include "pages/social/chat_message_row.h"

#include <QList>
#include <QScrollArea>

#include <optional>
#include <vector>

class ApiService;
class Clock;
class QPropertyAnimation;

class ChatMessageView : public QScrollArea {
    Q_OBJECT
public:
    ChatMessageView(ApiService& api, const Clock& clock, ChatRowStyle style, QWidget* parent = nullptr);

    // The conversation as the backend lists it: unchanged messages keep their rows, a changed
    // message's row is built again, new ones get a place.
    void setMessages(const Json& messages);
    // The signed-in user and the theme: rows change side and colours in place.
    void setOwner(std::optional<qint64> userId, const ChatRowStyle& style);
    // Brings the newest message into view; animated over 280 ms unless close or asked not to.
    void scrollToBottom(bool animate);

    // The rows built now, oldest first.
    QList<ChatMessageRow*> rows() const;
    int messageCount() const { return int(entries_.size()); }

Q_SIGNALS:
    void longPressed(const Json& message, bool mine);
    void pictureTapped(const QString& url, std::optional<qint64> fileId, const QString& name);
    void downloadRequested(std::optional<qint64> fileId, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        Json message;
        bool mine = false;
        int height = 0;
        int width = -1;  // the width its height was measured at; -1: an estimate
        ChatMessageRow* row = nullptr;
    };

    bool isMine(const Json& message) const;
    void dropLeadingGone(const Json& messages);
    void build(Entry& entry);
    void release(Entry& entry);
    void measure(Entry& entry, int width);
    // keepBottom: the newest message ends the sight; else the message at the top of it stays put.
    void relayout(bool keepBottom);
    void relayoutSoon();

    ApiService& api_;
    const Clock& clock_;
    ChatRowStyle style_;
    std::optional<qint64> userId_;
    QWidget* container_ = nullptr;
    std::vector<Entry> entries_;
    bool relayingOut_ = false;
    bool relayoutPending_ = false;
    bool atBottom_ = true;
    bool bottomPending_ = false;
    QPropertyAnimation* animation_ = nullptr;
};
