#pragma once
// The links the desktop hands the application: the one on its own command line, and those that
// later starts of the application pass on over a per-user local socket before they exit.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

// Where links come from, as the deep-link service sees it.
class LinkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The link that started the application: given once per process, then nothing.
    virtual std::optional<QString> takeInitialLink() = 0;

Q_SIGNALS:
    // A link that arrived while the application runs.
    void linkReceived(const QString& link);
    void errorOccurred(const QString& error);
};

class LinkIntake : public LinkSource {
    Q_OBJECT
public:
    // One line per connection, the newline included.
    static constexpr qsizetype kMaxLineBytes = 2048;

    // socketName: a path, or a name Qt places in its temporary folder.
    explicit LinkIntake(QString socketName = defaultSocketName(), QObject* parent = nullptr);
    ~LinkIntake() override;

    // The user's own socket in the runtime folder (which only the user may enter).
    static QString defaultSocketName();
    // True for a link of the application's schemes ("lumeno", "assistant").
    static bool isApplicationLink(const QString& text);
    // The first command-line argument after the program that is a link of ours.
    static std::optional<QString> linkInArguments(const QStringList& arguments);

    // What a start of the application is to be.
    enum class StartRole {
        kFirst,       // listens: the one instance
        kHandedOver,  // gave its link to the instance that listens: it ends
        kAlone,       // could neither: runs without taking links from later starts
    };

    // Decides, together with every other start of the user, which one runs: under a lock file
    // beside the socket a start either hands its link to the instance that listens or listens
    // itself, so two starts within milliseconds never both run, and neither removes the
    // other's socket.
    StartRole claimStart(const std::optional<QString>& link, int timeoutMs = 5000);

    // A later start: hands the link (none: only bring the window forward) to the instance that
    // listens. False when no instance listens, so this one is the first.
    bool handOver(const std::optional<QString>& link, int timeoutMs = 2000) const;
    // The first instance: listens on the socket, readable and writable by the user only. A
    // socket file left by an instance that has gone is replaced.
    bool listen();
    bool isListening() const;

    void setInitialLink(std::optional<QString> link) { initialLink_ = std::move(link); }
    std::optional<QString> takeInitialLink() override;

Q_SIGNALS:
    // Another start asked for the window, with or without a link.
    void activationRequested();
    // A connection's text was dropped, and why.
    void linkRefused(const QString& reason);

private:
    QString lockFilePath() const;
    void acceptConnections();
    void readFrom(QLocalSocket* socket);
    void finish(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const QString& reason);

    QString socketName_;
    QLocalServer* server_ = nullptr;
    std::optional<QString> initialLink_;
};
