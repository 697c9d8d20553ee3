#pragma once
// The disc burner the engine and the job editor talk to. One writer is selected by its drive
// text; an erase or a burn is started and then polled (the engine polls every 100 ms and
// passes each poll on as progress) until the status says it has finished. Only one job runs
// at a time. A burn counts as done only when the status reports it finished without failure.
//
// Every call returns promptly except the ones that must talk to the drive (reading the disc,
// preparing the image); none of them waits for a job to end. Use BurnerWait for bounded waits.
//
// Throws: nothing. Every failure of the libraries, the drive or the disc is a false or empty
// result or nothing, with the reason in status().error.

#include "burner/BurnRequest.h"
#include "burner/BurnerDevice.h"
#include "burner/BurnerStatus.h"
#include "burner/DiscMedia.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

class DiscBurner
{
public:
    virtual ~DiscBurner() = default;

    // The writers found on this machine and the pseudo-drives the burner was given.
    virtual QList<BurnerDevice> writers() = 0;
    // Selects the writer with this drive text. A "stdio:" address is always accepted (the
    // file need not exist yet); any other text must name a listed writer.
    virtual bool selectWriter(const QString &driveText) = 0;
    virtual QString selectedDriveText() const = 0;

    // Reads the medium in the selected writer (NoDisc when nothing is selected or the drive
    // cannot be opened). While a job runs it answers the last reading.
    virtual DiscMedia media() = 0;

    // Starts a fast blank. False when it did not start (status().error says why).
    virtual bool startErase() = 0;
    // Starts a burn. False when the burn was not accepted: no usable disc, no room, a test
    // burn on a medium that cannot simulate, an unreadable file (status().error says why).
    virtual bool startBurn(const BurnRequest &request) = 0;

    // Polls the job last started. Call it until finished; it also tidies up after the job.
    virtual BurnerStatus status() = 0;
    // Asks the running job to stop; it then finishes as failed. Nothing happens without a job.
    virtual void abort() = 0;

    // ---- reading back, while no job runs ----
    // The files in a folder of the disc in the selected writer, as a reader of the disc sees
    // them (its last session), by name. Nothing when the disc cannot be read; an empty list
    // when the folder is not there.
    virtual std::optional<QList<DiscFile>> filesInFolder(const QString &folderName) = 0;
    // True when the folder on the disc holds a file of the local file's name with exactly its
    // bytes, read back from the disc.
    virtual bool holdsCopyOf(const QString &folderName, const QString &localPath) = 0;
};

} // namespace quorin
