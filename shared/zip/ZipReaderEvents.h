#pragma once
// What the reader reports and asks while it tests or extracts. Every method is called
// on the thread that called ZipReader::test() or extract(); the defaults do nothing. An
// exception thrown by a handler ends test() or extract() with it.

#include "zip/ZipEntryInfo.h"
#include "zip/ZipResult.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quorin::zip {

struct ZipProgress
{
    std::int64_t filesProcessed = 0;
    std::int64_t filesTotal = 0;
    std::uint64_t bytesProcessed = 0; // uncompressed bytes done, of the chosen entries
    std::uint64_t bytesTotal = 0;
};

class ZipReaderEvents
{
public:
    virtual ~ZipReaderEvents() = default;

    virtual void progress(const ZipProgress &) {}
    // A part of a split or spanned set is not where it should be. diskNumber counts from 1;
    // 0 means the last part. Return true once the medium is in place, false to give up.
    virtual bool insertDisk(int diskNumber, const QString &partPath)
    {
        Q_UNUSED(diskNumber);
        Q_UNUSED(partPath);
        return false;
    }
    // The archive needs a password, the first time (previousWasWrong false) or after a wrong
    // one. Return the password, or nothing to give up on this entry.
    virtual std::optional<QString> password(const QString &entryName, bool previousWasWrong)
    {
        Q_UNUSED(entryName);
        Q_UNUSED(previousWasWrong);
        return std::nullopt;
    }
    // A file to extract already exists. Return true to replace it.
    virtual bool replaceFile(const ZipEntryInfo &entry, const QString &targetPath)
    {
        Q_UNUSED(entry);
        Q_UNUSED(targetPath);
        return true;
    }
    virtual void fileStarted(const ZipEntryInfo &entry, const QString &targetPath)
    {
        Q_UNUSED(entry);
        Q_UNUSED(targetPath);
    }
    virtual void fileDone(const ZipEntryInfo &entry, const QString &targetPath)
    {
        Q_UNUSED(entry);
        Q_UNUSED(targetPath);
    }
    virtual void fileSkipped(const ZipEntryInfo &entry, const QString &targetPath)
    {
        Q_UNUSED(entry);
        Q_UNUSED(targetPath);
    }
    // An entry not restored because its place holds the other kind: a folder where the file
    // goes, or a file left where its folder goes. The reason names it; the extraction goes on
    // and ends FilesSkipped.
    virtual void fileLeft(const ZipEntryInfo &entry, const QString &reason)
    {
        Q_UNUSED(entry);
        Q_UNUSED(reason);
    }
    virtual void fileFailed(const QString &entryName, ZipResult result, const QString &reason)
    {
        Q_UNUSED(entryName);
        Q_UNUSED(result);
        Q_UNUSED(reason);
    }
};

} // namespace quorin::zip
