#pragma once
// The guestbook wall of the signed-in user, tab "留言墙" of the social centre: the first 50 notes
// of the user's own wall as tilted sticky notes, marked viewed once per page; replies, reactions,
// deletion, reports and the picture viewer start from a note's card.

#include "models/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

struct PageContext;
class ProgressRing;
class QPushButton;
class QStackedWidget;
class GuestbookWallList;
class ReplyDialog;
class StickyNoteCard;

class GuestbookPage : public QWidget {
    Q_OBJECT
public:
    // onViewed runs once, after the wall was marked viewed.
    GuestbookPage(PageContext& context, std::function<void()> onViewed, QWidget* parent = nullptr);

    const Json& notes() const { return notes_; }
    const Json& config() const { return config_; }
    bool isLoading() const { return loading_; }
    bool isViewed() const { return viewed_; }
    std::optional<qint64> userId() const { return userId_; }
    std::optional<QString> theme() const { return theme_; }
    // The note's card, built when it was not in sight yet; null when the wall has no such note.
    StickyNoteCard* card(qint64 noteId) const;
    // Cards built since the page opened: only those near the sight, and on a reload only those
    // of the notes that changed.
    int cardsBuilt() const { return cardsBuilt_; }
    GuestbookWallList* list() const { return list_; }

    // "刚刚", "5分钟前", ... "3月8日"; an unreadable text comes back unchanged.
    static QString formatTime(const std::optional<QString>& text, const QDateTime& now);

    // Also the refresh (F5, the social centre's refresh button) and the reload after a change.
    QCoro::Task<> loadMessages();
    QCoro::Task<> openPostPage();
    QCoro::Task<> showReplyDialog(qint64 noteId, qint64 authorId);
    QCoro::Task<> submitReply(qint64 noteId, qint64 authorId, QString text, QPointer<ReplyDialog> dialog);
    QCoro::Task<> showReactionPicker(qint64 noteId);
    QCoro::Task<> addReaction(qint64 noteId, QString type);
    QCoro::Task<> deleteMessage(qint64 id);
    QCoro::Task<> showReportDialog(qint64 id, QString title);
    QCoro::Task<> showImageViewer(QStringList urls, int index);
    QCoro::Task<> downloadImage(QString url, QPointer<QWidget> viewer);

public Q_SLOTS:
    void refresh();

Q_SIGNALS:
    // After every redraw of the notes.
    void notesShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> init();
    QCoro::Task<> getCurrentUserId();
    QCoro::Task<> loadConfig();
    QCoro::Task<> markGuestbookViewed();
    void showNotes(bool redraw = false);
    StickyNoteCard* buildCard(const Json& note, QWidget* parent);

    PageContext& context_;
    std::function<void()> onViewed_;
    Json notes_ = Json::array();
    Json config_ = Json::object();
    bool loading_ = true;
    std::optional<qint64> userId_;
    std::optional<QString> theme_;
    bool viewed_ = false;
    bool marking_ = false;
    // Loads are numbered; only the one started last sets the list.
    quint64 loadsStarted_ = 0;
    // What a card shows beyond its note (the configuration, the user): a change redraws all.
    quint64 cardInputs_ = 0;
    quint64 shownInputs_ = 0;
    int cardsBuilt_ = 0;

    QStackedWidget* stack_ = nullptr;
    ProgressRing* spinner_ = nullptr;
    // While a reload runs over the notes shown: they stay, and this ring turns above them.
    ProgressRing* reloading_ = nullptr;
    GuestbookWallList* list_ = nullptr;
    QPushButton* postButton_ = nullptr;
};
