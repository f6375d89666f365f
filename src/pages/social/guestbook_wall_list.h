#pragma once
// The notes of the guestbook wall on the kit's lazy list, newest first: every note has a place, a
// card is built only near the sight and let go again far from it, so a long wall opens, reloads
// and scrolls at the cost of what is in sight. A reload keeps the card of every unchanged note.

#include "models/json.h"
#include "widgets/lazy_row_list.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <optional>
#include <vector>

class StickyNoteCard;

class GuestbookWallList : public LazyRowList {
    Q_OBJECT
public:
    // Builds the card of a note, a child of `parent`, with its signals connected.
    using CardMaker = std::function<StickyNoteCard*(const Json& note, QWidget* parent)>;

    GuestbookWallList(CardMaker maker, QWidget* parent = nullptr);

    // The notes to show (objects only are taken). A note whose record is unchanged keeps its
    // card; a changed one's card is built again where it stands; new notes get a place, gone
    // ones lose theirs. everyCard: what every card shows beside its note changed (the
    // configuration, the user), so built cards are built again.
    void setNotes(const Json& notes, bool everyCard);
    int noteCount() const { return int(notes_.size()); }

    // The card of a note, built when it was not; null when the wall has no such note.
    StickyNoteCard* card(qint64 noteId);
    // Only when it is built now.
    StickyNoteCard* builtCard(qint64 noteId) const;
    // The relative times of the built cards, anew; the others take the time when they are built.
    void refreshTimes(const QDateTime& now);

protected:
    QWidget* createRow(int index, QWidget* parent) override;
    int estimatedHeight(int index) const override;

private:
    void reindex();

    CardMaker maker_;
    std::vector<Json> notes_;
    std::vector<std::optional<qint64>> ids_;
    QHash<qint64, int> indexOf_;
};
