#pragma once
// One message of the one-to-one chat: the avatar, the bubble (text, picture or file card) and,
// under it, the time and, for the user's own, "已读" or "未读".

#include "models/json.h"
#include "widgets/theme.h"

#include <QWidget>

#include <optional>

class ApiService;
class QTimer;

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

Q_SIGNALS:
    void longPressed(const Json& message, bool mine);
    void pictureTapped(const QString& url, std::optional<qint64> fileId, const QString& name);
    void downloadRequested(std::optional<qint64> fileId, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildContent(ApiService& api, const QColor& textColor);
    QWidget* plainText(const QColor& textColor, bool selectable);
    QWidget* avatar(ApiService& api, const QString& initial);

    Json message_;
    bool mine_;
    ChatRowStyle style_;
    QWidget* bubble_ = nullptr;
    QTimer* hold_ = nullptr;
};
