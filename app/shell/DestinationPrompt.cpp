/*
 * Turns an engine destination problem into a chain of non-blocking questions and sends the engine
 * ProbRetry or ProbCancel. Open picks the first question from the problem's space value. Each
 * button's callback either asks the next question or calls answer. The single-shot m_wait timer
 * bounds the whole exchange: answer and Close both drop m_question and stop the timer, and IsOpen
 * simply reports whether that timer is still running. m_problem keeps the problem so that the
 * later disk and drive steps can read its disk number and drive.
 */
#include "shell/DestinationPrompt.h"

#include "shell/PeerLink.h"

#include "ipc/IpcMessage.h"
#include "job/cFileUtil.h"
#include "kit/AppValues.h"
#include "kit/WindowErrors.h"

#include <exception>

namespace quorin {

namespace {

using Button = kit::UserPrompts::Button;
const QString ProgramTitle = QStringLiteral("Ferrovale");

} // namespace

DestinationPrompt::DestinationPrompt(kit::UserPrompts &prompts, QWidget *window, PeerLink &peers,
                                     DriveStatus driveStatus, std::chrono::milliseconds engineWait,
                                     QObject *parent)
    : QObject(parent), m_prompts(prompts), m_window(window), m_peers(peers),
      m_driveStatus(std::move(driveStatus))
{
    // Without an injected check, drive status comes from cFileUtil, so tests can supply their own
    // codes instead of probing a real drive.
    if (!m_driveStatus)
        m_driveStatus = [](const QString &drive) {
            return cFileUtil::toInt(cFileUtil::instance().DriveStatus(drive, true));
        };
    // When engineWait runs out, the single-shot timer calls Close, which ends the question without
    // sending anything to the engine.
    m_wait.setSingleShot(true);
    m_wait.setInterval(engineWait);
    connect(&m_wait, &QTimer::timeout, this, &DestinationPrompt::Close);
}

void DestinationPrompt::ask(const QString &title, const QString &text, QList<Button> buttons,
                            Button go, std::function<void()> onGo, std::function<void()> onStop)
{
    m_question =
        m_prompts.ask(m_window, {title, text, buttons, kit::UserPrompts::Icon::Warning},
                      [go, onGo = std::move(onGo), onStop = std::move(onStop)](Button chosen) {
                          // Only the `go` button leads on; any other button runs onStop.
                          if (chosen == go)
                              onGo();
                          else
                              onStop();
                      });
}

void DestinationPrompt::Open(const RunMonitor::DestinationProblem &problem)
{
    // Drops any question still open for an earlier problem, so an answer to it cannot reach the
    // engine after this problem has replaced it.
    Close();
    m_problem = problem;
    m_wait.start();
    const QString backupTitle = QStringLiteral("Ferrovale : Backup ") + problem.job;
    const auto retry = [this] {
        answer(true);
    };
    const auto cancel = [this] {
        answer(false);
    };
    if (problem.space == -1) {
        // The engine's reason under the first line tells whether Retry can help.
        QString text = QStringLiteral("Destination is not ready.");
        if (!problem.reason.trimmed().isEmpty())
            text += QLatin1Char('\n') + problem.reason.trimmed();
        ask(backupTitle, text, {Button::Retry, Button::Cancel}, Button::Retry, retry, cancel);
    } else if (problem.space != 0) {
        ask(backupTitle,
            QStringLiteral("There is not enough space in destination.\nMinimum space is ") +
                kit::FormatByteSize(double(problem.space)) + QLatin1Char('.'),
            {Button::Retry, Button::Cancel}, Button::Retry, retry, cancel);
    } else {
        pInsertDisk();
    }
}

void DestinationPrompt::pInsertDisk()
{
    ask(
        ProgramTitle, QStringLiteral("Please insert disk #%1 to continue.").arg(m_problem.disk),
        {Button::Ok, Button::Cancel}, Button::Ok, [this] { pCheckDrive(); },
        [this] { answer(false); });
}

int DestinationPrompt::driveStatus()
{
    // A thrown check is logged and becomes 0, which pCheckDrive treats like a missing drive and
    // answers Cancel.
    try {
        return m_driveStatus(m_problem.drive);
    } catch (const std::exception &e) {
        kit::ReportWindowError(e);
        return 0;
    }
}

void DestinationPrompt::pCheckDrive()
{
    const int status = driveStatus();
    // Example: 3 (ready) sends Retry, 2 (not ready) asks again, and 1 or an error's 0 sends
    // Cancel.
    if (status == 3)
        answer(true);
    else if (status == 2)
        pDriveNotReady();
    else
        answer(false);
}

void DestinationPrompt::pDriveNotReady()
{
    // The drive is checked again before the question is repeated; any status other than 2,
    // including 1 or 0, answers Retry.
    if (driveStatus() != 2) {
        answer(true);
        return;
    }
    // The drive is shown as its mount point, as it is.
    ask(
        ProgramTitle, QStringLiteral("Drive %1 is not ready.").arg(m_problem.drive),
        {Button::Retry, Button::Cancel}, Button::Retry, [this] { pDriveNotReady(); },
        [this] { answer(false); });
}

void DestinationPrompt::answer(bool retry)
{
    // Clearing the question and stopping the timer before sending means a later timeout cannot
    // close the next problem's question.
    m_question.reset();
    m_wait.stop();
    m_peers.SendToEngine(retry ? IpcWords::ProbRetry : IpcWords::ProbCancel);
}

void DestinationPrompt::Close()
{
    m_question.reset();
    m_wait.stop();
}

} // namespace quorin
