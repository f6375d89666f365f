/*
 * Keeps the picked pictures as records in items_, each named by a key drawn from nextKey_ and
 * never reused. Lookups go by key rather than by index, so a record found again after removals is
 * still the same picture.
 */
#include "pages/social/note_pictures.h"

QList<quint64> NotePictures::append(const QList<PickedFile>& files) {
    QList<quint64> keys;
    for (const PickedFile& file : files) {
        // Stops once kMax records exist. Files past the room get no record and no key, so fewer
        // keys than files tells the caller some were left out.
        if (room() <= 0) break;
        items_.append(Picture{nextKey_, file, State::kWaiting, std::nullopt});
        keys.append(nextKey_++);
    }
    return keys;
}

void NotePictures::remove(int index) {
    if (index >= 0 && index < items_.size()) items_.removeAt(index);
}

NotePictures::Picture* NotePictures::find(quint64 key) {
    for (Picture& picture : items_)
        if (picture.key == key) return &picture;
    return nullptr;
}

QList<qint64> NotePictures::uploadedIds() const {
    QList<qint64> ids;
    for (const Picture& picture : items_)
        if (picture.state == State::kUploaded && picture.imageId) ids.append(*picture.imageId);
    return ids;
}

void NotePictures::removeFailed() {
    items_.removeIf([](const Picture& picture) { return picture.state == State::kFailed; });
}
