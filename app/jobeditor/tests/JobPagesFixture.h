#pragma once
// The seven pages of one window, for tests: the name, source, schedule and report pages as the
// windows have them, and the stand-ins of the destination, method and encryption pages.

#include "jobeditor/pages/PageStandIns.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/tests/ScriptedPrompts.h"

namespace quorin::test {

struct JobPagesFixture
{
    ScriptedPrompts prompts;
    jobeditor::ctrlBackupName name;
    jobeditor::ctrlBackupSource source{prompts};
    jobeditor::DestinationValues destination;
    jobeditor::MethodValues method{WindowsVersionCode::XP};
    jobeditor::EncryptionValues encryption;
    jobeditor::ctrlBackupSchedule schedule;
    jobeditor::ctrlBackupReport report;

    jobeditor::JobPages pages()
    {
        return {name, source, destination, method, encryption, schedule, report};
    }
};

} // namespace quorin::test
