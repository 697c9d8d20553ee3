#pragma once
// The restore run: what happens once the wizard's Restore was pressed. It collects the chosen
// sets' entries through the filters, makes one order per set and restores them in set order
// through the runner (cQuorinRestore) on a thread of its own, stopping at the first set that
// does not succeed. It shows the run on the main window's status panel (restoreStarted, the
// progress "Restoring backup (12 files)" with the bytes and the share of the run done,
// restoreEnded with the result text) and answers the runner's questions with window-modal
// message boxes and the overwrite and password dialogs; the window stays responsive meanwhile.
//
// Result texts: "Restore is successful" (also when the filters left nothing to restore),
// "Restore is aborted by user" (Stop, or a medium the user did not give), "Nothing to restore"
// (no set to restore from), "Backup file couldn't be found or opened", and "Restore failed"
// followed by its reason ("Restore failed: the disk is full", "...: no password was given for
// Docs.zip", "...: names in the backup set lead outside the place to restore to", "...: the
// backup file Docs.zip is damaged", "...: the catalog of the backup set cannot be read", "...:
// part Docs.z02 of the backup file is missing"); a set that fails ends the run, and its reason
// names the later sets that were not restored ("...; the later sets were not restored:
// Docs.20261215103000.INCR.cat"). Files not restored because their place holds the other kind
// (a folder where a file goes, a file left where a folder goes) do not fail the run: its text
// names them ("Restore is successful; 2 files were not restored; the first: ..."). A chosen
// catalog that cannot be read fails the run before anything is written. The bytes stay shown after
// a success and are cleared otherwise; files left as they were count as done, so a successful run
// ends at 100 %.
//
// AbortRestore (the main window's Stop) reaches the run between sets, during a download, inside
// an unzip and while a question is open (the question closes). Finished comes once, after
// restoreEnded; destroying a running run stops it and waits for its thread.
//
// Nothing here throws.

#include "restore/wizard/RestoreDialogs.h"
#include "restore/runner/RestoreOrders.h"
#include "restore/runner/cQuorinRestore.h"

#include "kit/RestoreStatus.h"
#include "kit/UserPrompts.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace quorin::restore {

class RestoreRun : public QObject, public kit::RestoreControl
{
    Q_OBJECT

public:
    struct Services
    {
        kit::RestoreStatusPanel &panel;
        kit::UserPrompts &prompts;
        RestoreDialogs &dialogs;
        QWidget *window = nullptr; // over which the questions open
        cQuorinRestore::FtpClientFactory newFtpClient = {};
    };

    RestoreRun(RestoreChoices choices, Services services, QObject *parent = nullptr);
    ~RestoreRun() override;

    // pRunRestore: the panel shows the restore and the run's thread starts.
    void Start();
    void AbortRestore() override;
    bool Running() const;

    // The panel's text of a run's result; reason (cQuorinRestore::LastReason, with the later
    // sets not restored) follows "Restore failed: " or "Backup file couldn't be found or
    // opened: ", and what the run did not restore for the other kind in its place
    // (cQuorinRestore::NotRestoredText) follows a successful or failed result after "; ".
    static QString ResultText(ResultCode code, const QString &reason = {},
                              const QString &notRestored = {});

signals:
    void Finished();

private:
    class Worker;
    friend class Worker;

    void showProgress();
    void finish(ResultCode code, const QString &reason, const QString &notRestored);

    // The questions, asked on this thread; reply runs once with the answer.
    void askSourceProblem(const QString &archivePath, std::function<void(bool)> reply);
    void askInsertMedia(int diskNumber, std::function<void(bool)> reply);
    void askDriveNotReady(const QString &drive, std::function<void(bool)> reply);
    void askPassword(const PasswordRequest &request,
                     std::function<void(std::optional<QString>)> reply);
    void askOverwrite(const QString &targetPath, std::function<void(bool)> reply);
    void askMessage(const QString &text, QList<kit::UserPrompts::Button> buttons,
                    kit::UserPrompts::Button yes, std::function<void(bool)> reply);

    RestoreChoices m_choices;
    Services m_services;
    OverwritePolicy m_policy;
    std::unique_ptr<Worker> m_worker;
    kit::UserPrompts::QuestionHandle m_question;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace quorin::restore
