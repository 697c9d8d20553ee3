// qorBackup: runs one stored backup job and ends.
#include "core/LocalTime.h"
#include "engine/mStart.h"

#include <QCoreApplication>

#include <cstdlib>

#include <malloc.h>

int main(int argc, char **argv)
{
    // The archive writer's threads share one heap besides the main thread's: a heap of their
    // own each would keep the memory their pieces took long after the pieces are written.
    ::mallopt(M_ARENA_MAX, 2);
    // Large buffers (the archive writer's pieces, the file lists' arrays) are mapped on their
    // own and go back to the system when freed; a threshold that rises with each such buffer
    // freed would keep them in the heaps instead, where they stay for the rest of the run.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Read the time zone once: every file's dates are converted to local time.
    quorin::LocalTime::pinLocalZone();
    QCoreApplication app(argc, argv);
    quorin::engine::cQuorinBackup::Services services;
    // Diagnostics: the capacity of each medium of a spanned removable-disk archive.
    bool ok = false;
    const qint64 medium = qEnvironmentVariable("QUORIN_ENGINE_MEDIUM_BYTES").toLongLong(&ok);
    if (ok && medium > 0)
        services.mediumFreeSpace = [medium](const QString &) {
            return static_cast<std::int64_t>(medium);
        };
    return quorin::engine::mStart::Main(QCoreApplication::arguments(), std::move(services));
}
