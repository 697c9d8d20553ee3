#pragma once
// Process priority from the options' "Thread priority" level.
// Levels 1..5 (idle, below normal, normal, above normal, high) are nice values 19, 10, 0, -5,
// -10. Any other level changes nothing. Raising the priority needs privileges: when the
// system refuses, the priority stays as it was.

#include <QtGlobal>

#include <optional>

namespace quorin::libThread {

std::optional<int> PriorityLevelToNice(int level);

// Sets every thread of the process (0: this process) to the level's nice value and returns the
// nice value read back from the process. Programs it starts afterwards inherit it.
int SetProcessPriority(qint64 processId, int level);

// The nice value of a process (0: this process).
int ProcessNice(qint64 processId);

} // namespace quorin::libThread
