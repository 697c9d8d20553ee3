#pragma once
// Runs of the engine inside the test process: two source files, a destination folder, the
// messages the run sends to the main window, and a transfer that records what it was given.

#include "engine/cQuorinBackup.h"
#include "engine/tests/EngineTestAccess.h"

#include "engine/tests/EngineTestTools.h"

#include "testsupport/TempTree.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace quorin::test {

class RecordingTransfer : public engine::ArchiveTransfer
{
public:
    bool succeed = true;
    engine::TransferFailure failure = engine::TransferFailure::FtpServer;
    QList<QStringList> calls;
    // What each part held when the transfer was asked for it.
    QList<QByteArray> contents;
    bool pTransferArchive(engine::RunContext &run, cJobSchedule &, const QStringList &parts,
                          engine::TransferFailure &code) override
    {
        calls << parts;
        for (const QString &part : parts)
            contents << TempTree::read(part);
        if (!succeed) {
            code = failure;
            run.reportLine(QStringLiteral("ERROR: Cannot connect to FTP server."));
        }
        return succeed;
    }
};

struct InProcessRun
{
    TempTree tree;
    QString source;
    QString dest;
    QStringList sent;

    InProcessRun()
    {
        fileAt(tree, QStringLiteral("src/a.txt"), "alpha alpha alpha",
               QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        fileAt(tree, QStringLiteral("src/sub/b.txt"), "beta",
               QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)));
        source = tree.path(QStringLiteral("src"));
        dest = tree.folder(QStringLiteral("dest"));
    }

    ResultCode run(engine::cQuorinBackup &backup, const QString &jobName)
    {
        engine::EngineTestAccess::onSent(backup,
                                         [this](const QString &target, const QString &text) {
                                             if (target == QStringLiteral("Quorin Ferrovale"))
                                                 sent << text;
                                         });
        cJobSchedule entry = storedEntry(jobName);
        return backup.Backup(entry);
    }
};

} // namespace quorin::test
