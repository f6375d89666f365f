/*
 * Keeps the scheduled notifications in one JSON file: the constructor loads it into entries_,
 * queries read only that list, and every change rewrites the whole file. upsert and apply build
 * the next list on a copy, save it, and only then replace entries_, so a save that throws
 * ScheduleStoreError leaves memory as it was. A file that cannot be read fully is copied aside and
 * its problem kept in loadError_.
 */
#include "platform/schedule_store.h"

#include "models/json.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr int kFormatVersion = 1;

Json entryToJson(const ScheduledEntry& e) {
    Json j = Json::object();
    j["id"] = e.id;
    j["title"] = e.title;
    j["body"] = e.body;
    // Stored in UTC with milliseconds; the offset is read back at parse, and QDateTime compares
    // instants whatever their zone.
    j["when"] = e.when.toUTC().toString(Qt::ISODateWithMs);
    j["payload"] = e.payload;
    return j;
}

// nullopt for an entry that does not have the shape we write.
std::optional<ScheduledEntry> entryFromJson(const Json& j) {
    // Only id (an integer) and when (a string) are required; title, body and payload are optional.
    if (!j.is_object() || !j.contains("id") || !j.at("id").is_number_integer()) return std::nullopt;
    if (!j.contains("when") || !j.at("when").is_string()) return std::nullopt;
    ScheduledEntry e;
    e.id = j.at("id").get<qint64>();
    e.when = QDateTime::fromString(j.at("when").get<QString>(), Qt::ISODateWithMs);
    // An unparsable time rejects the whole entry, while a missing or non-string text becomes an
    // empty string.
    if (!e.when.isValid()) return std::nullopt;
    const auto text = [&](const char* key) {
        return j.contains(key) && j.at(key).is_string() ? j.at(key).get<QString>() : QString();
    };
    e.title = text("title");
    e.body = text("body");
    e.payload = text("payload");
    return e;
}

}  // namespace

ScheduleStore::ScheduleStore(QString filePath) : filePath_(std::move(filePath)) { load(); }

QString ScheduleStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/notification_schedule.json");
}

std::optional<ScheduledEntry> ScheduleStore::find(qint64 id) const {
    for (const auto& e : entries_)
        if (e.id == id) return e;
    return std::nullopt;
}

std::optional<ScheduledEntry> ScheduleStore::earliest() const {
    if (entries_.isEmpty()) return std::nullopt;
    // min_element returns the first of equal times, so ties go to the entry stored earliest.
    return *std::min_element(entries_.begin(), entries_.end(),
                             [](const auto& a, const auto& b) { return a.when < b.when; });
}

QList<ScheduledEntry> ScheduleStore::dueAt(const QDateTime& now) const {
    QList<ScheduledEntry> due;
    for (const auto& e : entries_)
        if (e.when <= now) due.append(e);
    // stable_sort keeps stored order among entries due at the same time.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.when < b.when; });
    return due;
}

void ScheduleStore::upsert(const ScheduledEntry& entry) {
    QList<ScheduledEntry> next = entries_;
    auto it = std::find_if(next.begin(), next.end(), [&](const auto& e) { return e.id == entry.id; });
    if (it != next.end())
        *it = entry;
    else
        next.append(entry);
    // Saved before assignment: a throwing save leaves entries_ unchanged.
    save(next);
    entries_ = std::move(next);
}

bool ScheduleStore::remove(qint64 id) {
    // removeIf returns how many went; with none, nothing is saved. Here entries_ changes before
    // save.
    if (entries_.removeIf([&](const auto& e) { return e.id == id; }) == 0) return false;
    save(entries_);
    return true;
}

bool ScheduleStore::removeIfUnchanged(const ScheduledEntry& entry) {
    const auto current = find(entry.id);
    // An entry edited since it was read compares unequal and stays.
    if (!current || !(*current == entry)) return false;
    return remove(entry.id);
}

QList<qint64> ScheduleStore::apply(const QList<Edit>& edits) {
    QList<ScheduledEntry> next = entries_;
    QHash<qint64, qsizetype> index;
    // Maps each id to its position in next; -1 marks one removed by an earlier edit.
    for (qsizetype i = 0; i < next.size(); ++i) index.insert(next[i].id, i);
    QList<qint64> removed;
    bool dropped = false;
    for (const Edit& edit : edits) {
        const auto found = index.constFind(edit.entry.id);
        // Example: edits [remove 5, upsert 5] mark 5, set its index to -1, then append a fresh 5;
        // removed still lists 5.
        const bool there = found != index.constEnd() && *found >= 0;
        if (edit.remove) {
            if (!there) continue;
            next[*found].id = 0;  // marked, dropped below so that the index stays valid
            next[*found].when = QDateTime();
            index[edit.entry.id] = -1;
            removed.append(edit.entry.id);
            dropped = true;
        } else if (there) {
            next[*found] = edit.entry;
        } else {
            index[edit.entry.id] = next.size();
            next.append(edit.entry);
        }
    }
    // Marks are dropped only after the loop, so the positions held in index stayed correct
    // throughout.
    if (dropped) next.removeIf([](const ScheduledEntry& e) { return !e.when.isValid(); });
    // An empty edit list saves nothing and leaves entries_ as it is.
    if (edits.isEmpty()) return removed;
    save(next);
    entries_ = std::move(next);
    return removed;
}

void ScheduleStore::load() {
    QFile file(filePath_);
    // No file yet: an empty store and no loadError_.
    if (!file.exists()) return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const Json doc = json::tryParse(file.readAll());
        file.close();
        if (!doc.is_object() || !doc.contains("entries") || !doc.at("entries").is_array()) {
            problem = QStringLiteral("not a schedule file");
        } else {
            // Readable entries are kept even when others are skipped; the problem still marks the
            // load and the file is copied aside.
            for (const Json& item : doc.at("entries")) {
                if (auto e = entryFromJson(item))
                    entries_.append(*e);
                else
                    problem = QStringLiteral("unreadable entry skipped");
            }
            if (problem.isEmpty()) return;
        }
    }
    loadError_ = problem;
    // Keep what we could not read, so that nothing is lost when the next save overwrites it.
    const QString aside = filePath_ + QStringLiteral(".corrupt");
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(aside);
    QFile::copy(filePath_, aside);
}

void ScheduleStore::save(const QList<ScheduledEntry>& entries) const {
    Json list = Json::array();
    for (const auto& e : entries) list.push_back(entryToJson(e));
    Json doc = Json::object();
    doc["version"] = kFormatVersion;
    doc["entries"] = std::move(list);

    private_files::makeFolder(QFileInfo(filePath_).absolutePath());
    // QSaveFile writes to a temporary file and commit replaces the target, so a failed write
    // leaves the old file whole.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) throw ScheduleStoreError(file.errorString().toStdString());
    // Restricted before any content is written into it.
    file.setPermissions(private_files::kFile);
    file.write(json::dumpUtf8(doc));
    if (!file.commit()) throw ScheduleStoreError(file.errorString().toStdString());
}
