#pragma once
// The social centre "朋友": the friends tab and the guestbook wall, both made when the page opens
// and kept while it is shown, switched by a bottom bar whose items carry the number of open
// friend requests and of unread notes.

#include <QCoroTask>
#include <QWidget>

#include <optional>

struct PageContext;
class AppBar;
class FriendsPage;
class GuestbookPage;
class QLabel;
class QStackedWidget;
class QToolButton;

class SocialCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit SocialCenterPage(PageContext& context, QWidget* parent = nullptr);

    int currentTab() const { return tab_; }
    qint64 requestCount() const { return requestCount_; }
    qint64 wallUnreadCount() const { return wallUnread_; }
    std::optional<QString> theme() const { return theme_; }
    FriendsPage* friendsPage() const { return friends_; }
    GuestbookPage* wallPage() const { return wall_; }

    // The bottom bar's tap: shows the tab; tab 0 fetches both counts again.
    void selectTab(int index);
    QCoro::Task<> loadBadgeCounts();
    // The wall was marked viewed: its badge is cleared.
    void handleGuestbookViewed();

Q_SIGNALS:
    // After the counts or the theme changed what the bar shows.
    void barUpdated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadUserTheme();
    void updateBar();
    void placeBadges();
    void refreshCurrentTab();

    PageContext& context_;
    int tab_ = 0;
    qint64 requestCount_ = 0;
    qint64 wallUnread_ = 0;
    std::optional<QString> theme_;
    // Counted up each time the wall was marked viewed: a count asked for before that is stale.
    quint64 viewedMarks_ = 0;

    QWidget* header_ = nullptr;
    AppBar* bar_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    FriendsPage* friends_ = nullptr;
    GuestbookPage* wall_ = nullptr;
    QToolButton* items_[2] = {nullptr, nullptr};
    QLabel* badges_[2] = {nullptr, nullptr};
};
