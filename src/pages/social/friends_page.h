#pragma once
// The friends tab of the social centre: the friends with their unread counts and newest messages,
// the open friend requests, the user search with its friend requests, and per friend the chat,
// a reminder and deletion.

#include "models/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

struct PageContext;
class ProgressRing;
class QDialog;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class FriendsPage : public QWidget {
    Q_OBJECT
public:
    explicit FriendsPage(PageContext& context, QWidget* parent = nullptr);

    // The lists as loaded; each friend entry carries unread_count, last_message, last_message_time.
    const Json& friends() const { return friends_; }
    const Json& requests() const { return requests_; }
    bool isLoading() const { return loading_; }
    std::optional<QString> theme() const { return theme_; }
    // Cards drawn since the page opened.
    int cardsBuilt() const { return cardsBuilt_; }

    // Also the refresh action (F5, the refresh button).
    QCoro::Task<> loadFriends();
    QCoro::Task<> showAddFriendDialog();
    QCoro::Task<> searchUsers(QString keyword);
    QCoro::Task<> showFriendRequests();
    QCoro::Task<> deleteFriend(qint64 friendId, QString name);
    QCoro::Task<> openChat(Json entry);
    QCoro::Task<> showReminderDialog(Json entry);

    static QString formatMessageTime(const std::optional<QString>& text, const QDateTime& now);

Q_SIGNALS:
    // After every redraw of the lists.
    void listsShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadUserTheme();
    QCoro::Task<> sendFriendRequest(qint64 userId, QPointer<QDialog> results);
    QCoro::Task<> answerRequest(qint64 friendshipId, bool accept, QPointer<QWidget> sheet);
    // Shows the spinner or the lists; the cards are drawn anew only when asked.
    void showLists(bool redrawCards = false);
    QWidget* buildCard(const Json& entry);
    QWidget* buildFriendshipButton(const Json& result, QDialog* results);
    void applyTheme();

    PageContext& context_;
    Json friends_ = Json::array();
    Json requests_ = Json::array();
    bool loading_ = true;
    std::optional<QString> theme_;
    QString searchText_;
    // Loads are numbered; only the one started last sets the lists.
    quint64 loadsStarted_ = 0;
    int cardsBuilt_ = 0;

    QStackedWidget* stack_ = nullptr;
    ProgressRing* spinner_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    QToolButton* addButton_ = nullptr;
};
