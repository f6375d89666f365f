#pragma once
// The next version of a file, written and synced to disk beside it, that takes the file's place
// in one rename: a reader finds the old version or the new one, also after a crash at any point,
// and a version that is never put in place leaves nothing behind. write() (the slow part) may run
// on another thread than commit(); the two never run at once.

#include <QByteArray>
#include <QString>

namespace private_files {

class StagedFile {
public:
    explicit StagedFile(QString path);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes the bytes owner-only (0600) and waits until they are on disk; false when that
    // failed (errorString() says why), and the file is then as it was.
    bool write(const QByteArray& bytes);
    // Puts what was written in the file's place; false when it could not (the file is then as
    // it was).
    bool commit();
    QString errorString() const { return error_; }

private:
    void fail(const char* step);
    void drop();

    QString path_;
    int fd_ = -1;
    QByteArray named_;  // where the version lies under a name of its own until put in place
    bool written_ = false;
    QString error_;
};

}  // namespace private_files
