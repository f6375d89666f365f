#include "widgets/unread_badge.h"
#include "widgets/theme.h"

QString unreadBadgeText(qint64 count) {
    if (count <= 0) return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

UnreadBadge::UnreadBadge(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(22);
    setFixedHeight(22);
    setStyleSheet(
        themedStyleSheet(QStringLiteral("background: @errorText; color: white; border-radius: 11px; padding: 0 7px;"
                                        "font-size: 12px; font-weight: bold;")));
    hide();
}

void UnreadBadge::setCount(qint64 count) {
    count_ = count;
    setText(unreadBadgeText(count));
    setAccessibleName(count > 0 ? QStringLiteral("%1 条未读").arg(text()) : QString());
    setVisible(count > 0);
}
