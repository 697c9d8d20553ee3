#pragma once
// What a restore run and the main window's status panel know of each other.
//
// The restore wizard runs inside Ferrovale. While its run goes on it writes the main window's
// status panel through RestoreStatusPanel, and the main window's Stop (and the closing of the main
// window) reaches the run through RestoreControl. The main window tracks the run by these calls,
// not by any text on the panel:
//  - from restoreStarted to restoreEnded the panel shows the restore and Stop calls AbortRestore,
//    also while a backup runs meanwhile;
//  - a second restore is refused until the first one has ended;
//  - closing the main window during a run calls AbortRestore and ends the program only after
//    restoreEnded, so the run can remove what it had half written.
//
// All calls on the user-interface thread. Nothing here throws.

#include <QString>

#include <optional>

namespace quorin::kit {

class RestoreStatusPanel
{
public:
    virtual ~RestoreStatusPanel() = default;

    // The run starts: name := jobName, mode "Restore", bytes and status empty, the start time,
    // the figures and Stop shown.
    virtual void restoreStarted(const QString &jobName) = 0;
    // The current operation ("Restoring backup (12 files)", a prompt's subject...).
    virtual void restoreOperation(const QString &text) = 0;
    // Bytes restored so far, with a percentage when the run knows one.
    virtual void restoreBytes(double bytes, std::optional<int> percent) = 0;
    // The run has ended and nothing of it is left half-written: the end time, the result text
    // ("Restore is successful", "Restore is aborted by user"...), the byte count cleared when
    // clearBytes, Stop hidden.
    virtual void restoreEnded(const QString &resultText, bool clearBytes) = 0;
};

class RestoreControl
{
public:
    virtual ~RestoreControl() = default;

    // Asks the running restore to stop; it ends through RestoreStatusPanel::restoreEnded (with
    // "Restore is aborted by user"). Without a run it does nothing.
    virtual void AbortRestore() = 0;
};

} // namespace quorin::kit
