#include "pages/social/guestbook_wall_list.h"

#include "pages/social/guestbook_card.h"
#include "pages/social/social_records.h"

#include <QSet>

namespace {

// A wall opens at its top and keeps the note in sight; about four screens of cards stay built.
constexpr LazyRowList::Layout kLayout{.verticalMargin = 8, .sideMargin = 0, .maxBuilt = 24, .followsEnd = false};
// Under the notes, the height of the floating button and its margins.
constexpr int kRoomBelow = 80;

}  // namespace

GuestbookWallList::GuestbookWallList(CardMaker maker, QWidget* parent)
    : LazyRowList(kLayout, parent), maker_(std::move(maker)) {
    setObjectName(QStringLiteral("guestbookList"));
    setAccessibleName(QStringLiteral("便签列表"));
    container()->setObjectName(QStringLiteral("guestbookColumn"));
    // The floating button stands in a strip of its own under the notes: at no scroll position
    // does it cover a note's text or reactions.
    setViewportMargins(0, 0, 0, kRoomBelow);
}

void GuestbookWallList::setNotes(const Json& notes, bool everyCard) {
    std::vector<const Json*> fresh;
    std::vector<std::optional<qint64>> freshIds;
    QSet<qint64> present;
    if (notes.is_array())
        for (const Json& note : notes) {
            if (!note.is_object()) continue;
            std::optional<qint64> id = json::lenientId(note, "id");
            // A second note with the same id has no card of its own to keep.
            if (id && present.contains(*id)) id.reset();
            if (id) present.insert(*id);
            fresh.push_back(&note);
            freshIds.push_back(id);
        }

    // The places of gone notes (and of notes without an id) go first, from the end.
    for (int i = int(ids_.size()) - 1; i >= 0; --i) {
        const auto stays = [&](int at) { return ids_[size_t(at)] && present.contains(*ids_[size_t(at)]); };
        if (stays(i)) continue;
        int from = i;
        while (from > 0 && !stays(from - 1)) --from;
        removeRows(from, i - from + 1);
        notes_.erase(notes_.begin() + from, notes_.begin() + i + 1);
        ids_.erase(ids_.begin() + from, ids_.begin() + i + 1);
        i = from;
    }
    // The notes that stay keep their order, or the wall is laid out anew.
    {
        std::vector<qint64> kept;
        const QSet<qint64> staying = [&] {
            QSet<qint64> set;
            for (const auto& id : ids_) set.insert(*id);
            return set;
        }();
        for (const auto& id : freshIds)
            if (id && staying.contains(*id)) kept.push_back(*id);
        bool same = kept.size() == ids_.size();
        for (size_t i = 0; same && i < kept.size(); ++i) same = *ids_[i] == kept[i];
        if (!same) {
            removeRows(0, int(ids_.size()));
            notes_.clear();
            ids_.clear();
        }
    }
    // Walking the new list: a staying note is where its place is; the others are new.
    size_t place = 0;
    for (size_t j = 0; j < fresh.size();) {
        if (place < ids_.size() && freshIds[j] && ids_[place] == freshIds[j]) {
            if (notes_[place] != *fresh[j]) {
                notes_[place] = *fresh[j];
                rebuildRow(int(place));
            } else if (everyCard && rowAt(int(place))) {
                rebuildRow(int(place));
            }
            ++place;
            ++j;
            continue;
        }
        size_t end = j;
        while (end < fresh.size() && !(place < ids_.size() && freshIds[end] && ids_[place] == freshIds[end])) ++end;
        std::vector<Json> added;
        added.reserve(end - j);
        for (size_t k = j; k < end; ++k) added.push_back(*fresh[k]);
        notes_.insert(notes_.begin() + qsizetype(place), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        ids_.insert(ids_.begin() + qsizetype(place), freshIds.begin() + qsizetype(j), freshIds.begin() + qsizetype(end));
        insertRows(int(place), int(end - j));
        place += end - j;
        j = end;
    }
    reindex();
    relayout(false);
}

void GuestbookWallList::reindex() {
    indexOf_.clear();
    indexOf_.reserve(qsizetype(ids_.size()));
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i]) indexOf_.insert(*ids_[i], int(i));
}

StickyNoteCard* GuestbookWallList::card(qint64 noteId) {
    const int index = indexOf_.value(noteId, -1);
    return index < 0 ? nullptr : static_cast<StickyNoteCard*>(ensureBuilt(index));
}

StickyNoteCard* GuestbookWallList::builtCard(qint64 noteId) const {
    const int index = indexOf_.value(noteId, -1);
    return index < 0 ? nullptr : static_cast<StickyNoteCard*>(rowAt(index));
}

void GuestbookWallList::refreshTimes(const QDateTime& now) {
    for (int i = 0; i < noteCount(); ++i)
        if (QWidget* row = rowAt(i)) static_cast<StickyNoteCard*>(row)->refreshTimes(now);
}

QWidget* GuestbookWallList::createRow(int index, QWidget* parent) {
    return maker_(notes_.at(size_t(index)), parent);
}

// A card's height before it is built: the paper's frame, a line of text, its pictures, replies.
int GuestbookWallList::estimatedHeight(int index) const {
    const Json& note = notes_.at(size_t(index));
    int height = 190;
    const QString content = json::lenientString(note, "content", {});
    height += 22 * int(content.size() / 24);
    const int pictures = int(social::notePictureUrls(note, QString()).size());
    if (pictures == 1) height += 158;
    if (pictures == 2) height += 168;
    if (pictures > 2) height += 108 * ((pictures + 2) / 3);
    const Json replies = note.value("replies", Json());
    if (replies.is_array() && !replies.empty()) height += 9 + 66 * int(replies.size());
    return height;
}
