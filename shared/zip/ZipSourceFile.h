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

// What the writer's look at one file found: its status (a link as itself) and a link's
// contents.
struct ZipSourceLook
{
    struct stat info
    {
    };
    QByteArray linkTarget;
    bool looked = false;
    bool linkRead = false;
};

// The folder of the file a thread looked at or opened last. Once a second file in a row is
// in that folder, the folder is kept open (O_PATH) and the files after it in the same folder
// are found by their names in it, not by their whole paths again: a file's own name is one
// step for the kernel to look up, its whole path one a folder on the way. Used on one
// thread at a time; closed when it goes.
class ZipSourceFolder
{
public:
    ZipSourceFolder() = default;
    ~ZipSourceFolder();
    ZipSourceFolder(const ZipSourceFolder &) = delete;
    ZipSourceFolder &operator=(const ZipSourceFolder &) = delete;

    // The handle of the folder of the file at native, and the file's name in it; -1 when the
    // file is to be found by its whole path (the first file of another folder, or a folder
    // that cannot be opened).
    int enter(const QByteArray &native, const char *&name);

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_opened = false;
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
    // The look as the writer takes it, with folder the one of the files the same thread
    // looked at before: by default look() and, for a link, readLink().
    virtual void lookAt(ZipSourceFolder &folder, const QString &path, ZipSourceLook &found);
    // nullptr when the file cannot be opened.
    virtual std::unique_ptr<ZipSourceFile> open(const QString &path) = 0;
    // open() as the writer's reads take it, with folder the one of the files the same thread
    // read before and size the size of the file's look: by default open().
    virtual std::unique_ptr<ZipSourceFile> openIn(ZipSourceFolder &folder, const QString &path,
                                                  std::uint64_t size);
};

// Regular files of the local file system, looked at and opened relative to their folder's
// handle where the files before were in the same folder. A file opened with the size of its
// look takes a short read that reaches that size as its end: a small file is one read of a
// byte more than its size.
class PosixSourceOpener : public ZipSourceOpener
{
public:
    void lookAt(ZipSourceFolder &folder, const QString &path, ZipSourceLook &found) override;
    std::unique_ptr<ZipSourceFile> open(const QString &path) override;
    std::unique_ptr<ZipSourceFile> openIn(ZipSourceFolder &folder, const QString &path,
                                          std::uint64_t size) override;
};

} // namespace quorin::zip
