#pragma once
// The content of the home page's drawer: the user's header on the theme gradient and the
// entries, with the unread badge on "朋友".

#include "models/user.h"

#include <QWidget>

class QNetworkAccessManager;
class NetworkImage;
class QLabel;
class QPushButton;
class UnreadBadge;

class HomeDrawerPanel : public QWidget {
    Q_OBJECT
public:
    explicit HomeDrawerPanel(QNetworkAccessManager& http, QWidget* parent = nullptr);

    // The avatar address is already complete (empty: the person icon).
    void setUser(const User& user, const std::optional<QString>& avatarUrl);
    void setUnreadCount(qint64 count);

    QString friendsBadgeText() const;
    NetworkImage* avatar() const { return avatar_; }
    QString theme() const { return theme_; }

Q_SIGNALS:
    void chatChosen();
    void filesChosen();
    void friendsChosen();
    void guideChosen();
    void settingsChosen();
    void avatarFailed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* addEntry(const QString& objectName, const QIcon& icon, const QString& label, const QColor& color);
    // The entries' icons in the desktop's scheme now.
    void paintEntryIcons();

    QWidget* header_ = nullptr;
    NetworkImage* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    UnreadBadge* friendsBadge_ = nullptr;
    QString theme_;
    class QVBoxLayout* entries_ = nullptr;
};
