#pragma once
// What a poll of the burner tells about the erase or burn last started.

#include "burner/BurnerState.h"

#include <QString>
#include <QtGlobal>

namespace quorin {

enum class BurnerJob : int { None = 0, Erase = 1, Burn = 2 };

struct BurnerStatus
{
    BurnerJob job = BurnerJob::None;
    int state = static_cast<int>(BurnerState::Idle); // a BurnerState code
    bool testMode = false;
    qint64 imageBytes = 0; // size of the session being written
    qint64 bytesWritten = 0;
    bool finished = false; // the job has ended, well or not
    bool failed = false;   // meaningful once finished
    QString error;         // why it failed or was refused

    bool succeeded() const { return job != BurnerJob::None && finished && !failed; }
    QString stateText() const { return burnerStateText(state); }
    QString progressText() const { return burnerProgressText(state, testMode); }
};

} // namespace quorin
