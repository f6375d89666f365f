#pragma once
// The friends tab of the social centre: the friends with their unread counts and newest messages,
// the open friend requests, the user search with its friend requests, and per friend the chat,
// a reminder and deletion. The lists are lazy: a card is made as it comes into sight, and a
// reload keeps the cards of the friends that did not change.

#include "models/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

struct PageContext;
class AddFriendFlow;
class ProgressRing;
class QLabel;
class QStackedWidget;
class QToolButton;
class RecordRowList;

class FriendsPage : public QWidget {
    Q_OBJECT
public:
    explicit FriendsPage(PageContext& context, QWidget* parent = nullptr);

    // The lists as loaded; each friend entry carries unread_count, last_message, last_message_time.
    const Json& friends() const { return friends_; }
    const Json& requests() const { return requests_; }
    bool isLoading() const { return loading_; }
    std::optional<QString> theme() const { return theme_; }
    // The friends' list; its rows are the cards in or near the sight.
    RecordRowList* friendList() const { return list_; }
    // Cards made since the page opened.
    int cardsBuilt() const;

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
    // After the lists were shown anew.
    void listsShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> loadUserTheme();
    QCoro::Task<> sendFriendRequest(qint64 userId, QString remark);
    QCoro::Task<> answerRequest(qint64 friendshipId, bool accept, QPointer<QWidget> sheet);
    AddFriendFlow* openFlow();
    QWidget* buildCard(const Json& entry, QWidget* parent);
    QWidget* buildRequestRow(const Json& request, QWidget* sheet, QWidget* parent);
    // Shows the spinner or the lists.
    void showLists();
    void applyTheme();
    void applyInk();

    PageContext& context_;
    Json friends_ = Json::array();
    Json requests_ = Json::array();
    bool loading_ = true;
    std::optional<QString> theme_;
    QString searchText_;
    // Loads are numbered; only the one started last sets the lists.
    quint64 loadsStarted_ = 0;

    QStackedWidget* stack_ = nullptr;
    ProgressRing* spinner_ = nullptr;
    QWidget* bannerBox_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    RecordRowList* list_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QPointer<AddFriendFlow> flow_;
};
