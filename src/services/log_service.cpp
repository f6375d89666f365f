/*
 * Keeps the process log. Entries are capped in length, filtered by reminder keywords, kept in a
 * list of the last 500, signalled, printed to the console and appended to a file that rotates past
 * 2 MiB. Console output goes through replaceable writers held under one mutex, so tests can
 * capture lines and writes from different threads do not interleave. Qt's own messages go through
 * the same filter, except critical and fatal ones, which go unfiltered to the error writer.
 */
#include "services/log_service.h"

#include "async/async.h"
#include "models/display_text.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Matched as substrings of the lower-cased text, so "ack" also matches inside "backtrack";
// lower-casing leaves the Chinese keywords unchanged.
const QStringList& reminderKeywords() {
    static const QStringList keywords = {
        QStringLiteral("提醒"),     QStringLiteral("reminder"),
        QStringLiteral("任务提醒"), QStringLiteral("notification_fallback"),
        QStringLiteral("snooze"),   QStringLiteral("ack"),
    };
    return keywords;
}

// One mutex for both writers, held while a writer runs and while one is replaced.
QMutex& consoleMutex() {
    static QMutex mutex;
    return mutex;
}

// Flushed after each line so that output appears at once even on a buffered stream.
void writeTo(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

ConsoleWriter& consoleWriter() {
    static ConsoleWriter writer = [](const QString& line) { writeTo(stdout, line); };
    return writer;
}

ConsoleWriter& errorConsoleWriter() {
    static ConsoleWriter writer = [](const QString& line) { writeTo(stderr, line); };
    return writer;
}

void reminderMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString line = qFormatLogMessage(type, context, message);
    // Qt ends the process after a fatal message: the user must see why.
    if (type == QtFatalMsg || type == QtCriticalMsg)
        printError(line);
    else
        print(line);
}

}  // namespace

QString logLevelLabel(LogLevel level) {
    switch (level) {
        case LogLevel::kDebug:
            return QStringLiteral("DEBUG");
        case LogLevel::kInfo:
            return QStringLiteral("INFO ");
        case LogLevel::kWarn:
            return QStringLiteral("WARN ");
        case LogLevel::kError:
            return QStringLiteral("ERROR");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("INFO ");
}

QString logLevelMark(LogLevel level) {
    switch (level) {
        case LogLevel::kDebug:
            return QStringLiteral("🔍");
        case LogLevel::kInfo:
            return QStringLiteral("📋");
        case LogLevel::kWarn:
            return QStringLiteral("⚠️");
        case LogLevel::kError:
            return QStringLiteral("❌");
    }
    return QStringLiteral("📋");
}

QString LogEntry::toFileString() const {
    // QDateTime holds milliseconds only, so the fraction is always three digits.
    return QStringLiteral("[") + time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("] [") +
           logLevelLabel(level) + QStringLiteral("] [") + tag + QStringLiteral("] ") + message;
}

QString LogEntry::toString() const {
    return QStringLiteral("[") + time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("] [") +
           logLevelLabel(level) + QStringLiteral("] [") + tag + QStringLiteral("] ") + message;
}

bool isReminderLogMessage(const QString& text) {
    // Example: "Snooze pressed" lowers to "snooze pressed" and matches; "Chat opened" matches no
    // keyword and gives false.
    const QString lower = text.toLower();
    for (const QString& keyword : reminderKeywords()) {
        if (lower.contains(keyword)) return true;
    }
    return false;
}

namespace {

void writeWith(ConsoleWriter& writer, const QString& line) {
    // An empty writer drops the line instead of being called.
    QMutexLocker lock(&consoleMutex());
    if (writer) writer(line);
}

// A line carrying backend text (a 20 MB reminder, say) is cut like text shown in a widget: long
// enough for any real line, short enough that writing and filtering it never stalls the app.
constexpr qsizetype kMaxLogLineChars = 4 * kMaxDisplayChars;

QString capped(const QString& line) { return cappedForDisplay(line, kMaxLogLineChars); }

// Both calls and swaps run under the lock, so once this returns, the old writer is no longer
// running through the slot.
ConsoleWriter replaceWriter(ConsoleWriter& slot, ConsoleWriter writer) {
    QMutexLocker lock(&consoleMutex());
    ConsoleWriter previous = std::move(slot);
    slot = std::move(writer);
    return previous;
}

}  // namespace

void print(const QString& text) {
    // Capped before filtering, so the keyword search never scans more than the cap.
    const QString line = capped(text);
    if (isReminderLogMessage(line)) writeWith(consoleWriter(), line);
}

ConsoleWriter setConsoleWriter(ConsoleWriter writer) { return replaceWriter(consoleWriter(), std::move(writer)); }

void printError(const QString& line) { writeWith(errorConsoleWriter(), capped(line)); }

ConsoleWriter setErrorConsoleWriter(ConsoleWriter writer) {
    return replaceWriter(errorConsoleWriter(), std::move(writer));
}

void installReminderMessageHandler() { qInstallMessageHandler(reminderMessageHandler); }

void reportUncaughtError(const QString& text) { logger().error(QString::fromLatin1(kFrameworkErrorTag), text); }

LogService::LogService(QObject* parent) : QObject(parent) {}

void LogService::initialize(const QString& documentsDir) {
    // Only a successful run sets initialized_; after a failure, a later call tries again.
    if (initialized_) return;
    QString base = documentsDir;
    // An empty argument means the platform's documents folder; without one, filePath_ stays empty
    // and the log stays in memory only.
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty()) {
        print(QStringLiteral("❌ [LogService] 初始化失败: ") + QStringLiteral("no documents folder"));
        return;
    }
    const QString dir = base + QStringLiteral("/logs");
    if (!private_files::makeFolder(dir)) {
        print(QStringLiteral("❌ [LogService] 初始化失败: ") + QStringLiteral("cannot create ") + dir);
        return;
    }
    filePath_ = dir + QStringLiteral("/app.log");
    // An app.log that already exists is narrowed to the private file permissions too.
    if (QFile::exists(filePath_)) private_files::restrict(filePath_);
    initialized_ = true;
    info(QStringLiteral("LogService"), QStringLiteral("Log service initialized. File: ") + filePath_);
}

void LogService::setReminderOnlyMode() { reminderOnly_ = true; }

void LogService::info(const QString& tag, const QString& message) { log(LogLevel::kInfo, tag, message); }

void LogService::error(const QString& tag, const QString& message) { log(LogLevel::kError, tag, message); }

void LogService::warn(const QString& message) { log(LogLevel::kWarn, QStringLiteral("Reminder"), message); }

bool LogService::shouldKeepLog(const QString& tag, const QString& message) const {
    if (!reminderOnly_) return true;
    // With the filter on, either the tag or the message may match; the tag "Reminder" used by warn
    // always does.
    return isReminderLogMessage(tag) || isReminderLogMessage(message);
}

void LogService::log(LogLevel level, const QString& tag, const QString& text) {
    // Capping first means the filter, the list, the signal, the console and the file all see the
    // same text.
    const QString message = capped(text);
    if (!shouldKeepLog(tag, message)) return;
    LogEntry entry{QDateTime::currentDateTime(), level, tag, message};
    entries_.append(entry);
    // Entries are added one at a time, so dropping the oldest keeps the list at 500.
    if (entries_.size() > kMaxEntries) entries_.removeFirst();
    Q_EMIT entryLogged(entry);
    print(logLevelMark(level) + QStringLiteral(" [") + tag + QStringLiteral("] ") + message);
    writeToFile(entry);
}

void LogService::writeToFile(const LogEntry& entry) {
    if (filePath_.isEmpty()) return;
    QFile file(filePath_);
    // Opened for each entry; the permissions apply when the file is created, and a failed open
    // loses only this entry's line in the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, private_files::kFile)) return;
    file.write((entry.toFileString() + QLatin1Char('\n')).toUtf8());
    file.close();
    rotateIfNeeded();
}

void LogService::rotateIfNeeded() {
    const QFileInfo info(filePath_);
    // Example: once the file passes 2097152 bytes (2 MiB), it is renamed to app.log.bak, replacing
    // an older backup, and the next entry starts a new app.log. If the old backup cannot be
    // removed, the file is not rotated and keeps growing.
    if (!info.exists() || info.size() <= kRotateBytes) return;
    const QString backup = filePath_ + QStringLiteral(".bak");
    if (QFile::exists(backup) && !QFile::remove(backup)) return;
    QFile::rename(filePath_, backup);
}

LogService& logger() {
    // Never deleted, so logging still works while other statics are destroyed at exit.
    static LogService* instance = new LogService();  // lives as long as the process
    return *instance;
}
