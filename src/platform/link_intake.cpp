#include "platform/link_intake.h"

#include "services/log_service.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace {

// A peer that neither writes its line nor closes is let go after this long.
constexpr std::chrono::seconds kConnectionDeadline(5);
const QString kLogPrefix = QStringLiteral("⚠️ [LinkIntake] 已丢弃: ");

bool answers(const QString& socketName) {
    QLocalSocket probe;
    probe.connectToServer(socketName);
    return probe.waitForConnected(200);
}

}  // namespace

LinkIntake::LinkIntake(QString socketName, QObject* parent) : LinkSource(parent), socketName_(std::move(socketName)) {}

LinkIntake::~LinkIntake() = default;

QString LinkIntake::defaultSocketName() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/tovimo-links");
}

bool LinkIntake::isApplicationLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("lumeno") || scheme == QLatin1String("assistant");
}

std::optional<QString> LinkIntake::linkInArguments(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isApplicationLink(arguments.at(i))) return arguments.at(i);
    }
    return std::nullopt;
}

bool LinkIntake::handOver(const std::optional<QString>& link, int timeoutMs) const {
    QLocalSocket socket;
    // Blocking waits: a later start has no window and exits right after.
    socket.connectToServer(socketName_, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(link.value_or(QString()).toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

LinkIntake::StartRole LinkIntake::claimStart(const std::optional<QString>& link, int timeoutMs) {
    QLockFile lock(lockFilePath());
    // A lock left by a start that has gone is stale and taken over; one held longer than this
    // belongs to a start that hangs, whose instance may still listen.
    if (!lock.tryLock(timeoutMs)) {
        if (handOver(link, timeoutMs)) return StartRole::kHandedOver;
        print(QStringLiteral("❌ [LinkIntake] 无法确定唯一实例: ") + lockFilePath());
        return StartRole::kAlone;
    }
    if (handOver(link, timeoutMs)) return StartRole::kHandedOver;
    return listen() ? StartRole::kFirst : StartRole::kAlone;
}

QString LinkIntake::lockFilePath() const {
    // A bare name is placed by Qt in its temporary folder.
    const QString path = QFileInfo(socketName_).isAbsolute() ? socketName_ : QDir::temp().filePath(socketName_);
    return path + QStringLiteral(".lock");
}

bool LinkIntake::listen() {
    if (server_) return server_->isListening();
    // Listening with socket options puts a new socket file in place of whatever is there, a
    // live instance's included: ask first whether one answers.
    if (answers(socketName_)) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &LinkIntake::acceptConnections);
    if (server_->listen(socketName_)) return true;
    // A socket file left by an instance that has gone.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(socketName_);
        if (server_->listen(socketName_)) return true;
    }
    print(QStringLiteral("❌ [LinkIntake] 无法监听: ") + server_->errorString());
    return false;
}

bool LinkIntake::isListening() const { return server_ && server_->isListening(); }

std::optional<QString> LinkIntake::takeInitialLink() { return std::exchange(initialLink_, std::nullopt); }

void LinkIntake::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Never buffer more than one line and the byte that shows it is too long.
        socket->setReadBufferSize(kMaxLineBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError error) {
            if (error != QLocalSocket::PeerClosedError) Q_EMIT errorOccurred(socket->errorString());
        });
        QTimer::singleShot(kConnectionDeadline, socket, [this, socket] { refuse(socket, QStringLiteral("连接超时")); });
        // The peer may have written and closed before the connection was taken.
        readFrom(socket);
        if (socket->state() == QLocalSocket::UnconnectedState) finish(socket);
    }
}

void LinkIntake::readFrom(QLocalSocket* socket) {
    if (socket->bytesAvailable() > kMaxLineBytes) refuse(socket, QStringLiteral("超过 2 KB"));
}

void LinkIntake::refuse(QLocalSocket* socket, const QString& reason) {
    // The connection's text is not logged: it is whatever another process sent.
    print(kLogPrefix + reason);
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
    Q_EMIT linkRefused(reason);
}

void LinkIntake::finish(QLocalSocket* socket) {
    QByteArray line = socket->readAll();
    if (line.size() > kMaxLineBytes) return refuse(socket, QStringLiteral("超过 2 KB"));
    if (!line.endsWith('\n')) return refuse(socket, QStringLiteral("不是一行"));
    line.chop(1);
    if (line.contains('\n') || line.contains('\r')) return refuse(socket, QStringLiteral("不是一行"));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError()) return refuse(socket, QStringLiteral("不是 UTF-8 文本"));
    if (!text.isEmpty() && !isApplicationLink(text)) return refuse(socket, QStringLiteral("不是本应用的链接"));
    disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    Q_EMIT activationRequested();
    if (!text.isEmpty()) Q_EMIT linkReceived(text);
}
