#pragma once
// The destination-problem dialogue: asks the user about a "destprob" and answers the engine with
// "probretry" or "probcancel".
//
//  - space -1: "Destination is not ready." and, on the next line, the engine's reason when it
//    gave one (Retry, Cancel)
//  - space above 0: "There is not enough space in destination." and the minimum space (Retry,
//  Cancel)
//  - space 0: "Please insert disk #n to continue." (OK, Cancel); after OK the drive is checked:
//    ready answers Retry, missing answers Cancel, not ready asks "Drive ... is not ready." (Retry,
//    Cancel) until it is ready or the user cancels.
//
// The question belongs to the engine's wait: it closes itself, unanswered, when a newer problem
// comes, when the engine stops waiting (Close, on "backupdone") or when the engine's wait has run
// out, so a late answer never answers a later problem.
//
// Nothing here throws.

#include "shell/RunMonitor.h"

#include "kit/UserPrompts.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

namespace quorin {

class PeerLink;

class DestinationPrompt : public QObject
{
    Q_OBJECT

public:
    // 1 missing, 2 not ready, 3 ready (cFileUtil::DriveStatus).
    using DriveStatus = std::function<int(const QString &drive)>;
    // How long the engine waits for an answer (20 rounds of one second).
    static constexpr std::chrono::milliseconds EngineWait{20000};

    DestinationPrompt(kit::UserPrompts &prompts, QWidget *window, PeerLink &peers,
                      DriveStatus driveStatus = {},
                      std::chrono::milliseconds engineWait = EngineWait, QObject *parent = nullptr);

    // pQuorin_DestProblem: asks about the problem (closing any earlier question first).
    void Open(const RunMonitor::DestinationProblem &problem);
    // The engine waits no more: the question closes and nothing is answered.
    void Close();
    bool IsOpen() const { return m_wait.isActive(); }

private:
    void pInsertDisk();
    void pCheckDrive();
    void pDriveNotReady();
    void answer(bool retry);
    void ask(const QString &title, const QString &text, QList<kit::UserPrompts::Button> buttons,
             kit::UserPrompts::Button go, std::function<void()> onGo, std::function<void()> onStop);
    int driveStatus();

    kit::UserPrompts &m_prompts;
    QWidget *m_window;
    PeerLink &m_peers;
    DriveStatus m_driveStatus;
    RunMonitor::DestinationProblem m_problem;
    kit::UserPrompts::QuestionHandle m_question;
    QTimer m_wait;
};

} // namespace quorin
