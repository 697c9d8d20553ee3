// A second program using the job store: saves jobs (editor's save) and their last-run records
// (engine's save) in a loop, so the tests can run two at once against one database.
// Usage: job_store_peer <name prefix> <count>

#include "job/cJobStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: job_store_peer <prefix> <count>\n");
        return 2;
    }
    const QString prefix = args.at(1);
    const int count = args.at(2).toInt();
    try {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(prefix).arg(i);
            quorin::cJobSchedule entry;
            entry.Job().setJobName(name);
            entry.Job().setPassword(QStringLiteral("peer secret"));
            entry.Job().setEncryptionMethod(quorin::EncryptionMethod::Aes128);
            entry.Job().FileSelection().AddInclude(QStringLiteral("/data/%1 /SUBDIR").arg(i));
            quorin::cJobStore().SaveSchedule(entry, true);

            auto stored = quorin::cJobStore().GetSchedule(name, true);
            if (!stored)
                throw std::runtime_error("a saved job is missing");
            stored->setLastRunStatus(quorin::LastRunStatus::Success);
            stored->setLastRunMessage(QStringLiteral("run %1").arg(i));
            quorin::cJobStore().SaveSchedule(*stored, false);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "job_store_peer: %s\n", e.what());
        return 1;
    }
    return 0;
}
