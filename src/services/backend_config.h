#pragma once
// Where the backend lives and which extra CA it may be signed by.
// Certificates are always verified; an extra CA only adds to the trusted roots.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class KeyValueStore;

struct BackendConfig {
    QString host;  // "host" or "host:port"
    QList<QSslCertificate> extraCaCertificates;
    // A PEM CA file read when the TLS set-up is first needed, not at start: reading it loads
    // the TLS library.
    QString caFile;
    // The outside service of the preset assistant avatars ("host" or "host:port", over HTTPS).
    QString avatarsHost = QStringLiteral("api.dicebear.com");

    bool isConfigured() const { return !host.isEmpty(); }
    // "https://HOST/ai"; every endpoint path is appended to it.
    QString apiBaseUrl() const { return QStringLiteral("https://") + host + QStringLiteral("/ai"); }
    // "wss://HOST/ws"
    QUrl webSocketUrl() const { return QUrl(QStringLiteral("wss://") + host + QStringLiteral("/ws")); }
    // The system roots plus the extra CA, made at the first call and shared by the copies.
    QSslConfiguration sslConfiguration() const;

    // Loads a PEM CA file; returns false (and leaves the list as it was) when unreadable.
    bool addCaFile(const QString& path, QString* error = nullptr);

    // Environment TOVIMO_BACKEND_HOST over --backend-host over the setting "backend/host";
    // CA from TOVIMO_BACKEND_CA or the setting "backend/ca_file"; the avatar service from
    // TOVIMO_AVATARS_HOST or the setting "avatars/host".
    static BackendConfig resolve(const QStringList& arguments, const KeyValueStore& settings);

    // The TLS set-up once made (not for callers: a member only so that the struct stays an
    // aggregate).
    struct Tls {
        std::optional<QSslConfiguration> configuration;
    };
    std::shared_ptr<Tls> tls = std::make_shared<Tls>();
};
