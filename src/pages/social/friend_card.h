#pragma once
// One friend of the friends tab: the avatar, the name with the time of the newest message, that
// message, the unread badge and the "…" menu (发消息, 设置提醒, 删除好友). Painted ground and label
// looks, no style sheet: cards come one a row, and follow the scheme's light or dark ground.

#include "models/json.h"
#include "pages/social/social_widgets.h"

#include <QColor>
#include <QDateTime>

#include <functional>
#include <optional>

class ElidedLabel;
class QAction;
class QNetworkAccessManager;
class QToolButton;

struct FriendCardActions {
    std::function<void(const Json& entry)> openChat;
    std::function<void(const Json& entry)> setReminder;
    std::function<void(qint64 friendId, const QString& name)> remove;
};

class FriendCard : public PressableFrame {
public:
    struct Look {
        QColor avatar;  // the theme's primary colour
        QString apiBaseUrl;
        QDateTime now;
    };
    FriendCard(const Json& entry, const Look& look, QNetworkAccessManager& http, const FriendCardActions& actions,
               QWidget* parent);

    // The name as the card shows it ("未知用户" without one).
    static QString nameOf(const Json& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyInk();
    void showMenu();

    QLabel* name_ = nullptr;
    QLabel* time_ = nullptr;
    ElidedLabel* message_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QList<QAction*> actions_;
};
