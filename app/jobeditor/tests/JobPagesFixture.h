/*
 * Builds all seven pages as members of one object, so a test can drive any page and then gather
 * every page's values at once. The destination page receives the fixture's own prompts and volumes
 * through services(), and values() collects each page's values() into one JobValues.
 */
#pragma once
// The seven pages of one window, for tests, over scripted prompts, recorded validation
// messages, the removable volumes and writers a test gives, and the real FTP client.

#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "ftp/CurlFtpClient.h"

#include "testsupport/FakeRemovableVolumes.h"
#include "kit/tests/RecordingValidation.h"
#include "kit/tests/ScriptedPrompts.h"

namespace quorin::test {

struct JobPagesFixture
{
    // Members are built in declaration order, so prompts and volumes exist before destination is
    // built from services(). The member volumes is initialised from the constructor parameter of
    // the same name.
    explicit JobPagesFixture(std::vector<RemovableVolume> volumes = {},
                             QList<BurnerDevice> writers = {})
        : volumes(std::move(volumes)), destination(services(std::move(writers)))
    {}

    jobeditor::DestinationServices services(QList<BurnerDevice> writers)
    {
        // The writer list is captured by copy, so each call of that function gives the list passed
        // to the constructor. Each call of the last function makes a new CurlFtpClient.
        return {prompts, volumes, [writers] { return writers; },
                [] {
                    return std::make_unique<CurlFtpClient>();
                }};
    }

    ScriptedPrompts prompts;
    RecordingValidation validation;
    FakeRemovableVolumes volumes;
    jobeditor::ctrlBackupName name;
    jobeditor::ctrlBackupSource source{prompts};
    jobeditor::ctrlBackupDestination destination;
    jobeditor::ctrlBackupMethod1 method{WindowsVersionCode::XP};
    jobeditor::ctrlBackupMethod2 encryption{validation};
    jobeditor::ctrlBackupSchedule schedule;
    jobeditor::ctrlBackupReport report;

    jobeditor::JobValues values() const
    {
        return {name.values(),       source.values(),   destination.values(), method.values(),
                encryption.values(), schedule.values(), report.values()};
    }
};

} // namespace quorin::test
