#pragma once
// A red rounded badge with an unread count: hidden at 0, "99+" from 100.

#include <QLabel>

// The badge's text for a count; empty when there is nothing unread.
QString unreadBadgeText(qint64 count);

class UnreadBadge : public QLabel {
    Q_OBJECT
public:
    explicit UnreadBadge(QWidget* parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return count_; }

private:
    qint64 count_ = 0;
};
