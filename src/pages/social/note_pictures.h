#pragma once
// The pictures picked for a new note. Each is one record (its file, its upload state, the id its
// upload gave), so removing one while a batch uploads never drops or posts another one's id.

#include "platform/media_pickers.h"

#include <QList>

#include <optional>

class NotePictures {
public:
    static constexpr int kMax = 3;
    enum class State { kWaiting, kUploading, kUploaded, kFailed };
    struct Picture {
        quint64 key = 0;  // names the record for as long as it lives
        PickedFile file;
        State state = State::kWaiting;
        std::optional<qint64> imageId;
    };

    const QList<Picture>& items() const { return items_; }
    int size() const { return int(items_.size()); }
    int room() const { return kMax - size(); }

    // Appends up to the room left; gives the keys of those appended, in order.
    QList<quint64> append(const QList<PickedFile>& files);
    void remove(int index);
    // nullptr once the record was removed.
    Picture* find(quint64 key);
    // The ids of the uploaded pictures, in the order of the pictures.
    QList<qint64> uploadedIds() const;
    // Removes the records that failed.
    void removeFailed();

private:
    QList<Picture> items_;
    quint64 nextKey_ = 1;
};
