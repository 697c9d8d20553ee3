#pragma once
// Reading the files that go into an archive. The writer reads each file in pieces from
// several threads at once; one open file serves every piece of one entry.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

struct stat;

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

class ZipSourceOpener
{
public:
    virtual ~ZipSourceOpener() = default;
    // The writer's one look at a file before it plans it (lstat: a link as itself), and a
    // link's contents; false when the file or the link cannot be read. Called on any of the
    // writer's threads, ahead of the planning. The local file system's by default.
    virtual bool look(const QString &path, struct stat &info);
    virtual bool readLink(const QString &path, QByteArray &target);
    // nullptr when the file cannot be opened.
    virtual std::unique_ptr<ZipSourceFile> open(const QString &path) = 0;
};

// Regular files of the local file system.
class PosixSourceOpener : public ZipSourceOpener
{
public:
    std::unique_ptr<ZipSourceFile> open(const QString &path) override;
};

} // namespace quorin::zip
