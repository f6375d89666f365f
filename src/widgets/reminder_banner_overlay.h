#pragma once
// The top banner of unconfirmed reminders, above every page of the window: the active reminder
// on a dark card with its close button, and the next one as a dimmed preview behind it. It shows
// what a ReminderBannerQueue holds and hands the close button and a tap on the card back to it.

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class ReminderBannerQueue;

class ReminderBannerOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 10;
    static constexpr int kTopMargin = 6;
    static constexpr int kHeight = 126;
    static constexpr int kHeightWithPreview = 146;
    static constexpr int kFadeMs = 220;

    ReminderBannerOverlay(QWidget* window, ReminderBannerQueue& banners);

    // The primary card's key ("<id or text>_<remind_time>_primary"); empty while hidden.
    QString primaryKey() const { return primaryKey_; }

    // A blurred picture of what lies under that part of the banner (in its own coordinates).
    QPixmap blurredBackdrop(const QRect& area) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Card;
    void rebuild();
    void place();
    void raiseBelowSheets();

    QPointer<QWidget> window_;
    QPointer<ReminderBannerQueue> banners_;
    Card* primary_ = nullptr;
    Card* preview_ = nullptr;
    QString primaryKey_;
};
