#include "services/network_layer.h"

#include "network_layer_paths.h"
#include "services/log_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <dlfcn.h>

namespace net {

namespace {

constexpr const char* kEntryName = "tovimo_net_layer";

struct Loaded {
    const Layer* layer = nullptr;
    QString error;
};

// Whether the program runs from inside the folder it was built in.
bool inBuildTree(const QString& binFolder) {
    const QString tree = QDir::cleanPath(QStringLiteral(TOVIMO_BUILD_TREE)) + QLatin1Char('/');
    return (QDir::cleanPath(binFolder) + QLatin1Char('/')).startsWith(tree);
}

// Next to the executable (the build tree), the install's library folder, and, for benchmarks and
// tests in folders of their own, where the build put it. An installed program never looks in the
// build folder: that path may be gone, or be someone else's, on the machine it runs on.
QStringList folders() {
    QStringList list;
    bool builtHere = false;
    if (QCoreApplication::instance()) {
        const QDir bin(QCoreApplication::applicationDirPath());
        list << bin.path() << QDir::cleanPath(bin.filePath(QStringLiteral(TOVIMO_NET_INSTALL_RELATIVE)));
        builtHere = inBuildTree(bin.path());
    }
    list << QStringLiteral(TOVIMO_NET_INSTALL_DIR);
    if (builtHere) list << QStringLiteral(TOVIMO_NET_BUILD_DIR);
    list.removeDuplicates();
    return list;
}

Loaded load() {
    Loaded loaded;
    // A program that links the library (the tests) has it already.
    if (auto entry = reinterpret_cast<TovimoNetLayerFunction>(dlsym(RTLD_DEFAULT, kEntryName))) {
        loaded.layer = entry(kInterfaceVersion);
        if (loaded.layer) return loaded;
    }
    const QString file = QStringLiteral(TOVIMO_NET_FILE_NAME);
    const QStringList searched = folders();
    QStringList reasons;
    for (const QString& folder : searched) {
        const QString path = folder + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path)) continue;
        QLibrary library(path);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        auto entry = reinterpret_cast<TovimoNetLayerFunction>(library.resolve(kEntryName));
        loaded.layer = entry ? entry(kInterfaceVersion) : nullptr;
        if (loaded.layer) return loaded;
        reasons << path + QStringLiteral(" 的版本不符");
    }
    if (reasons.isEmpty()) reasons << QStringLiteral("未在 %1 中找到").arg(searched.join(QStringLiteral("、")));
    loaded.error = QStringLiteral("无法加载网络库 %1：%2").arg(file, reasons.join(QStringLiteral("；")));
    // Every request, socket and keyring job now fails with this reason: say it once, unfiltered.
    printError(QStringLiteral("❌ ") + loaded.error + QStringLiteral("。网络与密钥环功能不可用"));
    return loaded;
}

}  // namespace

const Layer* layer(QString* error) {
    static const Loaded loaded = load();
    if (!loaded.layer && error) *error = loaded.error;
    return loaded.layer;
}

}  // namespace net
