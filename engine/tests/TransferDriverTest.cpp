// The transfer driver with a scripted burner and a clock that sleeps no time: the branches a
// pseudo-drive cannot show (room, a failed burn, a burner that never finishes, an erase that
// does not start), and the rule that local parts go only after every part arrived.
#include "engine/ArchiveTransferDriver.h"

#include "engine/tests/EngineTestTools.h"
#include "engine/tests/TransferTestParts.h"

#include "testsupport/TempTree.h"
#include "job/cJobSchedule.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::engine;
using Ending = FakeDiscBurner::Ending;

namespace {

// Holds everything one disc transfer needs: a schedule whose job writes to /dev/sr0, the staged
// part files, one scripted burner and a recording run whose "destprob" prompts are answered from
// answers and inserted.
struct DiscFixture
{
    test::TempTree tree;
    // Shared so that every SharedBurner the driver's factory makes wraps this same fake; the
    // media, the queued plans and the recorded burn requests carry over between burners and stay
    // readable by the test afterwards.
    std::shared_ptr<FakeDiscBurner> burner = std::make_shared<FakeDiscBurner>();
    test::RecordingRun run{QStringLiteral("Disc")};
    cJobSchedule schedule;
    QStringList parts;
    QList<bool> answers;       // to "destprob", in order; silence after the last
    QList<DiscMedia> inserted; // the disc put in before each Retry

    // Stages partCount files of partSize bytes each. For example, partCount 3 gives Disc.FULL.z01,
    // Disc.FULL.z02 and then Disc.FULL.zip, in that order in parts, which is the order the burns
    // are expected in.
    DiscFixture(int partCount, qint64 partSize)
    {
        cBackupJob job;
        job.setJobName(QStringLiteral("Disc"));
        job.setDestinationKind(DestinationKind::CdDvd);
        job.setCDBurnerDrive(QStringLiteral("/dev/sr0"));
        schedule.setJob(job);
        // Starts at 1 and stops before partCount, so a single-part fixture has no .zNN file and
        // only the .zip; each numbered part is filled with its own letter so the parts differ.
        for (int i = 1; i < partCount; ++i)
            parts << tree.file(
                QStringLiteral("staging/Disc.FULL.z%1").arg(i, 2, 10, QLatin1Char('0')),
                QByteArray(partSize, char('a' + i)));
        // The .zip is always appended last, after every numbered part.
        parts << tree.file(QStringLiteral("staging/Disc.FULL.zip"), QByteArray(partSize, 'z'));
        // Somebody else's file that only shares the name's beginning.
        tree.file(QStringLiteral("staging/Disc.FULL.zip.notes"), "not a part");
        // Each prompt takes one answer. An empty list means cancel. A Retry swaps in the next
        // queued disc before returning, so the driver's retry finds the new medium; a Retry with
        // nothing queued leaves the disc in the drive as it was.
        run.answer = [this](const QStringList &) {
            if (answers.isEmpty())
                return false;
            const bool retry = answers.takeFirst();
            if (retry && !inserted.isEmpty())
                burner->setMedia(inserted.takeFirst());
            return retry;
        };
    }

    // Builds a new driver on each call, with tight limits (5 s without progress, 60 s in all, 1 s
    // to abort) so that a stalled burn ends quickly. The driver writes its outcome into code.
    bool transfer(TransferFailure &code)
    {
        ArchiveTransferDriver::Parts driverParts;
        driverParts.discBurner = [this] {
            return std::make_unique<test::SharedBurner>(burner);
        };
        driverParts.cdLimits.stallTimeout = std::chrono::seconds(5);
        driverParts.cdLimits.totalTimeout = std::chrono::seconds(60);
        driverParts.cdLimits.abortGrace = std::chrono::seconds(1);
        ArchiveTransferDriver driver(driverParts);
        return driver.pTransferArchive(run, schedule, parts, code);
    }

    // The names left in staging. The notes file is never a part, so after a successful transfer it
    // is the only name left.
    QStringList staged() const { return test::filesIn(tree.path(QStringLiteral("staging"))); }
};

} // namespace

TEST(TransferDriverTest, BurnsEveryPartAndDeletesTheLocalPartsOnlyAfterAll)
{
    DiscFixture f(2, 10000);
    // Starts from a value the driver must overwrite, so the check below shows that success sets
    // None explicitly.
    TransferFailure code = TransferFailure::FtpServer;
    EXPECT_TRUE(f.transfer(code));
    EXPECT_EQ(code, TransferFailure::None);
    // Each part gets its own started/done pair, which means one burn per part and never one burn
    // for both.
    EXPECT_EQ(
        f.run.words(),
        (QStringList{QStringLiteral("cdwritestarted|Disc"), QStringLiteral("cdwritedone|Disc|N"),
                     QStringLiteral("cdwritestarted|Disc"), QStringLiteral("cdwritedone|Disc|N")}));
    // Progress on every poll of a running burn, with the stage after the state text.
    const QStringList progress = f.run.progress();
    ASSERT_FALSE(progress.isEmpty());
    // The first poll reports nothing written yet out of the total, and the state text comes before
    // the stage in brackets.
    EXPECT_EQ(progress.first(),
              QStringLiteral("cdwriteprogress|Disc|75776|0|Preparing CD (Writing Stage)"));
    EXPECT_TRUE(progress.contains(
        QStringLiteral("cdwriteprogress|Disc|75776|75776|Closing track on CD (Writing Stage)")));
    // Each burn request carries exactly one file, so two parts give two requests.
    ASSERT_EQ(f.burner->burnRequests().size(), 2);
    EXPECT_EQ(f.burner->burnRequests()[0].files, QStringList{f.parts[0]})
        << "exact parts, in order";
    EXPECT_EQ(f.burner->burnRequests()[1].files, QStringList{f.parts[1]});
    EXPECT_EQ(f.burner->burnRequests()[1].folderName, QStringLiteral("Disc"));
    EXPECT_FALSE(f.burner->burnRequests()[1].testMode);
    // The second part goes onto the disc the first one wrote, so it imports that session even
    // though the job leaves multiple sessions at its default.
    EXPECT_TRUE(f.burner->burnRequests()[1].importPreviousSession);
    EXPECT_FALSE(f.burner->burnRequests()[1].finalize);
    EXPECT_EQ(f.run.report,
              (QStringList{QStringLiteral("Backup file %1 has been burned to CD/DVD successfully.")
                               .arg(f.parts[0]),
                           QStringLiteral("Backup file %1 has been burned to CD/DVD successfully.")
                               .arg(f.parts[1])}));
    // Both parts are deleted only after both burns succeed. The notes file shares their name's
    // beginning but is left in place.
    EXPECT_EQ(f.staged(), QStringList{QStringLiteral("Disc.FULL.zip.notes")});
}

// The parts of a run that share a disc are all readable from it, whether or not the job keeps
// earlier sessions: each burn after the first on that disc imports the run's own session, and
// every burn is read back. A part that does not read back fails the transfer and keeps every
// local part.
TEST(TransferDriverTest, PartsSharingADiscAreAllReadableFromIt)
{
    // Each case fixes the room on the first disc and which burn, if any, reads back wrong. It then
    // gives the outcome, the import flag of each burn actually made and what the last disc holds.
    struct Case
    {
        const char *name;
        qint64 firstDisc; // room on the disc in the drive
        int damagedBurn;  // this burn reads back damaged (0: none)
        bool ok;
        QList<bool> imports;  // of the real burns, in order
        QStringList lastDisc; // the parts' names the last disc shows
    };
    const QStringList all = {QStringLiteral("Disc.FULL.z01"), QStringLiteral("Disc.FULL.z02"),
                             QStringLiteral("Disc.FULL.zip")};
    // "one disc": 1 MiB holds all three 30,000-byte parts, so only the first burn starts fresh.
    // "second disc": only z01 fits in 120,000 bytes; after the prompt, the fresh 1 MiB disc starts
    // fresh for z02 and imports for the .zip. "damaged": the second burn fails its read-back and
    // no third burn is asked for.
    const Case cases[] = {
        {"one disc", 1 << 20, 0, true, {false, true, true}, all},
        {"second disc after the first is full", 120'000, 0, true, {false, false, true}, all.mid(1)},
        {"a part reads back damaged", 1 << 20, 2, false, {false, true}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiscFixture f(3, 30000);
        cBackupJob job = f.schedule.Job();
        // Turning multiple sessions off shows that the imports come from the run's own earlier
        // parts on the same disc, not from the job setting.
        job.setMultipleSessions(QStringLiteral("0"));
        f.schedule.setJob(job);
        f.burner->setMedia(test::discWith(c.firstDisc));
        // One Retry and one fresh disc are available; only the case whose first disc fills up uses
        // them.
        f.answers = {true};
        f.inserted = {test::discWith(1 << 20)};
        // Queues a plan for each of the three possible burns; only the burn numbered damagedBurn
        // reads back differently from what was written.
        for (int i = 1; i <= 3; ++i) {
            FakeDiscBurner::BurnPlan plan;
            plan.readsBack = i != c.damagedBurn;
            f.burner->queueBurn(plan);
        }
        TransferFailure code = TransferFailure::FtpServer;
        EXPECT_EQ(f.transfer(code), c.ok) << f.run.report.join(QLatin1Char('\n')).toStdString();
        QList<bool> imports;
        for (const BurnRequest &request : f.burner->burnRequests())
            imports << request.importPreviousSession;
        EXPECT_EQ(imports, c.imports);
        if (c.ok) {
            EXPECT_EQ(f.burner->namesOnDisc(QStringLiteral("Disc")), c.lastDisc);
            EXPECT_EQ(f.staged(), QStringList{QStringLiteral("Disc.FULL.zip.notes")});
        } else {
            EXPECT_EQ(code, TransferFailure::CdDvd);
            EXPECT_TRUE(f.run.report.contains(
                QStringLiteral("ERROR: The backup file Disc.FULL.z02 does not read back from the "
                               "disc as it was written.")));
            // Three parts plus the notes file: a failed read-back deletes no local part, including
            // those already burned.
            EXPECT_EQ(f.staged().size(), 4) << "every local part stays";
        }
    }
}

TEST(TransferDriverTest, DiscOutcomes)
{
    using S = BurnerState;
    // Burn plans whose names tell how they end: failing, stuck in Writing so only the driver's
    // timeouts end it, and one that finishes without ever reporting a closing-track state.
    FakeDiscBurner::BurnPlan fails;
    fails.ending = Ending::Failure;
    FakeDiscBurner::BurnPlan never;
    never.states = {S::Preparing, S::Writing};
    never.ending = Ending::Never;
    FakeDiscBurner::BurnPlan noClosingTrack;
    noClosingTrack.states = {S::Preparing, S::Writing, S::Writing};
    FakeDiscBurner::ErasePlan eraseRefused;
    // An erase plan that is refused at the start.
    eraseRefused.starts = false;
    const qint64 size = 10000;

    struct Case
    {
        const char *name;
        QList<DiscMedia> media;                // the disc, then the ones inserted on Retry
        QList<FakeDiscBurner::BurnPlan> plans; // burns in order
        QList<FakeDiscBurner::ErasePlan> erases;
        const char *test, *erase; // job flags
        QList<bool> answers;      // to "destprob"
        bool ok;
        QStringList words; // messages without progress
        int burns;         // burns asked for
        QStringList reportHas;
    };
    const QString started = QStringLiteral("cdwritestarted|Disc");
    const QString doneN = QStringLiteral("cdwritedone|Disc|N");
    const QString doneY = QStringLiteral("cdwritedone|Disc|Y");
    // The seventh field says why the drive is not ready.
    const QString noDisc =
        QStringLiteral("destprob|Disc|/dev/sr0|0|-1|True|There is no disc in the CD/DVD writer "
                       "/dev/sr0.");
    const QString closedDisc = QStringLiteral("destprob|Disc|/dev/sr0|0|-1|True|The disc in the "
                                              "CD/DVD writer /dev/sr0 is closed or full.");
    // The "no room" prompt carries the size of the part that does not fit, here 10,000 bytes.
    const QString noRoom = QStringLiteral("destprob|Disc|/dev/sr0|1|%1").arg(size);
    const QString failLine = QStringLiteral("ERROR: Fail to burn Backup file %1 to CD/DVD.");
    const QString keptLine = QStringLiteral("Backup file %1 is kept in the local folder.");
    const QString erased = QStringLiteral("erasestarted|Disc");
    // Each case sets the disc in the drive and the ones a Retry brings, the burn and erase plans,
    // the test and erase flags as strings "0"/"1" and the prompt answers. It then gives the
    // expected result, the messages without progress, the number of burns and the report lines. A
    // test-first run makes two burns but only one started/done pair. A disc with room equal to the
    // part size still prompts. An appendable disc with erase on sends erasestarted/erasedone
    // before the burn, but not when the disc cannot be erased.
    const Case cases[] = {
        {"test burn first",
         {test::discWith(1 << 20)},
         {},
         {},
         "1",
         "0",
         {},
         true,
         {started, doneN},
         2,
         {}},
        {"medium that cannot simulate skips the test",
         {test::discWith(1 << 20, DiscStatus::Blank, false)},
         {},
         {},
         "1",
         "0",
         {},
         true,
         {started, doneN},
         1,
         {QStringLiteral(
             "WARNING: The disc in the drive cannot simulate a burn; the test stage is skipped.")}},
        {"failed test burn: no real burn",
         {test::discWith(1 << 20)},
         {fails},
         {},
         "1",
         "0",
         {},
         false,
         {started, doneY, doneY},
         1,
         {failLine, keptLine}},
        {"failed burn",
         {test::discWith(1 << 20)},
         {fails},
         {},
         "0",
         "0",
         {},
         false,
         {started, doneY, doneY},
         1,
         {failLine, keptLine}},
        {"burner that never finishes",
         {test::discWith(1 << 20)},
         {never},
         {},
         "0",
         "0",
         {},
         false,
         {started, doneY, doneY},
         1,
         {failLine, QStringLiteral("ERROR: The CD/DVD writer did not finish in time."), keptLine}},
        {"no closing-track state",
         {test::discWith(1 << 20)},
         {noClosingTrack},
         {},
         "0",
         "0",
         {},
         true,
         {started, doneN},
         1,
         {}},
        {"room exactly the size is too little; cancel",
         {test::discWith(size)},
         {},
         {},
         "0",
         "0",
         {false},
         false,
         {noRoom},
         0,
         {keptLine}},
        {"room prompt, bigger disc on retry",
         {test::discWith(size), test::discWith(1 << 20)},
         {},
         {},
         "0",
         "0",
         {true},
         true,
         {noRoom, started, doneN},
         1,
         {}},
        {"no disc; silence",
         {test::discWith(0, DiscStatus::NoDisc)},
         {},
         {},
         "0",
         "0",
         {},
         false,
         {noDisc},
         0,
         {keptLine}},
        {"closed disc, blank one on retry",
         {test::discWith(0, DiscStatus::Closed), test::discWith(1 << 20)},
         {},
         {},
         "0",
         "0",
         {true},
         true,
         {closedDisc, started, doneN},
         1,
         {}},
        {"erase",
         {test::discWith(1 << 20, DiscStatus::Appendable)},
         {},
         {},
         "0",
         "1",
         {},
         true,
         {erased, QStringLiteral("erasedone|Disc|N"), started, doneN},
         1,
         {}},
        {"erase that does not start ends the transfer",
         {test::discWith(1 << 20, DiscStatus::Appendable)},
         {},
         {eraseRefused},
         "0",
         "1",
         {},
         false,
         {erased},
         0,
         {keptLine}},
        {"disc that cannot be erased is used as it is",
         {test::discWith(1 << 20, DiscStatus::Appendable, true, false)},
         {},
         {},
         "0",
         "1",
         {},
         true,
         {started, doneN},
         1,
         {}},
    };
    // A one-part fixture, so the single staged part is the .zip and f.parts.last() names it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiscFixture f(1, size);
        // The first medium is in the drive at the start; the rest come one per Retry, in order.
        f.burner->setMedia(c.media.first());
        f.inserted = c.media.mid(1);
        f.answers = c.answers;
        for (const auto &plan : c.plans)
            f.burner->queueBurn(plan);
        for (const auto &plan : c.erases)
            f.burner->queueErase(plan);
        cBackupJob job = f.schedule.Job();
        job.setTestBeforeWritingCD(QString::fromLatin1(c.test));
        job.setEraseCD(QString::fromLatin1(c.erase));
        f.schedule.setJob(job);

        // Starts from None here, so for a failing case the check below shows that the driver set
        // CdDvd itself.
        TransferFailure code = TransferFailure::None;
        EXPECT_EQ(f.transfer(code), c.ok);
        EXPECT_EQ(code, c.ok ? TransferFailure::None : TransferFailure::CdDvd);
        EXPECT_EQ(f.run.words(), c.words);
        EXPECT_EQ(f.burner->burnRequests().size(), c.burns);
        // Report lines with a placeholder are filled with the path of the part being transferred.
        for (const QString &line : c.reportHas)
            EXPECT_TRUE(f.run.report.contains(
                line.contains(QLatin1String("%1")) ? line.arg(f.parts.last()) : line))
                << line.toStdString() << "\n"
                << f.run.report.join(QLatin1Char('\n')).toStdString();
        // Nothing claims a burn that did not finish well.
        EXPECT_EQ(f.run.report.filter(QStringLiteral("has been burned")).size(), c.ok ? 1 : 0);
        // One file left means only the notes file, so the part went. Two means the part stayed
        // beside it.
        EXPECT_EQ(f.staged().size(), c.ok ? 1 : 2) << "the part goes only after it was burned";
        // Only the test-first case asks for two burns. The first is the simulation and the second
        // the real write.
        if (c.burns == 2) {
            EXPECT_TRUE(f.burner->burnRequests()[0].testMode);
            EXPECT_FALSE(f.burner->burnRequests()[1].testMode);
            // The test stage's progress shows it, and it sends no "cdwritedone" of its own.
            EXPECT_TRUE(f.run.progress().first().endsWith(QStringLiteral(" (Testing Stage)")));
            EXPECT_TRUE(f.run.progress().last().endsWith(QStringLiteral(" (Writing Stage)")));
        }
    }
}

// Each job flag set to "1" turns on exactly one field of the burn request. The two cases flip
// every flag, so each field is seen both on and off.
TEST(TransferDriverTest, DiscSettingsByJobField)
{
    const struct
    {
        const char *multi, *finalize, *burn;
    } cases[] = {{"1", "0", "1"}, {"0", "1", "0"}};
    for (const auto &c : cases) {
        DiscFixture f(1, 1000);
        cBackupJob job = f.schedule.Job();
        job.setMultipleSessions(QString::fromLatin1(c.multi));
        job.setFinalizeCD(QString::fromLatin1(c.finalize));
        job.setUseBURN(QString::fromLatin1(c.burn));
        f.schedule.setJob(job);
        TransferFailure code = TransferFailure::None;
        ASSERT_TRUE(f.transfer(code));
        const BurnRequest &r = f.burner->burnRequests().first();
        // With multiple sessions on, even the first burn of a run imports the previous session,
        // unlike the default seen above.
        EXPECT_EQ(r.importPreviousSession, QLatin1String(c.multi) == QLatin1String("1"));
        EXPECT_EQ(r.finalize, QLatin1String(c.finalize) == QLatin1String("1"));
        EXPECT_EQ(r.underrunProtection, QLatin1String(c.burn) == QLatin1String("1"));
    }
}

// ------------------------------------------------------------------ spanned over discs

#include "engine/cQuorinBackup.h"
#include "engine/tests/EngineTestAccess.h"

#include "core/QuorinPaths.h"
#include "core/RunMessages.h"
#include "job/cBackupReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

// Seeded so that each run makes the same bytes, and random so the archive parts keep the files'
// full size. It fills whole 32-bit words, so callers pass sizes divisible by 4, as 250,000 and
// 100,000 are.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Reads the newest report of the job and drops a time-shaped prefix. For example, "12:34:56 ERROR:
// x" has ':' at index 2 and 5 and becomes "ERROR: x", which lets the checks compare lines as
// written.
QStringList reportOf(const QString &jobName)
{
    const QStringList reports = cBackupReport::GetReports(jobName);
    if (reports.isEmpty())
        return {};
    QStringList lines = test::linesOf(cBackupReport::ReportFolder() + reports.last());
    for (QString &line : lines)
        if (line.size() > 9 && line[2] == QLatin1Char(':') && line[5] == QLatin1Char(':'))
            line = line.mid(9);
    return lines;
}

} // namespace

// Three 250,000-byte random files stored without compression make an archive too big for one
// 400,000-byte disc. Splitting by available space makes three parts, each burned to its own disc
// after an insert prompt.
TEST(TransferDriverTest, ArchiveSpannedOverDiscsSizedToTheRoomOnEachDisc)
{
    constexpr qint64 DiscBytes = 400'000;
    struct Case
    {
        const char *name;
        int refuseDisc;  // the insert prompt for this disc is cancelled (0: none)
        int failingBurn; // this burn fails (0: none)
        ResultCode result;
        QString message;
        int burns;
    };
    const Case cases[] = {
        {"every disc comes", 0, 0, ResultCode::Success, RunMessages::Successful, 3},
        {"second disc refused", 2, 0, ResultCode::DiskInsertAborted, RunMessages::InsertDiskAborted,
         1},
        {"first burn fails", 0, 1, ResultCode::Failed, RunMessages::Failed, 1},
        {"last burn fails", 0, 3, ResultCode::Failed, RunMessages::Failed, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        for (int i = 0; i < 3; ++i)
            tree.file(QStringLiteral("src/f%1.bin").arg(i), noise(250'000, quint32(i + 1)));
        cBackupJob job =
            test::folderJob(QStringLiteral("Span"), tree.path(QStringLiteral("src")), QString());
        job.setDestinationKind(DestinationKind::CdDvd);
        job.setDestinationPath(QString());
        job.setSplitCode(SplitCode::AvailableSpace);
        job.setCompressionLevel(CompressionLevel::StoreOnly);
        job.setCDBurnerDrive(QStringLiteral("/dev/sr0"));
        job.setVerifyBackup(1);
        test::storeJob(job);

        auto fake = std::make_shared<FakeDiscBurner>();
        fake->setMedia(test::discWith(DiscBytes));
        // Every burn before the failing one gets a default plan, so it succeeds.
        for (int i = 1; i < c.failingBurn; ++i)
            fake->queueBurn({});
        if (c.failingBurn > 0) {
            FakeDiscBurner::BurnPlan fails;
            fails.ending = Ending::Failure;
            fake->queueBurn(fails);
        }
        // Counts the discs; the prompt handler below raises it each time a fresh disc is accepted.
        int disc = 1;
        // What each disc received, copied as the burn is accepted.
        const QString discs = tree.folder(QStringLiteral("discs"));
        QStringList burned;
        ArchiveTransferDriver::Parts parts;
        parts.cdLimits.sessionReserve = 70'000; // the scripted burner's session takes 64 KiB
        // Captures by reference, so each accepted burn is logged with the current disc number. Its
        // part is copied into discs, where the spanned archive is put back together for the final
        // check.
        parts.discBurner = [&] {
            auto shared = std::make_unique<test::SharedBurner>(fake);
            shared->onAccepted = [&](const BurnRequest &r) {
                const QString name = QFileInfo(r.files.first()).fileName();
                burned << QStringLiteral("%1:%2").arg(disc).arg(name);
                QFile::copy(r.files.first(), QDir(discs).filePath(name));
            };
            return shared;
        };
        auto clock = std::make_shared<test::SteppingClock>();
        cQuorinBackup::Services services;
        services.clock = clock;
        services.transfer = std::make_shared<ArchiveTransferDriver>(parts);
        cQuorinBackup backup(services);
        QStringList sent;
        // Records every message to the front end named here; messages to any other target are
        // ignored.
        EngineTestAccess::onSent(backup, [&](const QString &target, const QString &text) {
            if (target != QStringLiteral("Quorin Ferrovale"))
                return;
            sent << text;
            const IpcMessage fields = IpcMessage::splitAll(text);
            // Only "destprob" with field 4 equal to "0" is handled; field 3 is the number of the
            // disc asked for, for example 2 in "destprob|Span|/dev/sr0|2|0".
            if (fields.word() != IpcWords::DestProb || fields.field(4) != QStringLiteral("0"))
                return;
            // The insert-disk prompt: a fresh blank disc, or a refusal.
            if (int(fields.number(3)) == c.refuseDisc) {
                // Cancelling the prompt for the refused disc ends the run with DiskInsertAborted,
                // before any further burn.
                emit EngineTestAccess::timer(backup).BackupCancel();
                return;
            }
            ++disc;
            fake->setMedia(test::discWith(DiscBytes));
            // Retry after a new blank disc of the same size is in the drive, so the next part is
            // sized to that disc's room.
            emit EngineTestAccess::timer(backup).BackupRetry();
        });
        cJobSchedule entry = test::storedEntry(job.JobName());
        EXPECT_EQ(backup.Backup(entry), c.result);
        EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(), c.message);
        EXPECT_EQ(fake->burnRequests().size(), c.burns);

        // Only the prompts, in the order they were sent.
        const QStringList prompts = sent.filter(QRegularExpression(QStringLiteral("^destprob\\|")));
        const QStringList report = reportOf(job.JobName());
        const QString staging = QuorinPaths::dataSubFolder(QStringLiteral("staging"));
        if (c.result == ResultCode::Success) {
            // Disc 1 needs no prompt, because it is in the drive from the start; discs 2 and 3 are
            // each asked for once.
            EXPECT_EQ(prompts, (QStringList{QStringLiteral("destprob|Span|/dev/sr0|2|0"),
                                            QStringLiteral("destprob|Span|/dev/sr0|3|0")}));
            // One part per disc, in order, each sized to fit the disc it went to.
            EXPECT_EQ(burned, (QStringList{QStringLiteral("1:Span.FULL.z01"),
                                           QStringLiteral("2:Span.FULL.z02"),
                                           QStringLiteral("3:Span.FULL.zip")}));
            // Every part stays more than 64 KiB under the disc size, the room the session reserve
            // keeps free.
            for (const QString &name : test::filesIn(discs))
                EXPECT_LT(QFileInfo(QDir(discs).filePath(name)).size(), DiscBytes - 65536);
            EXPECT_EQ(sent.filter(QStringLiteral("cdwritedone|Span|N")).size(), 3);
            // The discs together hold the archive, whole.
            EXPECT_TRUE(test::sevenZipTests(QDir(discs).filePath(QStringLiteral("Span.FULL.zip"))));
            // After a full success nothing is left in the staging folder.
            EXPECT_TRUE(test::filesIn(staging).isEmpty());
        } else if (c.result == ResultCode::DiskInsertAborted) {
            EXPECT_EQ(prompts, QStringList{QStringLiteral("destprob|Span|/dev/sr0|2|0")});
            EXPECT_TRUE(report.contains(
                QStringLiteral("ERROR: The user aborted the request to insert a disk.")));
        } else {
            EXPECT_TRUE(report.contains(QStringLiteral("ERROR: Cannot write to CD/DVD.")))
                << report.join(QLatin1Char('\n')).toStdString();
            // The failing burn sends two "cdwritedone" lines flagged Y, the same pair the
            // single-disc failure cases expect.
            EXPECT_EQ(sent.filter(QStringLiteral("cdwritedone|Span|Y")).size(), 2);
            if (c.failingBurn == 1) {
                // A failed first burn stops the run, so no second disc is asked for.
                EXPECT_TRUE(prompts.isEmpty()) << "no further disc after a failed burn";
            } else {
                // The whole archive was written and verified: it stays in the local folder.
                EXPECT_EQ(test::filesIn(staging).size(), 3);
                EXPECT_TRUE(report.contains(
                    QStringLiteral("Backup file %1 is kept in the local folder.")
                        .arg(QDir(staging).filePath(QStringLiteral("Span.FULL.zip")))));
            }
        }
        // Whatever the outcome, the run ends with "backupdone" carrying the numeric result code.
        EXPECT_EQ(sent.last(), QStringLiteral("backupdone|Span|%1").arg(toInt(c.result)));
    }
}

#include "burner/LibburnDiscBurner.h"

#include <QCryptographicHash>

// Uses the real libburn burner on an image file instead of a drive. It runs without and then with
// the test stage, and checks that the image is unchanged at the moment the real burn starts.
TEST(TransferDriverTest, TestStageOnAnImageFileLeavesTheDiscAsItWas)
{
    test::TempTree tree;
    const QString image = tree.path(QStringLiteral("disc.iso"));
    // No drive scan, so only the "stdio:" image named in the job is used; the test needs libburn
    // and stops at once if it is not there.
    auto real =
        std::make_shared<LibburnDiscBurner>(QStringList{}, LibburnDiscBurner::DriveScan::No);
    ASSERT_TRUE(real->isAvailable());
    auto hash = [&] {
        // An image that cannot be opened, such as before its first write, hashes to an empty
        // array, so the before and at-burn hashes still compare equal.
        QFile file(image);
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    };
    QList<QByteArray> atRealBurn;
    QList<bool> stages;

    for (const char *testFirst : {"0", "1"}) {
        SCOPED_TRACE(testFirst);
        // Each pass stages its own part, so the deletion check is about that pass's file. The
        // image carries over from the first pass to the second.
        const QString part = tree.file(
            QStringLiteral("staging/Disc.%1.zip").arg(QLatin1String(testFirst)), noise(100'000, 9));
        cBackupJob job;
        job.setJobName(QStringLiteral("Disc"));
        job.setDestinationKind(DestinationKind::CdDvd);
        job.setCDBurnerDrive(QStringLiteral("stdio:") + image);
        job.setTestBeforeWritingCD(QString::fromLatin1(testFirst));
        cJobSchedule schedule;
        schedule.setJob(job);
        // Taken before any burn of this pass; for the second pass it is the image as the first
        // pass left it.
        const QByteArray before = hash();
        atRealBurn.clear();
        stages.clear();
        ArchiveTransferDriver::Parts parts;
        parts.discBurner = [&] {
            auto shared = std::make_unique<test::SharedBurner>(real);
            // Runs before each burn starts. It records whether the burn is a simulation and, for
            // the real one, the image's hash at that moment.
            shared->beforeBurn = [&](const BurnRequest &r) {
                stages << r.testMode;
                if (!r.testMode)
                    atRealBurn << hash();
            };
            return shared;
        };
        ArchiveTransferDriver driver(parts);
        SystemClock clock;
        // A recording run whose clock is the system clock, because the real burner takes real time
        // to finish.
        struct : test::RecordingRun
        {
            using test::RecordingRun::RecordingRun;
            Clock *real = nullptr;
            Clock &clock() override { return *real; }
        } timed(QStringLiteral("Disc"));
        timed.real = &clock;
        TransferFailure code = TransferFailure::None;
        ASSERT_TRUE(driver.pTransferArchive(timed, schedule, {part}, code))
            << timed.report.join(QLatin1Char('\n')).toStdString();
        // With testFirst "1" a simulated burn comes before the real one; with "0" only the real
        // burn is made.
        EXPECT_EQ(stages, QLatin1String(testFirst) == QLatin1String("1")
                              ? (QList<bool>{true, false})
                              : QList<bool>{false});
        ASSERT_EQ(atRealBurn.size(), 1);
        // Equal to the hash taken before the pass, so a preceding test stage wrote nothing to the
        // image.
        EXPECT_EQ(atRealBurn.first(), before) << "the test stage changed nothing on the disc";
        // The real burn did change the image.
        EXPECT_NE(hash(), before);
        // After the successful transfer the local part has been deleted.
        EXPECT_FALSE(QFileInfo::exists(part));
    }
}
