#pragma once
// The one-to-one chat's title bar: back, the friend's avatar and name with "在线", and the top
// menu (设置提醒, 举报最近消息, 拉黑对方).

#include <QWidget>

class ApiService;
class NetworkImage;
class QLabel;
class QToolButton;

class ChatHeader : public QWidget {
    Q_OBJECT
public:
    ChatHeader(ApiService& api, const QString& friendName, QWidget* parent = nullptr);

    NetworkImage* avatar() const { return avatar_; }
    // The initial's ground: the primary colour of the user's theme.
    void setPrimary(const QColor& primary);

Q_SIGNALS:
    void backClicked();
    // "reminder", "report" or "block".
    void menuChosen(const QString& value);

private:
    NetworkImage* avatar_ = nullptr;
    QLabel* initial_ = nullptr;
};

// The round frame of the chat bars' icon buttons, for hover and focus.
QString chatIconButtonStyle();
// A round icon button of the chat's bars.
QToolButton* chatIconButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent);
