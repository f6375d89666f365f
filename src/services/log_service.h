#pragma once
// The application log: only reminder-related entries are kept, printed and written.

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

enum class LogLevel { kDebug, kInfo, kWarn, kError };

// The five-character label of a level in the file ("INFO " and "WARN " end in a blank).
QString logLevelLabel(LogLevel level);
// The mark in front of a console line.
QString logLevelMark(LogLevel level);

struct LogEntry {
    QDateTime time;  // local time of creation
    LogLevel level = LogLevel::kInfo;
    QString tag;
    QString message;

    // "[2024-05-01T08:00:00.000] [INFO ] [tag] message"
    QString toFileString() const;
    // "[08:00:00.000] [INFO ] [tag] message"
    QString toString() const;
};

// True when the lower-cased text contains one of the reminder keywords.
bool isReminderLogMessage(const QString& text);

// Console print of the application: writes the line synchronously when the reminder filter
// accepts it, else drops it.
void print(const QString& line);

// Where accepted console lines go (stdout by default). Returns the previous writer, so a
// test can capture lines and restore the console afterwards.
using ConsoleWriter = std::function<void(const QString& line)>;
ConsoleWriter setConsoleWriter(ConsoleWriter writer);

// Writes the line unfiltered to stderr: fatal and critical messages and why the process ends
// must reach the user whatever the filter says.
void printError(const QString& line);
// Where printError writes (stderr by default); returns the previous writer.
ConsoleWriter setErrorConsoleWriter(ConsoleWriter writer);

// Installs the Qt message handler that passes only lines accepted by the reminder filter;
// critical and fatal messages go to printError.
void installReminderMessageHandler();

// The log tag reserved for uncaught and framework errors.
inline constexpr const char* kFrameworkErrorTag = "FrameworkError";

class LogService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 500;
    static constexpr qint64 kRotateBytes = 2097152;

    // A service for tests; the application uses logger().
    explicit LogService(QObject* parent = nullptr);

    // Prepares logs/app.log under the documents folder (or under the given folder for tests).
    void initialize(const QString& documentsDir = {});
    void setReminderOnlyMode();

    void info(const QString& tag, const QString& message);
    void error(const QString& tag, const QString& message);
    void warn(const QString& message);  // tag "Reminder"

    const QList<LogEntry>& entries() const { return entries_; }
    QString logFilePath() const { return filePath_; }
    bool isInitialized() const { return initialized_; }

Q_SIGNALS:
    void entryLogged(const LogEntry& entry);

private:
    void log(LogLevel level, const QString& tag, const QString& message);
    bool shouldKeepLog(const QString& tag, const QString& message) const;
    void writeToFile(const LogEntry& entry);
    void rotateIfNeeded();

    QList<LogEntry> entries_;
    QString filePath_;
    bool initialized_ = false;
    bool reminderOnly_ = true;
};

// The process-wide log.
LogService& logger();
