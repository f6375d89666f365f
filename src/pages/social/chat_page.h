#pragma once
// The one-to-one chat with a friend (its content comes with the social pages).

#include "pages/placeholder_page.h"

struct PageContext;

class ChatPage : public PlaceholderPage {
    Q_OBJECT
public:
    ChatPage(PageContext& context, qint64 friendId, QString friendName, QWidget* parent = nullptr);

    qint64 friendId() const { return friendId_; }
    const QString& friendName() const { return friendName_; }

private:
    qint64 friendId_;
    QString friendName_;
};
