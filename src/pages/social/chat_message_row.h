#pragma once
// One message of the one-to-one chat: the avatar, the bubble (text, picture or file card) and,
// under it, the time and, for the user's own, "已读" or "未读".

#include "models/json.h"
#include "widgets/theme.h"

#include <QWidget>

#include <optional>

class ApiService;
class CircleLabel;
class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;
class QVBoxLayout;
class RoundedPanel;

struct ChatRowStyle {
    ThemeColors colors;
    QString friendName;
};

class ChatMessageRow : public QWidget {
    Q_OBJECT
public:
    ChatMessageRow(ApiService& api, Json message, bool mine, const ChatRowStyle& style, const QDateTime& now,
                   QWidget* parent = nullptr);

    const Json& message() const { return message_; }
    bool isMine() const { return mine_; }
    // Once the signed-in user is known: sides, colours and the read mark change in place.
    void setOwner(bool mine, const ChatRowStyle& style);
    // The colours that depend on the desktop's scheme, taken again in place when it turned.
    void followScheme();

Q_SIGNALS:
    void longPressed(const Json& message, bool mine);
    void pictureTapped(const QString& url, std::optional<qint64> fileId, const QString& name);
    void downloadRequested(std::optional<qint64> fileId, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A label whose colour follows the side: the bubble's text colour at this opacity.
    struct Tinted {
        QLabel* label;
        int px;
        double alpha;
    };

    QWidget* buildContent(ApiService& api);
    QWidget* plainText(bool selectable);
    QWidget* avatar(ApiService& api);
    QLabel* tinted(const QString& text, int px, double alpha, QWidget* parent);
    // Everything that depends on the side and the theme.
    void applyLook();
    void applyInk();

    Json message_;
    bool mine_;
    ChatRowStyle style_;
    QHBoxLayout* row_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* meta_ = nullptr;
    QWidget* bubble_ = nullptr;
    CircleLabel* initial_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* readMark_ = nullptr;
    RoundedPanel* card_ = nullptr;
    QLabel* fileIcon_ = nullptr;
    QToolButton* download_ = nullptr;
    QList<Tinted> tinted_;
    QTimer* hold_ = nullptr;
};
