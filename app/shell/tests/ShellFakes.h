#pragma once
// Stand-ins for what the main window talks to: the peers (records every text), the job editor
// and wizard (answer as told), the restore wizard (a run the test drives), and a main window
// built over them with a scripted prompt interface.

#include "kit/tests/ScriptedPrompts.h"

#include "shell/PeerLink.h"
#include "shell/WindowLaunchers.h"
#include "shell/frmStart.h"

#include "job/cProgramSettings.h"

#include <QStringList>

#include <memory>

namespace quorin::test {

class RecordingPeers : public PeerLink
{
public:
    void SendToScheduler(const QString &text) override { toScheduler << text; }
    void SendToEngine(const QString &text) override { toEngine << text; }
    void SendToSchedulerStarting(const QString &text, std::function<void()> unreachable) override
    {
        if (schedulerReachable)
            toScheduler << text;
        else if (unreachable)
            unreachable();
    }

    QStringList toScheduler;
    QStringList toEngine;
    bool schedulerReachable = true;
};

class FakeEditor : public JobEditorLauncher
{
public:
    void OpenJobEditor(QWidget *, const QString &jobName, Closed closed) override
    {
        opened << QStringLiteral("edit:") + jobName;
        pending = std::move(closed);
    }
    void OpenNewBackupWizard(QWidget *, Closed closed) override
    {
        opened << QStringLiteral("new");
        pending = std::move(closed);
    }
    // Closes the window that is open, as saved or not.
    void close(bool saved)
    {
        auto closed = std::move(pending);
        pending = nullptr;
        if (closed)
            closed(saved);
    }

    QStringList opened;
    Closed pending;
};

class FakeRestore : public RestoreLauncher
{
public:
    struct Control : kit::RestoreControl
    {
        int aborts = 0;
        void AbortRestore() override { ++aborts; }
    };

    std::shared_ptr<kit::RestoreControl> OpenRestoreWizard(QWidget *, const QString &jobName,
                                                           kit::RestoreStatusPanel &p,
                                                           std::function<void()> done) override
    {
        opened << jobName;
        panel = &p;
        finished = std::move(done);
        control = std::make_shared<Control>();
        return control;
    }
    // The wizard's run ends (or the wizard closes without one).
    void end()
    {
        auto done = std::move(finished);
        finished = nullptr;
        if (done)
            done();
    }

    QStringList opened;
    kit::RestoreStatusPanel *panel = nullptr;
    std::function<void()> finished;
    std::shared_ptr<Control> control;
};

// A main window over the fakes and the store of the current data folder.
struct MainWindowRig
{
    ScriptedPrompts prompts;
    RecordingPeers peers;
    FakeEditor editor;
    FakeRestore restore;
    cProgramSettings settings;
    QStringList started; // programs started detached, with their arguments
    bool startSucceeds = true;
    std::function<void(const QString &)> viewerEndedBadly; // of the last program started
    bool engineRunning = true;                             // what the look for the engine finds
    std::unique_ptr<frmStart> window;

    explicit MainWindowRig(kit::cStartEnd::Clock clock = {},
                           std::chrono::milliseconds engineWait = DestinationPrompt::EngineWait,
                           DestinationPrompt::DriveStatus drive = {})
    {
        settings.Load();
        window = std::make_unique<frmStart>(frmStart::Services{
            prompts, peers, editor, restore, settings, std::move(clock),
            [this](const QString &program, const QStringList &arguments,
                   std::function<void(const QString &)> endedBadly) {
                started << (QStringList{program} + arguments).join(QLatin1Char('|'));
                viewerEndedBadly = std::move(endedBadly);
                return startSucceeds;
            },
            std::move(drive), engineWait,
            [this] {
                return engineRunning;
            }});
    }
};

} // namespace quorin::test
