// A second program using the job store, so the tests can use it from another process (at the
// same time, or in another time zone).
// Usage:
//   job_store_peer <name prefix> <count>   saves jobs (editor's save) and their last-run records
//                                          (engine's save) in a loop
//   job_store_peer save-once <name> <date> saves a job that runs once on the date (yyyy-MM-dd)
//   job_store_peer read-once <name>        prints the job's run-once date (yyyy-MM-dd)
//   job_store_peer list                    prints each job's name, a tab and 1 when a password
//                                          of it cannot be read, else 0

#include "job/cJobStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

void saveAndRecordRuns(const QString &prefix, int count)
{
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
}

void saveOnce(const QString &name, const QString &date)
{
    quorin::cJobSchedule entry;
    entry.Job().setJobName(name);
    entry.setScheduleKind(quorin::ScheduleKind::Once);
    entry.setDateRunAtOnce(QDate::fromString(date, Qt::ISODate));
    quorin::cJobStore().SaveSchedule(entry, true);
}

void print(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 4 && args.at(1) == QLatin1String("save-once")) {
            saveOnce(args.at(2), args.at(3));
        } else if (args.size() == 3 && args.at(1) == QLatin1String("read-once")) {
            const auto entry = quorin::cJobStore().GetSchedule(args.at(2));
            if (!entry)
                throw std::runtime_error("no such job");
            print(entry->DateRunAtOnce().toString(Qt::ISODate));
        } else if (args.size() == 2 && args.at(1) == QLatin1String("list")) {
            for (const quorin::cJobSchedule &entry : quorin::cJobStore().GetSchedules())
                print(entry.Job().JobName() + QLatin1Char('\t') +
                      (entry.Job().HasUnreadablePassword() ? u'1' : u'0'));
        } else if (args.size() == 3) {
            saveAndRecordRuns(args.at(1), args.at(2).toInt());
        } else {
            std::fprintf(stderr, "usage: see the head of JobStorePeer.cpp\n");
            return 2;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "job_store_peer: %s\n", e.what());
        return 1;
    }
    return 0;
}
