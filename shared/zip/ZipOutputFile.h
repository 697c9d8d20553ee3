#pragma once
// The files an archive is written to (the archive itself or one of its parts). Every
// failure keeps the system's error number, so that a full disk is told apart.

#include <QString>

#include <cstdint>
#include <memory>

namespace quorin::zip {

class ZipOutputFile
{
public:
    virtual ~ZipOutputFile() = default;
    // Appends all the bytes or fails.
    virtual bool write(const char *data, std::int64_t size) = 0;
    // Overwrites bytes already written.
    virtual bool writeAt(std::int64_t offset, const char *data, std::int64_t size) = 0;
    // Cuts the file to size; the next write appends there.
    virtual bool truncate(std::int64_t size) = 0;
    // Closes the file; with sync, only after its bytes reached the medium. No call follows.
    virtual bool close(bool sync) = 0;
    // errno of the last failure.
    virtual int error() const = 0;
};

class ZipOutputFileFactory
{
public:
    virtual ~ZipOutputFileFactory() = default;
    // Creates a new file (never opens an existing one), mode 0600; nullptr with errno set on
    // failure.
    virtual std::unique_ptr<ZipOutputFile> create(const QString &path) = 0;
    // Opens a file this factory created, to write on at its end; nullptr with errno set on failure.
    virtual std::unique_ptr<ZipOutputFile> reopen(const QString &path) = 0;
};

class PosixOutputFileFactory : public ZipOutputFileFactory
{
public:
    std::unique_ptr<ZipOutputFile> create(const QString &path) override;
    std::unique_ptr<ZipOutputFile> reopen(const QString &path) override;
};

} // namespace quorin::zip
