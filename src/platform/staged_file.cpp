/*
 * Stages a file's next version either as an unnamed file in the target's directory (O_TMPFILE) or,
 * when that cannot be opened, under a fresh random name beside it. It syncs that version, then
 * links or renames it over the target. write() always starts by dropping any earlier staged
 * version. commit() needs a successful write(), and a failure at any step drops what was staged,
 * recording the step with the system's message.
 */
#include "platform/staged_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace private_files {

namespace {

// A name beside the file that nothing else uses.
QByteArray freshName(const QByteArray& file) {
    // Random 64 bits in base 36 after a dot; a clash with an existing name shows up as EEXIST, and
    // callers then try another.
    return file + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

}  // namespace

StagedFile::StagedFile(QString path) : path_(std::move(path)) {}

StagedFile::~StagedFile() { drop(); }

void StagedFile::fail(const char* step) {
    // errno is read before drop(), whose close and unlink could change it.
    error_ = QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    drop();
}

void StagedFile::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!named_.isEmpty()) ::unlink(named_.constData());
    named_.clear();
    written_ = false;
}

bool StagedFile::write(const QByteArray& bytes) {
    drop();
    error_.clear();
    const QByteArray file = QFile::encodeName(path_);
    // Unnamed until it is put in place, where the file system allows it and /proc gives it a
    // name then: a crash leaves nothing.
    static const bool linkable = ::access("/proc/self/fd", F_OK) == 0;
    if (linkable)
        fd_ = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                     S_IRUSR | S_IWUSR);
    // Runs only when the unnamed file could not be opened; up to 16 names are tried, and any error
    // but a name clash ends the search.
    for (int attempt = 0; fd_ < 0 && attempt < 16; ++attempt) {
        const QByteArray name = freshName(file);
        fd_ = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd_ >= 0)
            named_ = name;
        else if (errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        fail("create");
        return false;
    }
    // Exactly owner-only, whatever the umask.
    if (::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) {
        fail("chmod");
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that moves zero bytes would loop forever, so it counts as an I/O error.
            if (n == 0) errno = EIO;
            fail("write");
            return false;
        }
        data += n;
        left -= n;
    }
    // Only synced data is marked written, so commit() never puts in place bytes that are not yet
    // on disk.
    if (::fdatasync(fd_) != 0) {
        fail("sync");
        return false;
    }
    written_ = true;
    return true;
}

bool StagedFile::commit() {
    if (!written_) {
        if (error_.isEmpty()) error_ = QStringLiteral("nothing written");
        return false;
    }
    const QByteArray file = QFile::encodeName(path_);
    if (named_.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        const auto link = [&](const QByteArray& name) {
            // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file itself, which
            // gives the unnamed file a name.
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        };
        // A file that does not exist yet gets its name at once; one that does is replaced by a rename.
        if (link(file)) {
            drop();
            return true;
        }
        // The errno of the failed link decides: only a name clash moves on to fresh names, up to
        // 16 of them.
        for (int attempt = 0; errno == EEXIST && attempt < 16; ++attempt) {
            const QByteArray name = freshName(file);
            if (link(name)) {
                named_ = name;
                break;
            }
        }
        if (named_.isEmpty()) {
            fail("link");
            return false;
        }
    }
    if (::rename(named_.constData(), file.constData()) != 0) {
        fail("rename");
        return false;
    }
    // Cleared before drop() so that the name, which is now the file itself, is not unlinked.
    named_.clear();
    drop();
    return true;
}

}  // namespace private_files
