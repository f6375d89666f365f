// The TLS half of BackendConfig: it needs Qt Network, so it lives in the network layer.
#include "services/backend_config.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslSocket>

#include <cstdio>

QSslConfiguration BackendConfig::sslConfiguration() const {
    if (tls->configuration) return *static_cast<const QSslConfiguration*>(tls->configuration.get());
    QList<QByteArray> extra = extraCaCertificates;
    if (!caFile.isEmpty()) {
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
    QList<QSslCertificate> certificates;
    for (const QByteArray& pem : std::as_const(extra)) certificates += QSslCertificate::fromData(pem, QSsl::Pem);
    if (!certificates.isEmpty()) config.addCaCertificates(certificates);
    tls->configuration = std::make_shared<QSslConfiguration>(config);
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
    for (const QSslCertificate& cert : certs) extraCaCertificates += cert.toPem();
    tls = std::make_shared<Tls>();  // copies made before keep theirs
    return true;
}
