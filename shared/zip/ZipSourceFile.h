#pragma once
// Reading the files that go into an archive. The writer reads each file in pieces from
// several threads at once; one open file serves every piece of one entry.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

#include <sys/stat.h>

namespace quorin::zip {

class ZipSourceFile
{
public:
    virtual ~ZipSourceFile() = default;
    // Reads up to size bytes at offset; returns the count (0 at the end), or -1 on error.
    virtual std::int64_t readAt(std::int64_t offset, char *data, std::int64_t size) = 0;
    // What the open file is now (fstat), compared with the writer's look once every piece is
    // read; false when that cannot be told, and the file is then taken as it was looked at.
    virtual bool status(struct stat &info)
    {
        (void)info;
        return false;
    }
};

// What the writer's look at one file found: its status (a link as itself), a link's
// contents, and where the look opened the file already, the open file (or a small file's
// contents read at once), which the writer then reads instead of opening it again.
struct ZipSourceLook
{
    struct stat info
    {
    };
    QByteArray linkTarget;
    std::unique_ptr<ZipSourceFile> file;
    bool looked = false;
    bool linkRead = false;
};

// The folder of the files looked at last, kept open (O_PATH) while the files after it in
// the same folder are looked at: each file is then found by its name in that folder, not by
// its whole path again. Used on one thread at a time; closed when it goes.
class ZipSourceFolder
{
public:
    // opening: whether a look may open the files (and read small ones); without it a look is
    // only the status, and the files are opened when they are read.
    explicit ZipSourceFolder(bool opening = true) : m_opening(opening) {}
    ~ZipSourceFolder();
    ZipSourceFolder(const ZipSourceFolder &) = delete;
    ZipSourceFolder &operator=(const ZipSourceFolder &) = delete;

    // The handle of the folder of the file at native, and the file's name in it; -1 when the
    // folder cannot be opened.
    int enter(const QByteArray &native, const char *&name);
    bool opening() const { return m_opening; }

private:
    bool m_opening;
    QByteArray m_path;
    int m_fd = -1;
    bool m_entered = false;
};

class ZipSourceOpener
{
public:
    virtual ~ZipSourceOpener() = default;
    // The writer's one look at a file before it plans it (lstat: a link as itself), and a
    // link's contents; false when the file or the link cannot be read. Called on any of the
    // writer's threads, ahead of the planning. The local file system's by default.
    virtual bool look(const QString &path, struct stat &info);
    virtual bool readLink(const QString &path, QByteArray &target);
    // The look as the writer takes it, with folder the handle of the files looked at just
    // before in the same batch: by default look() and, for a link, readLink(); no file.
    virtual void lookAt(ZipSourceFolder &folder, const QString &path, ZipSourceLook &found);
    // nullptr when the file cannot be opened.
    virtual std::unique_ptr<ZipSourceFile> open(const QString &path) = 0;
};

// Regular files of the local file system. Its look opens the file relative to its folder's
// handle and takes the open file's status (fstat) as the look; a small file is read at once
// (one read of a byte more than its size) and closed, a larger one stays open for the
// writer's reads. The files kept open and the bytes read ahead are bounded (the descriptors
// well below the process's limit); past the bounds a look is a status by name in the folder
// (fstatat) and the file is opened when it is read.
class PosixSourceOpener : public ZipSourceOpener
{
public:
    PosixSourceOpener();
    void lookAt(ZipSourceFolder &folder, const QString &path, ZipSourceLook &found) override;
    std::unique_ptr<ZipSourceFile> open(const QString &path) override;

    // What the looks hold at once, at most, shared with the files they hand over.
    struct Held;

private:
    std::shared_ptr<Held> m_held;
};

} // namespace quorin::zip
