#pragma once
// The steps of one destination that the transfer driver walks for every part of an archive:
// what it does before the first part, whether it is ready, how much room it has and how it
// takes one part. The driver owns the prompts, the part loop and the local clean-up.

#include "engine/ArchiveTransfer.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorin::engine {

class RunContext;

class TransferDestination
{
public:
    virtual ~TransferDestination() = default;

    // What a failure of this destination is.
    virtual TransferFailure failureCode() const = 0;
    // The drive field of "destprob": the burner's drive text, empty for FTP.
    virtual QString driveText() const = 0;
    // Before the first part (the erase of a rewritable disc). False ends the transfer at once.
    virtual bool prepare(RunContext &run)
    {
        (void)run;
        return true;
    }
    virtual bool isReady(RunContext &run) = 0;
    // Free room in bytes; nothing when the destination never runs short.
    virtual std::optional<qint64> room(RunContext &run) = 0;
    // Takes one local part; true only when it arrived whole.
    virtual bool transferPart(RunContext &run, const QString &localPath) = 0;
};

} // namespace quorin::engine
