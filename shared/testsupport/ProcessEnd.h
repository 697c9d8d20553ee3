#pragma once
// QProcess::waitForFinished answers false when the end was already taken in by an
// event loop that ran meanwhile (a test that waited for a message, say). This asks
// the question the tests mean: has the process ended within the time?

#include <QProcess>

namespace quorin::test {

inline bool ended(QProcess &process, int timeoutMs)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

} // namespace quorin::test
