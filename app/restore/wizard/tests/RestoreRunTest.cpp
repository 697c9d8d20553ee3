// The restore run on its own thread: the status panel it writes, the questions it asks through
// the scripted prompts and dialogs, the overwrite policy across sets, Stop, and its results.

#include "restore/runner/tests/RestoreTestTools.h"
#include "restore/wizard/tests/RunFakes.h"

#include "restore/wizard/RestoreRun.h"

#include "catalog/cCatalog.h"
#include "kit/tests/ScriptedPrompts.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/FtpTestServer.h"
#include "testsupport/MainWindowStub.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;
using Button = kit::UserPrompts::Button;

namespace {

// Three full sets of one job: a.txt changes each time, b.txt comes with the second, c.txt with
// the third.
struct ThreeSets
{
    // Builds real backup sets in a temporary tree and runs RestoreRun on them with recording
    // fakes: a panel that logs its started and ended calls, scripted prompts for messages, and
    // scripted dialogs for overwrite and password questions. The test thread waits for the run's
    // Finished signal or for a question to become current, answers it, and then checks the panel's
    // last line, the restored files and the number of questions asked. In these tests every ending
    // other than success carries "(bytes cleared)", while a successful run keeps its byte count.
    // ThreeSets provides three versions of one job for the tests of set choice, overwrite policy
    // and progress across sets.
    test::TempTree tree;
    // src is created as a folder because the backups read from it. target is only a path, so a
    // restore that writes nothing leaves it absent, which a later test checks.
    QString src = tree.folder(QStringLiteral("src"));
    QString target = tree.path(QStringLiteral("target"));
    // catalogs and archives are filled in set order, with index 0 the oldest. archives holds each
    // set's backup file as its catalog locates it.
    QStringList catalogs;
    QStringList archives;

    ThreeSets()
    {
        // Set n rewrites a.txt with the digit n and, from set 2 on, adds entry n-1: set 2 adds
        // b.txt and set 3 adds c.txt. The sets therefore hold 1, 2 and 3 one-byte files.
        const QList<QPair<QString, QByteArray>> added = {{QStringLiteral("a.txt"), "1"},
                                                         {QStringLiteral("b.txt"), "b"},
                                                         {QStringLiteral("c.txt"), "c"}};
        for (int set = 1; set <= 3; ++set) {
            tree.file(QStringLiteral("src/a.txt"), QByteArray::number(set));
            if (set > 1)
                tree.file(QStringLiteral("src/") + added[set - 1].first, added[set - 1].second);
            cBackupJob job =
                test::folderJob(QStringLiteral("Docs"), src, tree.folder(QStringLiteral("dest")));
            // With KeepAll the three backups leave three sets, each with its own catalog and
            // archive, which the tests remove or damage one at a time.
            job.setTimeStampMode(TimeStampMode::KeepAll);
            catalogs << test::backUp(job);
            QString kind;
            // GetLocation requires the kind out-parameter, but its value is not used here.
            archives << cCatalog().GetLocation(catalogs.last(), kind);
        }
    }
    QString restored(const QString &name) const
    {
        // alternateFor maps src into target, so restored(name) is where the run writes src/name.
        return QDir(test::alternateFor(target, src)).filePath(name);
    }
    void existing(const QString &name, const QByteArray &contents) const
    {
        // The path is made relative to the tree root because TempTree::file takes one. Writing it
        // beforehand puts an existing file in the run's way; a name like b.txt/mine.txt puts a
        // folder there instead.
        tree.file(QDir(tree.root()).relativeFilePath(restored(name)), contents);
    }
    RestoreChoices choices(SetChoice setChoice, OverwriteChoice overwrite) const
    {
        // The choices have empty filters, every catalog in order, the alternate target and the
        // given overwrite policy.
        return {QStringLiteral("Docs"),
                catalogs,
                setChoice,
                {},
                {},
                {RestoreDestination::Kind::Alternate, target},
                overwrite};
    }
};

struct RunUnderTest
{
    // prompts, dialogs and panel are declared before run, so they are destroyed after it. The run
    // receives them through Services and must not outlive them.
    test::ScriptedPrompts prompts;
    test::ScriptedRestoreDialogs dialogs;
    test::RecordingPanel panel;
    std::unique_ptr<RestoreRun> run;
    std::unique_ptr<QSignalSpy> finished;

    explicit RunUnderTest(const RestoreChoices &choices,
                          cQuorinRestore::FtpClientFactory newFtpClient = {})
    {
        run = std::make_unique<RestoreRun>(
            choices,
            RestoreRun::Services{panel, prompts, dialogs, nullptr, std::move(newFtpClient)});
        // The spy is connected before Start, so Finished is recorded even for a run that ends at
        // once.
        finished = std::make_unique<QSignalSpy>(run.get(), &RestoreRun::Finished);
        run->Start();
    }
    bool ended()
    {
        // The wait allows up to 60 s because these are whole restores of real archives.
        return test::waitFor([&] { return finished->count() > 0; }, 60000);
    }
    bool messageAsked()
    {
        // A question counts as asked while it is the current open one in its scripted fake.
        return test::waitFor([&] { return prompts.current() != nullptr; });
    }
    bool dialogAsked()
    {
        return test::waitFor([&] { return dialogs.current() != nullptr; });
    }
};

// An AES-256 set of the job "Locked" (password "pw"), to be restored into the folder "t".
struct LockedSet
{
    cBackupJob job;
    RestoreChoices choices;
};

// The tree is taken by reference because the set's source, archive and catalog must outlive the
// returned choices.
LockedSet lockedSet(test::TempTree &tree)
{
    tree.file(QStringLiteral("src/a.txt"), "secret");
    cBackupJob job = test::folderJob(QStringLiteral("Locked"), tree.path(QStringLiteral("src")),
                                     tree.folder(QStringLiteral("d")));
    job.setEncryptionMethod(EncryptionMethod::Aes256);
    job.setPassword(QStringLiteral("pw"));
    // backUp returns the catalog name, which becomes the only set of the choices.
    const QString catalog = test::backUp(job);
    return {job,
            {job.JobName(),
             {catalog},
             SetChoice::Standard,
             {},
             {},
             {RestoreDestination::Kind::Alternate, tree.path(QStringLiteral("t"))},
             OverwriteChoice::Never}};
}

} // namespace

TEST(RestoreRun, SetThatCannotBeOpenedEndsTheRunThere)
{
    ThreeSets s;
    // Removing the second set's archive lets the first set be restored before the run stops there.
    ASSERT_TRUE(QFile::remove(s.archives[1]));
    // Custom restores the sets one after another, so the missing archive is met after set 1 and
    // before set 3.
    RunUnderTest r(s.choices(SetChoice::Custom, OverwriteChoice::Always));
    ASSERT_TRUE(r.messageAsked());
    const kit::UserPrompts::Message asked = r.prompts.current()->message;
    EXPECT_EQ(asked.title, QStringLiteral("Ferrovale Restore"));
    EXPECT_EQ(asked.text,
              QStringLiteral("File %1 couldn't be found or opened.").arg(s.archives[1]));
    // Retry and Cancel are offered. Cancel ends the whole run rather than skipping the set, as the
    // missing c.txt below shows.
    EXPECT_EQ(asked.buttons, (QList<Button>{Button::Retry, Button::Cancel}));
    ASSERT_TRUE(r.prompts.answer(Button::Cancel));
    ASSERT_TRUE(r.ended());
    // The panel's log holds just the start and the end.
    EXPECT_EQ(r.panel.calls,
              (QStringList{QStringLiteral("started:Docs"),
                           QStringLiteral(
                               "ended:Backup file couldn't be found or opened (bytes cleared)")}));
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("a.txt"))), QByteArray("1"))
        << "the first set stays";
    EXPECT_FALSE(QFile::exists(s.restored(QStringLiteral("c.txt"))))
        << "the third set was not tried";
    EXPECT_EQ(r.finished->count(), 1);
}

// A set that fails ends the run: the reason names the later sets that were not restored.
TEST(RestoreRun, FailedSetNamesTheLaterSetsNotRestored)
{
    ThreeSets s;
    // The oldest archive is overwritten with text, so it exists but cannot be read as an archive.
    QFile damaged(s.archives[0]);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("no archive at all");
    damaged.close();
    RunUnderTest r(s.choices(SetChoice::Custom, OverwriteChoice::Always));
    ASSERT_TRUE(r.ended());
    // The reason names the damaged archive by file name and the two later sets by catalog name, in
    // order.
    EXPECT_EQ(r.panel.calls.last(),
              QStringLiteral("ended:Restore failed: the backup file %1 is damaged; the later sets "
                             "were not restored: %2, %3 (bytes cleared)")
                  .arg(QFileInfo(s.archives[0]).fileName(), s.catalogs[1], s.catalogs[2]));
    EXPECT_FALSE(QFile::exists(s.restored(QStringLiteral("b.txt"))));
}

// A folder where a file of the set goes stays, the file is not restored, and the run, not
// failed, names it.
TEST(RestoreRun, FileNotRestoredForAFolderInItsPlaceIsNamedAtTheEnd)
{
    ThreeSets s;
    // A folder holding the user's own file is placed where set 2's b.txt belongs.
    s.existing(QStringLiteral("b.txt/mine.txt"), "mine");
    RunUnderTest r(s.choices(SetChoice::Standard, OverwriteChoice::Always));
    ASSERT_TRUE(r.ended());
    // This is not a failure: the run ends successful and appends the source path of b.txt and the
    // folder that blocked it.
    EXPECT_EQ(r.panel.calls.last(),
              QStringLiteral("ended:Restore is successful; %1 was not restored (the folder %2 is "
                             "in its place)")
                  .arg(QDir(s.src).filePath(QStringLiteral("b.txt")),
                       s.restored(QStringLiteral("b.txt"))));
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("b.txt/mine.txt"))),
              QByteArray("mine"));
    // The later c.txt is still restored, so the folder blocks only that one file.
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("c.txt"))), QByteArray("c"));
}

TEST(RestoreRun, StandardRestoresTheNewestVersionsAndShowsTheProgress)
{
    ThreeSets s;
    // Never changes nothing here, since the target starts empty.
    RunUnderTest r(s.choices(SetChoice::Standard, OverwriteChoice::Never));
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.panel.calls.last(), QStringLiteral("ended:Restore is successful"));
    // The newest versions match src as it stands after set 3: a.txt holds "3", and b.txt and c.txt
    // are present.
    EXPECT_EQ(test::filesBelow(test::alternateFor(s.target, s.src)), test::filesBelow(s.src));
    // Standard counts only the newest version of each file: 3 files, not the 6 the sets hold
    // together.
    EXPECT_EQ(r.panel.operation, QStringLiteral("Restoring backup (3 files)"));
    EXPECT_EQ(r.panel.bytes, 3.0) << "the bytes stay after a success";
    EXPECT_EQ(r.panel.percent, 100);
    EXPECT_EQ(r.prompts.asked().size(), 0u);
}

// Files left as they were count as done: every set's files are there already and are left, and
// the run still ends at 100 % of its files and bytes.
TEST(RestoreRun, ProgressOverSeveralSetsReachesTheWholeWhenFilesAreLeft)
{
    ThreeSets s;
    // a.txt and b.txt are in the way from the start. Under Never each is left alone, yet still
    // counted as done.
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
        s.existing(name, "mine");
    RestoreChoices choices = s.choices(SetChoice::Custom, OverwriteChoice::Never);
    // All three catalogs are listed oldest first, so a.txt is left three times, b.txt twice, and
    // c.txt is written once.
    choices.catalogs = QStringList{s.catalogs[0], s.catalogs[1], s.catalogs[2]};
    RunUnderTest r(choices);
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.panel.calls.last(), QStringLiteral("ended:Restore is successful"));
    EXPECT_EQ(r.panel.percent, 100);
    EXPECT_EQ(r.panel.bytes, 6.0) << "1 + 2 + 3 files of one byte each";
    EXPECT_EQ(r.panel.operation, QStringLiteral("Restoring backup (6 files)"));
    // Under Never the user's copy survives all three sets, while c.txt had nothing in its way and
    // is written.
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("a.txt"))), QByteArray("mine"));
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("c.txt"))), QByteArray("c"));
}

// After a wrong password the question names the job and the archive and says it was wrong; a
// question cancelled then fails the run with that reason.
TEST(RestoreRun, PasswordQuestionsNameTheSetAndAGivenUpPasswordIsTheReason)
{
    test::TempTree tree;
    const LockedSet set = lockedSet(tree);
    const cBackupJob &job = set.job;
    RunUnderTest r(set.choices);
    ASSERT_TRUE(r.dialogAsked());
    EXPECT_EQ(r.dialogs.current()->request.jobName, QStringLiteral("Locked"));
    // The request carries the full archive path; the dialog shows only its file name.
    EXPECT_EQ(r.dialogs.current()->request.archivePath, job.ArchiveFileName());
    EXPECT_FALSE(r.dialogs.current()->request.previousWasWrong);
    // A wrong password makes the run ask again, this time with previousWasWrong set.
    ASSERT_TRUE(r.dialogs.answerPassword(QStringLiteral("wrong")));
    // The wait needs both conditions, two recorded questions and the newest still open, because
    // the first was closed by its answer.
    ASSERT_TRUE(test::waitFor([&] { return r.dialogs.asked.size() == 2 && r.dialogs.current(); }));
    EXPECT_EQ(r.dialogs.current()->request.jobName, QStringLiteral("Locked"));
    EXPECT_TRUE(r.dialogs.current()->request.previousWasWrong);
    // nullopt is a cancelled password question, and the run fails with that as its reason.
    ASSERT_TRUE(r.dialogs.answerPassword(std::nullopt));
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.panel.calls.last(),
              QStringLiteral("ended:Restore failed: no password was given for %1 (bytes cleared)")
                  .arg(QFileInfo(job.ArchiveFileName()).fileName()));
}

// A part of a split set in a folder is missing: nobody is asked (a fixed disk has no other
// medium) and the panel names the part; it is no abort.
TEST(RestoreRun, MissingPartOfASetInAFolderIsNamed)
{
    test::TempTree tree;
    // 300 000 random bytes stored uncompressed do not fit in 64 KB parts, so the set spans at
    // least five parts.
    tree.file(QStringLiteral("src/a.bin"), test::randomBytes(300'000, 4));
    cBackupJob job = test::folderJob(QStringLiteral("Split"), tree.path(QStringLiteral("src")),
                                     tree.folder(QStringLiteral("d")));
    job.setCompressionLevel(CompressionLevel::StoreOnly);
    job.setSplitCode(SplitCode::Other);
    job.setSplitOtherSize(QStringLiteral("64"));
    job.setSplitOtherMetric(SplitMetric::KB);
    const QString catalog = test::backUp(job);
    QString part = job.ArchiveFileName();
    // Replacing the archive name's last three characters with z02 names the second part.
    part.replace(part.size() - 3, 3, QStringLiteral("z02"));
    ASSERT_TRUE(QFile::remove(part));
    RunUnderTest r({job.JobName(),
                    {catalog},
                    SetChoice::Standard,
                    {},
                    {},
                    {RestoreDestination::Kind::Alternate, tree.path(QStringLiteral("t"))},
                    OverwriteChoice::Never});
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.panel.calls.last(),
              QStringLiteral("ended:Restore failed: part %1 of the backup file is missing "
                             "(bytes cleared)")
                  .arg(QFileInfo(part).fileName()));
    // No Retry message is raised, since a folder destination is never asked about.
    EXPECT_EQ(r.prompts.asked().size(), 0u);
}

TEST(RestoreRun, ApplyToAllHoldsForTheRestOfTheRunAcrossSets)
{
    ThreeSets s;
    s.existing(QStringLiteral("a.txt"), "mine");
    // Under Ask, the first question comes at set 1's a.txt.
    RunUnderTest r(s.choices(SetChoice::Custom, OverwriteChoice::Ask));
    ASSERT_TRUE(r.dialogAsked());
    EXPECT_EQ(r.dialogs.current()->caption,
              QStringLiteral("Do you want to overwrite the existing copy of %1?")
                  .arg(s.restored(QStringLiteral("a.txt"))));
    // Apply to All covers every later clash: a.txt in sets 2 and 3, and in set 3 the b.txt written
    // by set 2.
    ASSERT_TRUE(r.dialogs.answerOverwrite({OverwriteAnswer::Yes, true}));
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.dialogs.asked.size(), 1u) << "no question after Apply to All";
    // The file is overwritten by each set in turn and ends with set 3's "3".
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("a.txt"))), QByteArray("3"));
    EXPECT_EQ(r.panel.calls.last(), QStringLiteral("ended:Restore is successful"));
}

TEST(RestoreRun, ClosedOverwriteQuestionLeavesThatFileAndAsksAgain)
{
    ThreeSets s;
    s.existing(QStringLiteral("a.txt"), "mine");
    s.existing(QStringLiteral("b.txt"), "mine too");
    RestoreChoices choices = s.choices(SetChoice::Custom, OverwriteChoice::Ask);
    // Only set 2 is restored, holding a.txt "2" and b.txt "b", so there are exactly two clashes,
    // a.txt first.
    choices.catalogs = QStringList{s.catalogs[1]};
    RunUnderTest r(choices);
    ASSERT_TRUE(r.dialogAsked());
    // The question is closed with Apply to All ticked. a.txt is left and the tick is dropped, so
    // b.txt is still asked about.
    ASSERT_TRUE(r.dialogs.answerOverwrite({OverwriteAnswer::Closed, true}));
    ASSERT_TRUE(r.dialogAsked());
    ASSERT_TRUE(r.dialogs.answerOverwrite({OverwriteAnswer::Yes, false}));
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.dialogs.asked.size(), 2u);
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("a.txt"))), QByteArray("mine"));
    EXPECT_EQ(test::TempTree::read(s.restored(QStringLiteral("b.txt"))), QByteArray("b"));
}

TEST(RestoreRun, ResultsWithoutAnythingToRestoreOrWithAnUnreadableCatalog)
{
    ThreeSets s;
    struct Case
    {
        const char *what;
        std::function<void(RestoreChoices &)> change;
        QString ended;
    };
    // Each case changes fresh choices built from the same sets. The unreadable-catalog case alters
    // the third catalog on disk for good, so it must stay last. The include pattern *.doc, ended
    // by CR LF, matches none of the .txt files.
    const Case cases[] = {
        {"filters that exclude every file",
         [](RestoreChoices &c) { c.excludeFilter = QStringLiteral("*.txt"); },
         QStringLiteral("ended:Restore is successful")},
        {"an include filter that matches nothing",
         [](RestoreChoices &c) { c.includeFilter = QStringLiteral("*.doc\r\n"); },
         QStringLiteral("ended:Restore is successful")},
        {"no set at all", [](RestoreChoices &c) { c.catalogs.clear(); },
         QStringLiteral("ended:Nothing to restore (bytes cleared)")},
        {"a catalog that cannot be read",
         [&](RestoreChoices &) {
             // backUp returned this name relative to the catalog folder. A foreign line appended
             // to the newest catalog makes it unreadable to the run.
             QFile catalog(QDir(cCatalog::CatalogFolder()).filePath(s.catalogs[2]));
             // ASSERT is allowed inside the lambda because it returns void; a failure returns from
             // the lambda only.
             ASSERT_TRUE(catalog.open(QIODevice::Append));
             catalog.write("not a catalog line\n");
         },
         QStringLiteral("ended:Restore failed: the catalog of the backup set cannot be read "
                        "(bytes cleared)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RestoreChoices choices = s.choices(SetChoice::Standard, OverwriteChoice::Always);
        c.change(choices);
        RunUnderTest r(choices);
        ASSERT_TRUE(r.ended());
        EXPECT_EQ(r.panel.calls, (QStringList{QStringLiteral("started:Docs"), c.ended}));
        // Every case, successful or not, leaves the target folder uncreated.
        EXPECT_FALSE(QDir(s.target).exists()) << "nothing written";
    }
}

TEST(RestoreRun, StopWhileAQuestionIsOpen)
{
    test::TempTree tree;
    // The locked set asks for a password first, which gives an open question to stop under.
    RunUnderTest r(lockedSet(tree).choices);
    ASSERT_TRUE(r.dialogAsked());
    const auto question = r.dialogs.current();
    EXPECT_TRUE(question->password);
    // Stop closes the open question at once, before the run has finished.
    r.run->AbortRestore();
    EXPECT_FALSE(question->open) << "the question closes";
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.panel.calls.last(),
              QStringLiteral("ended:Restore is aborted by user (bytes cleared)"));
    r.run->AbortRestore(); // after the end: nothing
    EXPECT_EQ(r.finished->count(), 1);
    // No file of the locked set reached t.
    EXPECT_EQ(test::filesBelow(tree.path(QStringLiteral("t"))), (QMap<QString, QByteArray>()));
}

// A set on an FTP server that takes the connection and never answers: Stop ends the run at once
// as stopped (the server's time limits are a minute); without Stop the run ends at the limit
// and says why the backup file could not be had.
TEST(RestoreRun, FtpServerThatDoesNotAnswer)
{
    using namespace std::chrono_literals;
    // The Stop case uses 60 s limits, so only Stop can end it within the 20 s wait. The other case
    // uses 1 s limits so that the timeout itself ends the run.
    const struct
    {
        bool stop;
        std::chrono::milliseconds limit;
        QString ended;
    } cases[] = {
        {true, 60s, QStringLiteral("ended:Restore is aborted by user (bytes cleared)")},
        {false, 1s,
         QStringLiteral("ended:Backup file couldn't be found or opened: The FTP server 127.0.0.1 "
                        "did not answer in time. (bytes cleared)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stop ? "Stop" : "no Stop");
        test::TempTree tree;
        // The silent server accepts the connection but never replies.
        test::FtpTestServer server(test::FtpTestServer::Behaviour::Silent);
        const cBackupJob job =
            test::ftpJob(c.stop ? QStringLiteral("Far") : QStringLiteral("Farther"),
                         tree.path(QStringLiteral("src")), server);
        test::storeJob(job); // its password is kept protected with the key the store makes
        const RestoreChoices choices{
            job.JobName(),
            {test::listingCatalog(job, {tree.path(QStringLiteral("src/a.txt"))})},
            SetChoice::Standard,
            {},
            {},
            {RestoreDestination::Kind::Alternate, tree.path(QStringLiteral("t"))},
            OverwriteChoice::Always};
        // Both client time limits take the case's limit.
        RunUnderTest r(choices, test::ftpClientsWithLimits(c.limit, c.limit));
        if (c.stop) {
            // Stop is pressed only once the run has connected, so it interrupts the wait on the
            // server instead of arriving before it.
            ASSERT_TRUE(server.waitForConnections(1)) << "the restore never reached the server";
            r.run->AbortRestore();
            ASSERT_TRUE(test::waitFor([&] { return r.finished->count() > 0; }, 20000))
                << "the server's time limits are 60 s";
        } else {
            ASSERT_TRUE(r.ended());
        }
        EXPECT_EQ(r.panel.calls,
                  (QStringList{QStringLiteral("started:") + job.JobName(), c.ended}));
    }
}

// A set on a removable disk whose parts are not all there: the run asks for each disk with the
// texts of the restore, the last one first.
TEST(RestoreRun, DiskQuestionsOfASetOnARemovableDisk)
{
    test::TempTree tree;
    // 300 000 bytes stored uncompressed on media of 150 000 bytes need more than one disk.
    tree.file(QStringLiteral("src/a.bin"), test::randomBytes(300'000, 9));
    const QString medium = tree.folder(QStringLiteral("media/STICK"));
    cBackupJob job =
        test::folderJob(QStringLiteral("Stick"), tree.path(QStringLiteral("src")), medium);
    job.setDestinationKind(DestinationKind::RemovableDisk);
    job.setCompressionLevel(CompressionLevel::StoreOnly);
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORIN_ENGINE_MEDIUM_BYTES"), QStringLiteral("150000"));
    // Every question is answered: the engine's wait stays at full length, so that an answer
    // slow to come under load is still in time (an answer ends the wait at the end of its round).
    env.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("1"));
    const QString stash = tree.folder(QStringLiteral("stash"));
    const QString catalog = test::backUp(job, env, [&](test::MainWindowStub &mainWindow) {
        // beforeRetry runs when the backup wants the next disk. Moving the full medium's files to
        // the stash empties it, so the next part is written to an empty medium.
        mainWindow.beforeRetry = [&](const QString &) {
            for (const QString &name : QDir(medium).entryList(QDir::Files))
                QFile::rename(QDir(medium).filePath(name), QDir(stash).filePath(name));
        };
    });
    // Only the first medium is in.
    const QString last = QFileInfo(job.ArchiveFileName()).fileName();
    // After the backup the medium holds the last disk's files. They go to the stash too before z01
    // alone is put back.
    for (const QString &name : QDir(medium).entryList(QDir::Files))
        QFile::rename(QDir(medium).filePath(name), QDir(stash).filePath(name));
    // The first part's name is the archive name with z01 in place of its three-character
    // extension.
    const QString first = last.chopped(3) + QStringLiteral("z01");
    ASSERT_TRUE(QFile::rename(QDir(stash).filePath(first), QDir(medium).filePath(first)));

    RunUnderTest r({job.JobName(),
                    {catalog},
                    SetChoice::Standard,
                    {},
                    {},
                    {RestoreDestination::Kind::Alternate, tree.path(QStringLiteral("t"))},
                    OverwriteChoice::Never});
    ASSERT_TRUE(r.messageAsked());
    EXPECT_EQ(r.prompts.current()->message.text,
              QStringLiteral("This backup file is part of a multi-disk backup file.\r\n"
                             "Please insert the last disk of the set."));
    EXPECT_EQ(r.prompts.current()->message.buttons, (QList<Button>{Button::Ok, Button::Cancel}));
    // The last part is put on the medium before OK, so the run finds it on its next look.
    ASSERT_TRUE(QFile::rename(QDir(stash).filePath(last), QDir(medium).filePath(last)));
    ASSERT_TRUE(r.prompts.answer(Button::Ok));
    // The wait ends on a new question or on the end of the run, so a run that ended early fails
    // the next assertion rather than timing out.
    ASSERT_TRUE(test::waitFor([&] { return r.prompts.current() || r.finished->count() > 0; }));
    ASSERT_NE(r.prompts.current(), nullptr);
    // After reading the last part, the run asks for disk 2, which is still in the stash. Cancel
    // then aborts the run.
    EXPECT_EQ(r.prompts.current()->message.text,
              QStringLiteral("Please insert disk #2 to continue."));
    ASSERT_TRUE(r.prompts.answer(Button::Cancel));
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.panel.calls.last(),
              QStringLiteral("ended:Restore is aborted by user (bytes cleared)"));
}
