#pragma once
// Files of the application hold reminder texts and messages: they are readable by their owner
// only (0600, in folders of 0700), whatever the umask of the process.

#include <QFile>
#include <QString>

namespace private_files {

inline constexpr QFileDevice::Permissions kFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kFolder = kFile | QFileDevice::ExeOwner;

// Makes the folder with its parents and restricts the folder itself to its owner.
bool makeFolder(const QString& path);
// Opens the file, creating it owner-only when missing; an existing file is restricted too.
bool open(QFile& file, QIODevice::OpenMode mode);
// Restricts an existing file to its owner; false when it is missing or cannot be changed.
bool restrict(const QString& path);

}  // namespace private_files
