// Stores one folder job for the engine benchmark (bench/run-engine-bench) in the data folder
// that QUORIN_HOME names:
//   engine_bench_job <job name> <source folder> <destination folder> <method 0..3>
//                    <compression level 1..5> <verify 0|1> [<split part size in MB>]
#include "job/cJobStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 7 && args.size() != 8) {
        std::fprintf(stderr,
                     "usage: engine_bench_job NAME SOURCE DEST METHOD LEVEL VERIFY [SPLIT_MB]\n");
        return 2;
    }
    using namespace quorin;
    cBackupJob job;
    job.setJobName(args[1]);
    job.setDestinationKind(DestinationKind::Folder);
    job.setDestinationPath(args[3]);
    job.setMethod(static_cast<BackupMethod>(args[4].toInt()));
    job.setCompressionLevel(static_cast<CompressionLevel>(args[5].toInt()));
    job.setVerifyBackup(static_cast<std::uint8_t>(args[6].toInt()));
    job.setShadowCopy(0);
    if (args.size() == 8) {
        job.setSplitCode(SplitCode::Other);
        job.setSplitOtherSize(args[7]);
        job.setSplitOtherMetric(SplitMetric::MB);
    }
    cFileSelection selection;
    selection.AddInclude(args[2] + QStringLiteral("/* /SUBDIR"));
    job.setFileSelection(selection);
    cJobStore store;
    cJobSchedule entry = store.GetSchedule(job.JobName(), true).value_or(cJobSchedule());
    entry.setJob(job);
    store.SaveSchedule(entry, true);
    return 0;
}
