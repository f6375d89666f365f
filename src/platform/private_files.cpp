/*
 * Gives paths owner-only modes: folders get kFolder after mkpath, and files get kFile when opened
 * or restricted.
 */
#include "platform/private_files.h"

#include <QDir>

namespace private_files {

bool makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, kFolder);
}

bool open(QFile& file, QIODevice::OpenMode mode) {
    const bool existed = file.exists();
    if (!file.open(mode, kFile)) return false;
    // The permissions given to open apply only when it creates the file.
    if (existed && file.permissions() != kFile) file.setPermissions(kFile);
    return true;
}

bool restrict(const QString& path) {
    if (!QFile::exists(path)) return false;
    return QFile::permissions(path) == kFile || QFile::setPermissions(path, kFile);
}

}  // namespace private_files
