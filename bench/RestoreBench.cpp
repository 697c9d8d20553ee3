// The restore's benchmark program (bench/run-restore-bench runs it). Not a test.
//
//   restorebench restore <job> <target>   restores every set of the job (Standard: the newest
//                                          version of each file) below the target folder, as
//                                          the wizard's run does; exit code 0 on success
//   restorebench catalog <job> <files>     writes a set's catalog of that many files (100
//                                          folders) for the job
//   restorebench preview <job> <rounds>    opens the preview of the job's sets that many times
//                                          and prints the time from Preview... to the window
//                                          drawn, each round, in milliseconds
// Works in the data folder QUORIN_HOME.

#include "restore/runner/RestoreOrders.h"
#include "restore/wizard/RestorePreviewModel.h"
#include "restore/runner/cQuorinRestore.h"
#include "restore/runner/cQuorinRestoreEvents.h"
#include "restore/wizard/frmRestorePreview.h"

#include "catalog/cCatalog.h"
#include "job/cBackupJob.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace quorin;
using namespace quorin::restore;

namespace {

// Nothing to ask: every existing file is replaced, no password, no other medium.
class QuietEvents : public cQuorinRestoreEvents
{
public:
    bool SourceProblem(const QString &, const QString &) override { return false; }
    void RestoreStatusSimple(const QString &, qint64, double, double, double) override {}
    bool InsertMediaForRestore(const QString &, const QString &, int) override { return false; }
    bool DriveNotReady(const QString &, const QString &) override { return false; }
    std::optional<QString> InvalidPassword(const QString &, bool) override { return std::nullopt; }
    bool ReplacingFile(const ReplacingFileInfo &) override { return true; }
    void RestoreOperation(const QString &) override {}
    void TransferProgress(qint64, qint64) override {}
};

int restoreJob(const QString &job, const QString &target)
{
    const QStringList catalogs = cCatalog().GetCatalogs(job);
    const CollectedEntries collected = CollectEntries(catalogs, {}, {});
    const auto orders =
        MakeOrders(job, catalogs, EntriesToRestore(collected.entries, SetChoice::Standard),
                   {RestoreDestination::Kind::Alternate, target});
    QuietEvents events;
    cQuorinRestore runner(events);
    runner.InitRestore();
    for (const cRestoreJob &order : orders) {
        if (order.Selection.IncludeEntries().isEmpty())
            continue;
        if (runner.Restore(order) != ResultCode::Success) {
            std::fprintf(stderr, "restorebench: %s\n", qPrintable(runner.LastError()));
            return 1;
        }
    }
    return collected.unreadable.isEmpty() ? 0 : 1;
}

int writeCatalog(const QString &job, int files)
{
    cBackupJob backup;
    backup.setJobName(job);
    backup.setDestinationPath(QStringLiteral("/media/bench"));
    cCatalog catalog;
    catalog.CreateCatalog(backup);
    catalog.WriteCatalogHeader(backup);
    const QDateTime when = QDateTime::currentDateTime();
    for (int file = 0; file < files; ++file)
        catalog.WriteLine(cCatalog::MakeLine(
            QStringLiteral("261215013000"),
            QStringLiteral("/home/ann/folder%1/file%2.txt").arg(file % 100).arg(file),
            std::uint64_t(1000 + file), 32, when.addSecs(-file)));
    catalog.Close();
    return 0;
}

// What Preview... does: the tree built from the chosen sets, then the window filled and drawn.
int preview(const QString &job, int rounds)
{
    frmRestorePreview window;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto tree = BuildPreviewTree(cCatalog().GetCatalogs(job), {}, {}, SetChoice::Standard,
                                     OverwriteChoice::Never);
        const int files = tree->files;
        window.Init(job, std::move(tree));
        window.show();
        window.grab();
        std::printf("%lld %d\n", static_cast<long long>(clock.elapsed()), files);
        window.hide();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc == 4 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString job = argc == 4 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString value = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (mode == QLatin1String("preview")) { // the only one with a window
        QApplication app(argc, argv);
        return preview(job, value.toInt());
    }
    QCoreApplication app(argc, argv);
    if (mode == QLatin1String("restore"))
        return restoreJob(job, value);
    if (mode == QLatin1String("catalog"))
        return writeCatalog(job, value.toInt());
    std::fprintf(stderr, "usage: restorebench restore <job> <target> | catalog <job> <files> | "
                         "preview <job> <rounds>\n");
    return 2;
}
