// Hostile and damaged sets: archives whose names reach outside the target, links, a catalog
// whose FTP location names no plain file, truncated and damaged archives, a wrong password.
// Nothing is written outside the target, no existing file is replaced, and the restore fails.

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
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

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

// A catalog of a folder job "Evil" that lists the paths, its archive at the job's archive path.
QString catalogListing(const cBackupJob &job, const QStringList &paths)
{
    cCatalog catalog;
    catalog.CreateCatalog(job);
    catalog.WriteCatalogHeader(job);
    for (const QString &path : paths)
        catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("260101120000"), path, 4, 0,
                                             QDateTime(QDate(2026, 1, 1), QTime(12, 0))));
    const QString name = catalog.CatalogName();
    catalog.Close();
    return name;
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
    };
    Hostile h;
    const QString out = h.outside.mid(1); // the outside folder as an entry name
    const Case cases[] = {
        {"\"..\" in the name",
         {{QStringLiteral("a/../../outside/evil.txt"), "evil"},
          {QStringLiteral("a/fine.txt"), "fine"}},
         {QStringLiteral("/a/../../outside/evil.txt"), QStringLiteral("/a/fine.txt")},
         {{QStringLiteral("a/fine.txt"), "fine"}}},
        {"an absolute name",
         {{QStringLiteral("/") + out + QStringLiteral("/abs.txt"), "evil"}},
         {QStringLiteral("/") + out + QStringLiteral("/abs.txt")},
         {}},
        // A set that holds a name below one of its own links is damaged: nothing is restored.
        {"a link, then a file through it",
         {{QStringLiteral("d/fine.txt"), "fine"},
          {QStringLiteral("d/link"), h.outside.toUtf8(), true},
          {QStringLiteral("d/link/evil.txt"), "evil"}},
         {QStringLiteral("/d/fine.txt"), QStringLiteral("/d/link"),
          QStringLiteral("/d/link/evil.txt")},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(h.target).removeRecursively();
        const QString catalog = catalogListing(h.job, c.catalogPaths);
        craftZip(h.job.ArchiveFileName(), c.entries);
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog,
                                                {RestoreDestination::Kind::Alternate, h.target})),
                  ResultCode::Failed);
        EXPECT_EQ(test::filesBelow(h.target), c.restored);
        EXPECT_EQ(h.outsideFiles(), (QMap<QString, QByteArray>()));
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
    const QString catalog = catalogListing(h.job, {path});
    craftZip(h.job.ArchiveFileName(), {{ArchiveEntryName::fromPath(path), "backed up"}});
    // The same link below an alternate folder.
    const QString alternate = test::alternateFor(h.target, original);
    QDir().mkpath(alternate);
    ASSERT_TRUE(QFile::link(h.outside, QDir(alternate).filePath(QStringLiteral("docs"))));

    for (const RestoreDestination &destination :
         {RestoreDestination{RestoreDestination::Kind::Original, {}},
          RestoreDestination{RestoreDestination::Kind::Alternate, h.target}}) {
        SCOPED_TRACE(int(destination.kind));
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog, destination)),
                  ResultCode::Failed);
        EXPECT_EQ(h.outsideFiles(), (QMap<QString, QByteArray>()));
        EXPECT_TRUE(runner.LastError().contains(QStringLiteral("link")))
            << runner.LastError().toStdString();
    }
}

TEST(HostileSet, FtpLocationMustNameAPlainFile)
{
    Hostile h;
    h.job.setDestinationKind(DestinationKind::FtpServer);
    const QString catalog = catalogListing(h.job, {QStringLiteral("/x/a.txt")});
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
        ResultCode result;
    };
    QByteArray damaged = good;
    for (qsizetype i = 1000; i < 1100; ++i)
        damaged[i] = char(~damaged[i]); // inside a.txt's data
    const Case cases[] = {
        {"truncated",
         good.left(good.size() / 2),
         {QStringLiteral("right")},
         ResultCode::ArchiveNotFound},
        {"damaged data", damaged, {QStringLiteral("right")}, ResultCode::Failed},
        {"wrong password, then none", good, {QStringLiteral("wrong")}, ResultCode::Failed},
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
        int retries = 1;
        events.sourceProblem = [&](const QString &) {
            return retries-- > 0;
        };
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(test::orderFor(h.job.JobName(), catalog,
                                                {RestoreDestination::Kind::Alternate, h.target})),
                  c.result);
        EXPECT_EQ(test::TempTree::read(QDir(alternate).filePath(QStringLiteral("a.txt"))),
                  QByteArray("mine"));
        EXPECT_EQ(test::partFilesBelow(h.tree.root()), QStringList());
        if (c.result == ResultCode::ArchiveNotFound) {
            EXPECT_EQ(events.asked(), (QStringList{QStringLiteral("source:") + archive,
                                                   QStringLiteral("source:") + archive}))
                << "asked again after a retry";
        }
    }
}
