/*
 * Turns a priority level into a nice value and applies it. SetProcessPriority looks the level up
 * and calls setpriority for each numeric thread id listed under /proc/<pid>/task. It then reads
 * the value back through ProcessNice, so what it returns is what the system kept, not what was
 * asked for.
 */
#include "scheduler/libThread.h"

#include <QDir>

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace quorin::libThread {

std::optional<int> PriorityLevelToNice(int level)
{
    switch (level) {
    case 1:
        return 19;
    case 2:
        return 10;
    case 3:
        return 0;
    case 4:
        return -5;
    case 5:
        return -10;
    default:
        return std::nullopt;
    }
}

int ProcessNice(qint64 processId)
{
    const id_t who = processId == 0 ? id_t(::getpid()) : id_t(processId);
    errno = 0;
    // getpriority can return -1 as a real nice value, so errno, cleared just before, is what tells
    // a failure apart; a failure reads as 0.
    const int nice = ::getpriority(PRIO_PROCESS, who);
    return errno == 0 ? nice : 0;
}

int SetProcessPriority(qint64 processId, int level)
{
    const qint64 pid = processId == 0 ? qint64(::getpid()) : processId;
    if (const auto nice = PriorityLevelToNice(level)) {
        // On Linux the nice value belongs to each thread: set all of them. A refused change
        // (raising without privileges) leaves that thread as it was.
        const QStringList threads = QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        bool any = false;
        for (const QString &thread : threads) {
            bool ok = false;
            const id_t tid = id_t(thread.toLongLong(&ok));
            if (ok) {
                ::setpriority(PRIO_PROCESS, tid, *nice);
                any = true;
            }
        }
        // No numeric thread entry was found (for example, the folder could not be read): set the
        // process id itself instead.
        if (!any)
            ::setpriority(PRIO_PROCESS, id_t(pid), *nice);
    }
    return ProcessNice(pid);
}

} // namespace quorin::libThread
