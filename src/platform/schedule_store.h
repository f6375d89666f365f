#pragma once
// The notifications we scheduled ourselves, kept in a JSON file so they outlive the process.
// Every change is written atomically (QSaveFile): a crash never leaves half a schedule.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

struct ScheduledEntry {
    qint64 id = 0;
    QString title;
    QString body;
    QDateTime when;  // the instant it is due
    QString payload;

    bool operator==(const ScheduledEntry& other) const = default;
};

class ScheduleStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScheduleStore {
public:
    // Loads the file at once. An unreadable or damaged file is kept aside as "<file>.corrupt"
    // and the schedule starts empty.
    explicit ScheduleStore(QString filePath);

    // "notification_schedule.json" in the application's data folder.
    static QString defaultFilePath();

    const QList<ScheduledEntry>& entries() const { return entries_; }
    std::optional<ScheduledEntry> find(qint64 id) const;
    // The entry due first, if any.
    std::optional<ScheduledEntry> earliest() const;
    // Entries due at or before the instant, earliest first.
    QList<ScheduledEntry> dueAt(const QDateTime& now) const;

    // Adds the entry, replacing one with the same id; throws ScheduleStoreError when the file
    // cannot be written (the schedule in memory is then left as it was).
    void upsert(const ScheduledEntry& entry);
    // Removes the entry with that id; false when there was none. It is gone from memory even
    // when the file cannot be written (then this throws), so it never fires twice in a process.
    bool remove(qint64 id);
    // Removes the entry only while it is still exactly this one (it may have been replaced).
    bool removeIfUnchanged(const ScheduledEntry& entry);

    // Several removals and upserts, in order, in one write: all of them or, when the file
    // cannot be written (then this throws ScheduleStoreError), none. Yields the removed ids
    // that were there.
    struct Edit {
        bool remove = false;
        ScheduledEntry entry;  // only the id for a removal
    };
    QList<qint64> apply(const QList<Edit>& edits);

    QString filePath() const { return filePath_; }
    // Why the file could not be read at start, empty when it could.
    QString loadError() const { return loadError_; }

private:
    void load();
    void save(const QList<ScheduledEntry>& entries) const;

    QString filePath_;
    QList<ScheduledEntry> entries_;
    QString loadError_;
};
