#include "services/backend_config.h"

#include "platform/key_value_store.h"

BackendConfig BackendConfig::resolve(const QStringList& arguments, const KeyValueStore& settings) {
    BackendConfig config;
    config.host = settings.getString(QStringLiteral("backend/host")).value_or(QString());
    const int idx = arguments.indexOf(QStringLiteral("--backend-host"));
    if (idx >= 0 && idx + 1 < arguments.size()) config.host = arguments.at(idx + 1);
    for (const QString& arg : arguments) {
        if (arg.startsWith(QStringLiteral("--backend-host="))) config.host = arg.mid(int(qstrlen("--backend-host=")));
    }
    const QString envHost = qEnvironmentVariable("TOVIMO_BACKEND_HOST");
    if (!envHost.isEmpty()) config.host = envHost;
    config.host = config.host.trimmed();

    const QString avatars = qEnvironmentVariable(
        "TOVIMO_AVATARS_HOST", settings.getString(QStringLiteral("avatars/host")).value_or(QString()));
    if (!avatars.trimmed().isEmpty()) config.avatarsHost = avatars.trimmed();

    QString ca = qEnvironmentVariable("TOVIMO_BACKEND_CA");
    if (ca.isEmpty()) ca = settings.getString(QStringLiteral("backend/ca_file")).value_or(QString());
    config.caFile = ca;
    return config;
}
