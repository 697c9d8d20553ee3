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
