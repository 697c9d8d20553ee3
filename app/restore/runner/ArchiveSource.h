#pragma once
// Where the archive of one backup set lies, by the set's kind ("folder", "removable", "ftp",
// "cd"), and how a part of it that the reader misses comes to where the reader looks:
//  - a folder: the catalog's path; a missing part stays missing (a fixed disk has no other);
//  - a removable disk: the catalog's path; a missing part is asked for as the next medium;
//  - an FTP server (where the engine stores a set whole): the archive is downloaded into the
//    data folder's "backup/" folder through a temporary file that takes its name only once it is
//    complete and of the server's size; an earlier copy of that name is never used. The copy
//    goes after a successful restore and stays after a failed one. Stop ends every request to
//    the server at once, also one that waits for a server that does not answer.
//
// Sources run on the runner's thread and ask through cQuorinRestoreEvents. Nothing here throws.

#include "restore/runner/cQuorinRestoreEvents.h"

#include "core/ValueCodes.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace quorin {
class FtpClient;
}

namespace quorin::restore {

// What a source needs of its run: the owner to ask, the job named in each question, Stop.
struct SourceContext
{
    cQuorinRestoreEvents &events;
    QString jobName;
    const std::atomic<bool> &abort;
    std::function<std::unique_ptr<FtpClient>()> newFtpClient;
};

class ArchiveSource
{
public:
    struct Prepared
    {
        ResultCode code = ResultCode::Success;
        QString path;        // the archive to open
        QString error;       // why it is not there (never a password)
        QString reason = {}; // the user's words for it where there are any (never a password)
    };

    virtual ~ArchiveSource() = default;

    // The set's kind and location as the catalog gives them.
    static std::unique_ptr<ArchiveSource> forKind(const QString &kind, const QString &location,
                                                  SourceContext &context);

    // What became of a part the reader misses.
    enum class Part {
        Ready,   // it is there to be read again
        Refused, // the user did not give it (or Stop came)
        Missing, // there is nowhere else to look and no one to ask
    };

    virtual Prepared prepare() = 0;
    // A part the reader misses at partPath (disk number from 1, 0 the last one).
    virtual Part partMissing(int diskNumber, const QString &partPath) = 0;
    // The restore of the set ended (restored: successfully).
    virtual void finish(bool restored) { Q_UNUSED(restored); }
};

} // namespace quorin::restore
