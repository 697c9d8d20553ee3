// Hostile and damaged sets: archives whose names reach outside the target, links, a catalog
// whose FTP location names no plain file, truncated and damaged archives, a wrong password,
// pipes in place of the archive or a part, names held twice. Nothing is written outside the
// target, no existing file is replaced, nothing waits for ever, and the restore fails with its
// reason.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/cQuorinRestore.h"

#include "catalog/cCatalog.h"
#include "core/QuorinPaths.h"
#include "core/SelectionEntry.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/TempTree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace quorin;
using namespace quorin::restore;

namespace {

struct CraftedEntry
{
    QString name;
    QByteArray data;
    bool link = false; // data is the link's target
};

// A zip archive with exactly these entry names, written by Python's zipfile.
void craftZip(const QString &path, const QList<CraftedEntry> &entries)
{
    QJsonArray list;
    for (const CraftedEntry &e : entries)
        list.append(QJsonObject{{QStringLiteral("name"), e.name},
                                {QStringLiteral("data"), QString::fromUtf8(e.data)},
                                {QStringLiteral("link"), e.link}});
    const QString script = QStringLiteral(R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for e in json.loads(sys.argv[2]):
        info = zipfile.ZipInfo(e["name"])
        info.create_system = 3
        info.external_attr = ((0o120777 if e["link"] else 0o100644) << 16)
        z.writestr(info, e["data"])
)");
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), script, path, QString::fromUtf8(QJsonDocument(list).toJson())});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Puts another location into a catalog (written in clear, as the catalog still accepts it).
void setLocation(const QString &catalogName, const QString &location)
{
    QFile file(QDir(cCatalog::CatalogFolder()).filePath(catalogName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    for (QString &line : lines)
        if (line.startsWith(QLatin1String("location\t")))
            line = QStringLiteral("location\t") + location;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
}

struct Hostile
{
    test::TempTree tree;
    QString target = tree.folder(QStringLiteral("target"));
    QString outside = tree.folder(QStringLiteral("outside"));
    QString sets = tree.folder(QStringLiteral("sets"));
    cBackupJob job =
        test::folderJob(QStringLiteral("Evil"), tree.path(QStringLiteral("src")), sets);

    // Everything written anywhere in the tree but below the target, the sets and the data folder.
    QMap<QString, QByteArray> outsideFiles() const { return test::filesBelow(outside); }
};

} // namespace

TEST(HostileSet, NamesThatLeaveTheTargetAndLinksAreRefused)
{
    struct Case
    {
        const char *what;
        QList<CraftedEntry> entries;
        QStringList catalogPaths;
        QMap<QString, QByteArray> restored; // below the target
        QString reason;                     // after "Restore failed: "; empty: not looked at
    };
    Hostile h;
    const QString out = h.outside.mid(1); // the outside folder as an entry name
    const Case cases[] = {
        {"\"..\" in the name",
         {{QStringLiteral("a/../../outside/evil.txt"), "evil"},
          {QStringLiteral("a/fine.txt"), "fine"}},
         {QStringLiteral("/a/../../outside/evil.txt"), QStringLiteral("/a/fine.txt")},
         {{QStringLiteral("a/fine.txt"), "fine"}},
         QStringLiteral("names in the backup set lead outside the place to restore to")},
        {"an absolute name",
         {{QStringLiteral("/") + out + QStringLiteral("/abs.txt"), "evil"}},
         {QStringLiteral("/") + out + QStringLiteral("/abs.txt")},
         {},
         // The catalog's paths are read without their leading "/": the names do not match.
         QStringLiteral("the backup file %1 is damaged")
             .arg(QFileInfo(h.job.ArchiveFileName()).fileName())},
        // A set that holds a name below one of its own links is damaged: nothing is restored.
        {"a link, then a file through it",
         {{QStringLiteral("d/fine.txt"), "fine"},
          {QStringLiteral("d/link"), h.outside.toUtf8(), true},
          {QStringLiteral("d/link/evil.txt"), "evil"}},
         {QStringLiteral("/d/fine.txt"), QStringLiteral("/d/link"),
          QStringLiteral("/d/link/evil.txt")},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(h.target).removeRecursively();
        const QString catalog = test::listingCatalog(h.job, c.catalogPaths);
        craftZip(h.job.ArchiveFileName(), c.entries);
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog,
                                                {RestoreDestination::Kind::Alternate, h.target})),
                  ResultCode::Failed);
        EXPECT_EQ(test::filesBelow(h.target), c.restored);
        EXPECT_EQ(h.outsideFiles(), (QMap<QString, QByteArray>()));
        if (!c.reason.isEmpty())
            EXPECT_EQ(runner.LastReason().toStdString(), c.reason.toStdString());
        ASSERT_TRUE(cCatalog().Remove(catalog));
    }
}

TEST(HostileSet, LinksInThePlaceToRestoreAreNeverFollowed)
{
    Hostile h;
    const QString original = h.tree.folder(QStringLiteral("home/ann"));
    // The original folder's "docs" became a link of another user to somewhere else since the
    // backup (one of root or of the user would be followed to the original place).
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    const QString docs = QDir(original).filePath(QStringLiteral("docs"));
    ASSERT_TRUE(QFile::link(h.outside, docs));
    ASSERT_EQ(::lchown(QFile::encodeName(docs).constData(), 4242, 4242), 0);
    const QString path = QDir(original).filePath(QStringLiteral("docs/a.txt"));
    const QString catalog = test::listingCatalog(h.job, {path});
    craftZip(h.job.ArchiveFileName(), {{ArchiveEntryName::fromPath(path), "backed up"}});
    // The same link below an alternate folder.
    const QString alternate = test::alternateFor(h.target, original);
    QDir().mkpath(alternate);
    const QString alternateDocs = QDir(alternate).filePath(QStringLiteral("docs"));
    ASSERT_TRUE(QFile::link(h.outside, alternateDocs));

    for (const auto &[destination, link] :
         {std::pair{RestoreDestination{RestoreDestination::Kind::Original, {}}, docs},
          std::pair{RestoreDestination{RestoreDestination::Kind::Alternate, h.target},
                    alternateDocs}}) {
        SCOPED_TRACE(int(destination.kind));
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog, destination)),
                  ResultCode::Failed);
        EXPECT_EQ(h.outsideFiles(), (QMap<QString, QByteArray>()));
        EXPECT_TRUE(runner.LastError().contains(QStringLiteral("link")))
            << runner.LastError().toStdString();
        // The link is named, and that nothing came below it.
        EXPECT_EQ(runner.LastReason(), QStringLiteral("the folder %1 is a link that the restore "
                                                      "may not follow; nothing was restored "
                                                      "below it")
                                           .arg(link));
    }
}

TEST(HostileSet, FtpLocationMustNameAPlainFile)
{
    Hostile h;
    h.job.setDestinationKind(DestinationKind::FtpServer);
    const QString catalog = test::listingCatalog(h.job, {QStringLiteral("/x/a.txt")});
    const QString copies = QuorinPaths::dataSubFolder(QStringLiteral("backup"));
    for (const QString &field0 :
         {QStringLiteral("../../outside/evil.zip"), QStringLiteral("sub/evil.zip"),
          QStringLiteral(".."), QString()}) {
        SCOPED_TRACE(field0.toStdString());
        setLocation(catalog, field0 + QStringLiteral("|127.0.0.1|21|ann|pw|sets/"));
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog,
                                                {RestoreDestination::Kind::Alternate, h.target})),
                  ResultCode::ArchiveNotFound);
        EXPECT_EQ(events.asked(), QStringList()) << "nothing to download, nothing to ask";
        EXPECT_FALSE(runner.LastError().contains(QStringLiteral("pw")));
        EXPECT_EQ(h.outsideFiles(), (QMap<QString, QByteArray>()));
        EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    for (const QString &port :
         {QStringLiteral("0"), QStringLiteral("65536"), QStringLiteral("2x")}) {
        setLocation(catalog,
                    QStringLiteral("a.zip|127.0.0.1|") + port + QStringLiteral("|ann|pw|sets/"));
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog,
                                                {RestoreDestination::Kind::Alternate, h.target})),
                  ResultCode::ArchiveNotFound)
            << port.toStdString();
    }
}

// Damaged archives and a wrong password over a file the user chose to replace: the file stays.
TEST(HostileSet, DamageNeverCostsTheFileToReplace)
{
    Hostile h;
    h.tree.file(QStringLiteral("src/a.txt"), test::randomBytes(400'000, 3));
    h.tree.file(QStringLiteral("src/b.txt"), "small");
    h.job.setCompressionLevel(CompressionLevel::StoreOnly);
    h.job.setEncryptionMethod(EncryptionMethod::ZipCrypto);
    h.job.setPassword(QStringLiteral("right"));
    const QString catalog = test::backUp(h.job);
    const QString archive = h.job.ArchiveFileName();
    const QByteArray good = test::TempTree::read(archive);
    const QString src = h.tree.path(QStringLiteral("src"));
    const QString alternate = test::alternateFor(h.target, src);

    struct Case
    {
        const char *what;
        QByteArray archive;
        QStringList passwords;
        QString reason; // after "Restore failed: "
    };
    QByteArray damaged = good;
    for (qsizetype i = 1000; i < 1100; ++i)
        damaged[i] = char(~damaged[i]); // inside a.txt's data
    const QString name = QFileInfo(archive).fileName();
    const QString isDamaged = QStringLiteral("the backup file %1 is damaged").arg(name);
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2), {QStringLiteral("right")}, isDamaged},
        {"damaged data", damaged, {QStringLiteral("right")}, isDamaged},
        {"wrong password, then none",
         good,
         {QStringLiteral("wrong")},
         QStringLiteral("no password was given for %1").arg(name)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        h.tree.file(
            QDir(h.tree.root()).relativeFilePath(QDir(alternate).filePath(QStringLiteral("a.txt"))),
            "mine");
        QFile::remove(archive);
        h.tree.file(QDir(h.tree.root()).relativeFilePath(archive), c.archive);
        test::ScriptedRestoreEvents events;
        events.passwords = c.passwords;
        events.sourceProblem = [&](const QString &) {
            return true; // trying again cannot mend a damaged archive: never asked
        };
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog,
                                                {RestoreDestination::Kind::Alternate, h.target})),
                  ResultCode::Failed);
        EXPECT_EQ(runner.LastReason(), c.reason);
        EXPECT_FALSE(events.asked().join(QLatin1Char(' ')).contains(QStringLiteral("source:")));
        EXPECT_EQ(test::TempTree::read(QDir(alternate).filePath(QStringLiteral("a.txt"))),
                  QByteArray("mine"));
        EXPECT_EQ(test::partFilesBelow(h.tree.root()), QStringList());
    }
}

namespace {

// Gives a reader blocked on the pipe its end of file (a writer that opens and closes at once),
// so a run that waits there anyway cannot hang the test.
void releasePipe(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

// A named pipe where the archive or a part lies: the restore fails at once with the reason, and
// Stop given right away ends it too; no file of the set is written, no question asked.
TEST(HostileSet, PipeInsteadOfTheArchiveOrAPart)
{
    struct Case
    {
        const char *what;
        bool split; // the pipe stands for the set's first part, else for the archive
        bool stop;  // Stop right after the start
    };
    const Case cases[] = {
        {"archive", false, false},
        {"archive, stopped", false, true},
        {"part", true, false},
        {"part, stopped", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Hostile h;
        h.tree.file(QStringLiteral("src/a.bin"), test::randomBytes(300'000, 5));
        h.job.setCompressionLevel(CompressionLevel::StoreOnly);
        if (c.split) {
            h.job.setSplitCode(SplitCode::Other);
            h.job.setSplitOtherSize(QStringLiteral("64"));
            h.job.setSplitOtherMetric(SplitMetric::KB);
        }
        const QString catalog = test::backUp(h.job);
        QString pipe = h.job.ArchiveFileName();
        if (c.split)
            pipe.replace(pipe.size() - 3, 3, QStringLiteral("z01"));
        ASSERT_TRUE(QFile::remove(pipe));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        const cRestoreJob order = test::orderFor(h.job.JobName(), catalog,
                                                 {RestoreDestination::Kind::Alternate, h.target});
        auto result = std::async(std::launch::async, [&] { return runner.Restore(order); });
        if (c.stop)
            runner.Abort(true);
        const bool ended = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended)
            releasePipe(pipe); // lets the run end, so the test reports instead of hanging
        EXPECT_TRUE(ended) << "the run waits on the pipe";
        const ResultCode code = result.get();
        const QString reason =
            QFileInfo(pipe).fileName() + QStringLiteral(" is not a regular file");
        if (c.stop) {
            EXPECT_TRUE(code == ResultCode::Aborted ||
                        (code == ResultCode::Failed && runner.LastReason() == reason))
                << int(code) << " " << runner.LastReason().toStdString();
        } else {
            EXPECT_EQ(code, ResultCode::Failed);
            EXPECT_EQ(runner.LastReason().toStdString(), reason.toStdString());
        }
        EXPECT_EQ(events.asked(), QStringList());
        EXPECT_EQ(test::filesBelow(h.target), (QMap<QString, QByteArray>()));
    }
}

// A name held twice (never by our writer): the set fails before anything is written.
TEST(HostileSet, NameHeldTwiceFailsTheSetBeforeAnythingIsWritten)
{
    Hostile h;
    const QString catalog = test::listingCatalog(
        h.job, {QStringLiteral("/d/first.txt"), QStringLiteral("/d/twice.txt")});
    craftZip(h.job.ArchiveFileName(), {{QStringLiteral("d/first.txt"), "first"},
                                       {QStringLiteral("d/twice.txt"), "one"},
                                       {QStringLiteral("d/twice.txt"), "two"}});
    test::ScriptedRestoreEvents events;
    cQuorinRestore runner(events);
    runner.InitRestore();
    EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog,
                                            {RestoreDestination::Kind::Alternate, h.target})),
              ResultCode::Failed);
    EXPECT_EQ(test::filesBelow(h.target), (QMap<QString, QByteArray>()));
    EXPECT_EQ(runner.LastReason(), QStringLiteral("the backup file %1 is damaged")
                                       .arg(QFileInfo(h.job.ArchiveFileName()).fileName()));
    EXPECT_TRUE(runner.LastError().contains(QStringLiteral("d/twice.txt")))
        << runner.LastError().toStdString();
}
