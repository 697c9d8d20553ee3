#pragma once
// What the job editor and the new-backup wizard work with: the prompts and validation messages
// they own, the version code, the job store, and what the destination page reads from the
// machine (removable volumes, disc writers, an FTP client for the folder browser). Tests put
// fakes in; an empty member means the machine's own.

#include "jobeditor/pages/ctrlBackupDestination.h"

#include "job/RemovableVolumes.h"

#include "core/Clock.h"
#include "core/ValueCodes.h"

#include "kit/UserPrompts.h"
#include "kit/mPopUpBalloon.h"

#include <functional>
#include <memory>

namespace quorin::jobeditor {

struct EditorServices
{
    std::unique_ptr<kit::UserPrompts> prompts;
    std::unique_ptr<kit::ValidationMessages> validation;
    WindowsVersionCode version = WindowsVersionCode::XP;
    QString databasePath; // the job store; the data folder's when empty
    std::shared_ptr<const RemovableVolumes> volumes;
    std::function<QList<BurnerDevice>()> writers;
    std::function<std::unique_ptr<FtpClient>()> ftpClient;
    bool writersInBackground = false;   // set by destinationServices with the machine's own writers
    std::shared_ptr<const Clock> clock; // the local time for the checks; the system's when empty
};

// The time the checks of a window compare with.
QDateTime checkTime(const EditorServices &services);

// The destination page's services, the machine's own where the window's are empty.
DestinationServices destinationServices(EditorServices &services);

// The services of a window the main window opens.
EditorServices windowServices();

} // namespace quorin::jobeditor
