/*
 * Opens the restore wizard for one job and keeps it, and the run its Restore button starts, inside
 * one RestoreSession that the caller holds as its kit::RestoreControl. open shows frmRestoreWizard
 * window-modal; its rejected signal and the run's Finished signal both lead to end, which deletes
 * the wizard later and posts `finished` through a zero-delay timer, so it never fires inside
 * OpenRestoreWizard. AbortRestore goes to the run once one exists. DialogServices builds the real
 * prompts, validation balloon and restore dialogs, the last two referring to the shared prompts
 * object.
 */
#include "restore/wizard/RestoreEntry.h"

#include "restore/wizard/RestorePrompts.h"
#include "restore/wizard/RestoreRun.h"
#include "restore/wizard/frmRestoreWizard.h"

#include "kit/AppValues.h"
#include "kit/DialogPrompts.h"

#include <QPointer>
#include <QTimer>

namespace quorin::restore {

namespace {

// One wizard and the run it starts: alive until `finished` has been called.
class RestoreSession : public QObject, public kit::RestoreControl
{
public:
    RestoreSession(QWidget *parent, kit::RestoreStatusPanel &panel, RestoreFinished finished,
                   RestoreServices services)
        : m_parent(parent), m_panel(panel), m_finished(std::move(finished)),
          m_services(std::move(services))
    {}

    ~RestoreSession() override
    {
        m_run.reset(); // stops a run still going and waits for it
        // QPointer turns null once the wizard deleted by end is gone, so this then deletes a null
        // pointer and does nothing.
        delete m_wizard.data();
    }

    void open(const QString &jobName)
    {
        m_wizard = new frmRestoreWizard(*m_services.prompts, *m_services.validation, m_parent);
        m_wizard->SetJobName(jobName);
        m_wizard->Form_Load();
        // Closing the wizard without a restore ends the session; end ignores any second call.
        connect(m_wizard, &QDialog::rejected, this, [this] { end(); });
        // Restore hands the chosen sets, filters and destination to run.
        connect(m_wizard, &frmRestoreWizard::RestoreRequested, this, &RestoreSession::run);
        m_wizard->setWindowModality(Qt::WindowModal);
        // open returns at once, with no nested event loop, so OpenRestoreWizard returns before any
        // answer.
        m_wizard->open();
    }

    void AbortRestore() override
    {
        if (m_run)
            m_run->AbortRestore();
        else if (m_wizard && m_wizard->isHidden())
            end(); // Restore was pressed and its run has not started yet: it never will
    }

private:
    void run(const RestoreChoices &choices)
    {
        // After end, a late RestoreRequested starts no run, since `finished` is already on its
        // way.
        if (m_ended)
            return;
        m_run = std::make_unique<RestoreRun>(
            choices,
            RestoreRun::Services{m_panel, *m_services.prompts, *m_services.dialogs, m_parent});
        // The run has already written restoreEnded when it emits Finished, so `finished` follows
        // it.
        connect(m_run.get(), &RestoreRun::Finished, this, [this] { end(); });
        m_run->Start();
    }

    // The wizard goes; `finished` comes once, from the event loop.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (m_wizard)
            m_wizard->deleteLater();
        // The callback is copied into the lambda; with this session as the timer's context, the
        // call is dropped if the session is destroyed before the event loop reaches it.
        QTimer::singleShot(0, this, [done = m_finished] {
            if (done)
                done();
        });
    }

    QWidget *m_parent;
    kit::RestoreStatusPanel &m_panel;
    RestoreFinished m_finished;
    RestoreServices m_services;
    QPointer<frmRestoreWizard> m_wizard;
    std::unique_ptr<RestoreRun> m_run;
    // Set by the first end; makes end and run do nothing afterwards.
    bool m_ended = false;
};

} // namespace

RestoreServices DialogServices()
{
    RestoreServices services;
    services.prompts = std::make_unique<kit::DialogPrompts>();
    // The balloon and the restore dialogs refer to *services.prompts; moving `services` moves only
    // the unique_ptr, so the object they refer to stays where it is.
    services.validation =
        std::make_unique<kit::PopUpBalloon>(kit::Values().windowsVersion, *services.prompts);
    services.dialogs = std::make_unique<DialogRestoreDialogs>(*services.prompts);
    return services;
}

std::shared_ptr<kit::RestoreControl> OpenRestoreWizard(QWidget *parent, const QString &jobName,
                                                       kit::RestoreStatusPanel &panel,
                                                       RestoreFinished finished,
                                                       RestoreServices services)
{
    // The returned pointer is the only owner shown; dropping it runs the destructor, which stops
    // any run and deletes the wizard.
    auto session =
        std::make_shared<RestoreSession>(parent, panel, std::move(finished), std::move(services));
    session->open(jobName);
    return session;
}

} // namespace quorin::restore
