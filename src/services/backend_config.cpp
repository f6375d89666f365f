/*
 * Builds a BackendConfig from settings, the command line and the environment. Later it turns the
 * CA file into a TLS configuration, cached in the Tls holder that copies share. resolve only
 * records the CA path; sslConfiguration reads the file on first use.
 */
#include "services/backend_config.h"

#include "platform/key_value_store.h"

#include <QFile>
#include <QSslSocket>

#include <cstdio>

BackendConfig BackendConfig::resolve(const QStringList& arguments, const KeyValueStore& settings) {
    BackendConfig config;
    config.host = settings.getString(QStringLiteral("backend/host")).value_or(QString());
    // The separate form "--backend-host VALUE" counts only when a value follows it. The
    // "--backend-host=VALUE" form is checked afterwards and wins, and the last such argument wins
    // among several. Example: "--backend-host a --backend-host=b" gives b.
    const int idx = arguments.indexOf(QStringLiteral("--backend-host"));
    if (idx >= 0 && idx + 1 < arguments.size()) config.host = arguments.at(idx + 1);
    for (const QString& arg : arguments) {
        if (arg.startsWith(QStringLiteral("--backend-host="))) config.host = arg.mid(int(qstrlen("--backend-host=")));
    }
    const QString envHost = qEnvironmentVariable("TOVIMO_BACKEND_HOST");
    // A non-empty environment value overrides both command-line forms. Trimming comes last, so a
    // host of spaces ends empty and isConfigured is false.
    if (!envHost.isEmpty()) config.host = envHost;
    config.host = config.host.trimmed();

    // The setting serves only as the default of the environment lookup. An empty or blank result
    // keeps the built-in avatar host.
    const QString avatars = qEnvironmentVariable(
        "TOVIMO_AVATARS_HOST", settings.getString(QStringLiteral("avatars/host")).value_or(QString()));
    if (!avatars.trimmed().isEmpty()) config.avatarsHost = avatars.trimmed();

    QString ca = qEnvironmentVariable("TOVIMO_BACKEND_CA");
    if (ca.isEmpty()) ca = settings.getString(QStringLiteral("backend/ca_file")).value_or(QString());
    config.caFile = ca;
    return config;
}

QSslConfiguration BackendConfig::sslConfiguration() const {
    // Once built, the configuration comes from the shared holder, so copies sharing tls read the
    // CA file at most once.
    if (tls->configuration) return *tls->configuration;
    QList<QSslCertificate> extra = extraCaCertificates;
    if (!caFile.isEmpty()) {
        // A scratch config receives the file's certificates, so this const method changes nothing
        // of its own but the cache.
        BackendConfig loaded;
        QString error;
        // Straight to stderr: the console filter would drop this line, and a CA that silently
        // fails to load looks like a broken backend.
        if (loaded.addCaFile(caFile, &error))
            extra += loaded.extraCaCertificates;
        else
            std::fprintf(stderr, "Backend CA not loaded: %s\n", qPrintable(error));
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extra.isEmpty()) config.addCaCertificates(extra);
    // The configuration is cached even when the CA failed to load, so the error line is printed
    // only once per holder.
    tls->configuration = config;
    return config;
}

bool BackendConfig::addCaFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const auto certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certs.isEmpty()) {
        if (error) *error = QStringLiteral("no PEM certificate in ") + path;
        return false;
    }
    extraCaCertificates += certs;
    tls = std::make_shared<Tls>();  // copies made before keep theirs
    return true;
}
