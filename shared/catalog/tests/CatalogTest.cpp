// Catalog files on disk: what the engine writes is what listing, retention and restore read.

#include "catalog/cCatalog.h"
#include "core/NativeName.h"

#include "job/cBackupJob.h"
#include "job/cJobStore.h"

#include "testsupport/ZoneFor.h"
#include "testsupport/TempTree.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace quorin;

namespace {

// Length comes from the literal's size minus its terminating zero rather than from a text
// conversion, so every byte, including the invalid UTF-8 in the paths below, reaches the catalog
// exactly as written.
#define RAW(s) QByteArray(s, sizeof(s) - 1)

// One catalog row as a test writes it and expects to read it back: the native path bytes, the size
// in bytes and the modification date.
struct FileRow
{
    QByteArray path;
    std::uint64_t size;
    QDateTime date;
};

// Files that tests create under the tree's "home/catalog" are what cCatalog lists and opens, so
// the catalog folder lies inside this tree.
class CatalogTest : public ::testing::Test
{
protected:
    // A fixture member, so each test starts with its own empty tree, catalog folder and
    // destination, and sees no catalog of another test.
    test::TempTree tree;

    // The stamp is split as date and time: "20261214093000" gives date "20261214" and time
    // "093000", which reappear in the catalog name "Docs.20261214093000.FULL.cat". An empty stamp
    // leaves both empty.
    cBackupJob job(const QString &name, const QString &stamp,
                   BackupMethod method = BackupMethod::Full,
                   DestinationKind kind = DestinationKind::Folder) const
    {
        cBackupJob j;
        j.setJobName(name);
        j.setMethod(method);
        j.setDestinationKind(kind);
        j.setTimeStampMode(TimeStampMode::KeepAll);
        // Folder-like jobs report their archive under this destination as their location, which is
        // what the location tests compare against.
        j.setDestinationPath(tree.folder(QStringLiteral("dest")));
        j.setBackupDate(stamp.left(8));
        j.setBackupTime(stamp.mid(8));
        return j;
    }

    // The engine takes its job from the store, which keeps the key that protects its passwords.
    static cBackupJob throughTheStore(const cBackupJob &j)
    {
        cJobSchedule entry;
        entry.setJob(j);
        // The store must hold the job before GetSchedule below can find it.
        cJobStore().SaveSchedule(entry, true);
        // The job is read back rather than returned as given, so the tests compare against what
        // the store hands out. The result is dereferenced directly, so the save must have produced
        // a schedule of that name.
        return cJobStore().GetSchedule(j.JobName())->Job();
    }

    // One whole run of the engine side; returns the catalog's name.
    QString writeCatalog(const cBackupJob &j, const std::vector<FileRow> &rows = {}) const
    {
        cCatalog catalog;
        // The order of these calls is create, header, lines, close. The writer throws
        // invalid_argument on a line or header written before CreateCatalog, and on a second
        // header.
        catalog.CreateCatalog(j);
        catalog.WriteCatalogHeader(j);
        for (const FileRow &row : rows)
            catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("261214101010"), row.path, row.size,
                                                 32, row.date));
        // The name is taken before Close. Only a closed catalog is listed by GetCatalogs, as
        // UnclosedCatalogIsNotListed shows.
        const QString name = catalog.CatalogName();
        catalog.Close();
        return name;
    }

    // Lists every file of the catalog folder, hidden ones included, so a leftover under any name
    // would show up here.
    static QStringList catalogFiles()
    {
        return QDir(cCatalog::CatalogFolder()).entryList(QDir::Files | QDir::Hidden);
    }
};

} // namespace

// The paths hold tab, newline, carriage return, backslash, pipe, multi-byte UTF-8 and invalid
// UTF-8. The sizes sit at 0, 2^32, 2^32+1, 2^53+1 and beyond, to show none of them is split,
// decoded or rounded on the way through the file.
TEST_F(CatalogTest, FilesReadBackUnchanged)
{
    const QDateTime midnight(QDate(2026, 12, 14), QTime(0, 0, 0));
    const QDateTime afternoon(QDate(2026, 6, 30), QTime(15, 4, 5));
    const std::vector<FileRow> rows = {
        {RAW("/home/ann/plain.txt"), 0, midnight},
        {RAW("/home/ann/tab\tand\nnewline\r.txt"), 12, afternoon},
        {RAW("/home/ann/back\\slash|pipe"), 4294967296ull, midnight},
        {RAW("/home/ann/\xc3\xbcnic\xc3\xb6"
             "de/\xe6\x97\xa5\xe6\x9c\xac.doc"),
         4294967297ull, afternoon},
        {RAW("/home/ann/invalid\xff\xfe.bin"), (1ull << 53) + 1, midnight},
        {RAW("/home/ann/big.img"), 6000000000123ull, afternoon},
    };
    // The name is built from the job name, the 14-digit stamp, the method (FULL) and ".cat".
    const QString name =
        writeCatalog(job(QStringLiteral("Docs"), QStringLiteral("20261214093000")), rows);
    EXPECT_EQ(name, QStringLiteral("Docs.20261214093000.FULL.cat"));
    ASSERT_EQ(cCatalog().GetCatalogs(QStringLiteral("Docs")), QStringList{name});

    cCatalog reader;
    // The second argument is the set index that every entry read from this catalog carries,
    // checked as 2 below.
    ASSERT_TRUE(reader.Open(name, 2));
    std::unique_ptr<cCatalogEntries> entries;
    // Empty include and exclude select every row. Select creates the list in the empty unique_ptr.
    reader.Select(entries, {}, {});
    // Closing before reading the entries shows the list stays usable without the open catalog.
    reader.Close();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->Count(), int(rows.size()));
    // Item counts from 1, so valid indexes run from 1 to Count(). Index 0 and Count()+1 throw
    // out_of_range.
    for (int i = 1; i <= entries->Count(); ++i) {
        const cCatalogEntry &entry = entries->Item(i);
        const FileRow &row = rows[std::size_t(i - 1)];
        SCOPED_TRACE(row.path.toHex().toStdString());
        EXPECT_EQ(entry.NativePath(), row.path);
        // Path() is a QString. Encoding it back must give the original bytes even for \xff\xfe,
        // which are no valid UTF-8, so the text form loses nothing.
        EXPECT_EQ(NativeName::encode(entry.Path()), row.path);
        EXPECT_EQ(entry.SizeBytes(), row.size);
        // Size() is a double. For 2^53+1 both sides round to 2^53, so this compares the rounded
        // value while SizeBytes above keeps the exact one.
        EXPECT_EQ(entry.Size(), double(row.size));
        EXPECT_EQ(entry.LastModified(), row.date);
        EXPECT_EQ(entry.SetIndex(), 2);
    }
    // The midnight row's time of day must come back as 00:00:00 and not be dropped from the date.
    EXPECT_EQ(entries->Item(1).LastModified().time(), QTime(0, 0, 0));
    EXPECT_THROW(entries->Item(0), std::out_of_range);
    EXPECT_THROW(entries->Item(int(rows.size()) + 1), std::out_of_range);
}

// The engine's way: file dates in local time (with their milliseconds), the lines kept aside
// and copied into the catalog at the end. In a zone set for the test, each date keeps its
// instant and is written with the offset in force at that moment, on both sides of the clock
// changes and of the 2038 boundary.
TEST_F(CatalogTest, SpooledLinesKeepLocalDatesAcrossZoneChangesAnd2038)
{
    // Sets the time zone to Europe/Berlin for this test's scope, so local times and offsets below
    // follow its clock changes.
    const test::ZoneFor zone("Europe/Berlin");

    struct Case
    {
        qint64 ms;
        const char *text;
    };
    // Each pair straddles one boundary. 1774745999999 ms is the last local 01:59:59 at +01:00, and
    // one millisecond later the clock jumps to 03:00 at +02:00. In October, 02:59:59+02:00 is
    // followed by a second 02:00 at +01:00, told apart only by the offset. 2147483647 s, the
    // largest signed 32-bit second count, is 03:14:07 UTC, so 04:14:07 at +01:00.
    const Case cases[] = {
        {1774745999'999, "2026-03-29T01:59:59+01:00"},
        {1774746000'000, "2026-03-29T03:00:00+02:00"},
        {1792889999'500, "2026-10-25T02:59:59+02:00"},
        {1792890000'001, "2026-10-25T02:00:00+01:00"},
        {2147483647'000, "2038-01-19T04:14:07+01:00"},
        {2147483648'250, "2038-01-19T04:14:08+01:00"},
        {2153350800'000, "2038-03-28T03:00:00+02:00"},
    };
    QByteArray spool;
    int i = 0;
    for (const Case &c : cases) {
        const QString line = cCatalog::MakeLine(QStringLiteral("261214101010"),
                                                QByteArray("/data/f") + QByteArray::number(i++), 1,
                                                32, QDateTime::fromMSecsSinceEpoch(c.ms));
        // The line ends with the local date in whole seconds and its offset. The milliseconds of
        // 999, 500, 001 and 250 do not appear in the text.
        EXPECT_TRUE(line.endsWith(QLatin1String(c.text))) << line.toStdString();
        // Lines are kept as UTF-8, one per '\n', which is the form WriteLines reads from a device.
        spool += line.toUtf8() + '\n';
    }
    QBuffer lines(&spool);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const cBackupJob j = job(QStringLiteral("Zone"), QStringLiteral("20261214093000"));
    cCatalog catalog;
    catalog.CreateCatalog(j);
    catalog.WriteCatalogHeader(j);
    // WriteLines copies the kept lines after the header, in their order, instead of one WriteLine
    // call each.
    catalog.WriteLines(lines);
    const QString name = catalog.CatalogName();
    catalog.Close();

    cCatalog reader;
    ASSERT_TRUE(reader.Open(name, 1));
    std::unique_ptr<cCatalogEntries> entries;
    reader.Select(entries, {}, {});
    reader.Close();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->Count(), i);
    for (int n = 1; n <= entries->Count(); ++n) {
        const Case &c = cases[n - 1];
        // Only whole seconds survive, so c.ms / 1000 truncates the same way: 2147483648250 ms
        // compares as 2147483648 s. The offset in the text brings back the instant, even for the
        // repeated October hour.
        EXPECT_EQ(entries->Item(n).LastModified().toSecsSinceEpoch(), c.ms / 1000) << c.text;
        // Rows come back in spool order, f0 first.
        EXPECT_EQ(entries->Item(n).NativePath(), QByteArray("/data/f") + QByteArray::number(n - 1));
    }
}

// The expected lists follow file-name order, which is chronological because the stamp has a fixed
// 14 digits. Two sets with the same stamp sort by method text, FULL before INCR.
TEST_F(CatalogTest, ListsOldestFirstAcrossAYearAndOnlyTheJobsOwn)
{
    // Written out of order, and with other jobs whose names begin alike.
    writeCatalog(
        job(QStringLiteral("Docs"), QStringLiteral("20270101000001"), BackupMethod::Incremental));
    // "Docs 2" and "Doc" share the start of "Docs" but must never be listed for it, nor "Docs" for
    // them.
    writeCatalog(job(QStringLiteral("Docs 2"), QStringLiteral("20261231235958")));
    writeCatalog(job(QStringLiteral("Docs"), QStringLiteral("20261231235959"), BackupMethod::Copy));
    writeCatalog(job(QStringLiteral("Doc"), QStringLiteral("20260101000000")));
    writeCatalog(
        job(QStringLiteral("Docs"), QStringLiteral("20260615120000"), BackupMethod::Differential));
    writeCatalog(job(QStringLiteral("Docs"), QStringLiteral("20270101000001"), BackupMethod::Full));
    // Leftovers that are no catalogs of the job.
    tree.file(QStringLiteral("home/catalog/Docs.20260101000000.FULL.cat.Xa1b2C"), "partial");
    tree.file(QStringLiteral("home/catalog/Docs.20260101000000.FULL.txt"), "x");
    tree.file(QStringLiteral("home/catalog/Docs.20260101000000.BOGUS.cat"), "x");

    const cCatalog catalog;
    EXPECT_EQ(catalog.GetCatalogs(QStringLiteral("Docs")),
              (QStringList{QStringLiteral("Docs.20260615120000.DIFF.cat"),
                           QStringLiteral("Docs.20261231235959.COPY.cat"),
                           QStringLiteral("Docs.20270101000001.FULL.cat"),
                           QStringLiteral("Docs.20270101000001.INCR.cat")}));
    EXPECT_EQ(catalog.GetCatalogs(QStringLiteral("Docs 2")),
              QStringList{QStringLiteral("Docs 2.20261231235958.FULL.cat")});
    EXPECT_EQ(catalog.GetCatalogs(QStringLiteral("Doc")),
              QStringList{QStringLiteral("Doc.20260101000000.FULL.cat")});
    EXPECT_TRUE(catalog.GetCatalogs(QStringLiteral("Nobody")).isEmpty());
    // A job name carrying a path part finds nothing, even though it resolves to the same folder.
    EXPECT_TRUE(catalog.GetCatalogs(QStringLiteral("../catalog/Docs")).isEmpty());
}

TEST_F(CatalogTest, LocationAndKindForEveryDestination)
{
    struct Case
    {
        DestinationKind kind;
        const char *text;
    };
    const Case cases[] = {
        {DestinationKind::Folder, "folder"},
        {DestinationKind::FtpServer, "ftp"},
        {DestinationKind::CdDvd, "cd"},
        {DestinationKind::RemovableDisk, "removable"},
    };
    // Counts 10 to 13 as the seconds, so each kind gets its own stamp, such as "20261214090010",
    // and its own catalog.
    int second = 10;
    for (const Case &c : cases) {
        cBackupJob j =
            job(QStringLiteral("Kinds"), QStringLiteral("202612140900") + QString::number(second++),
                BackupMethod::Full, c.kind);
        // FTP settings are set on every kind, but only the FTP kind carries them into its
        // location.
        j.setFTPHost(QStringLiteral("127.0.0.1"));
        j.setFTPPortNum(QStringLiteral("2121"));
        j.setFTPUserID(QStringLiteral("ann"));
        j.setFTPPassword(QStringLiteral("pw"));
        j.setFTPFolder(QStringLiteral("/backups/"));
        j = throughTheStore(j);
        const QString name = writeCatalog(j);
        QString kind;
        const QString location = cCatalog().GetLocation(name, kind);
        EXPECT_EQ(kind, QString::fromLatin1(c.text));
        if (c.kind == DestinationKind::FtpServer) {
            // The FTP location is the remote file name followed by host, port, user, plain
            // password and folder, joined by "|".
            EXPECT_EQ(location,
                      j.FTPRemoteFileName() + QStringLiteral("|127.0.0.1|2121|ann|pw|/backups/"));
        } else {
            EXPECT_EQ(location, j.ArchiveFileName());
            EXPECT_TRUE(location.contains(j.ArchiveMatchText()));
        }
    }
    QString kind;
    // A catalog that does not exist throws runtime_error, while a name with a path part throws
    // invalid_argument before any lookup.
    EXPECT_THROW(cCatalog().GetLocation(QStringLiteral("Kinds.20990101000000.FULL.cat"), kind),
                 std::runtime_error);
    EXPECT_THROW(cCatalog().GetLocation(QStringLiteral("../secret.key"), kind),
                 std::invalid_argument);
}

TEST_F(CatalogTest, FtpPasswordIsProtectedInTheFile)
{
    // A password may hold "|": only its protected form is stored.
    for (const QString &password :
         {QStringLiteral("S3cr3t p\u00e4ss w\u00f6rd"), QStringLiteral("S3cr3t|p|ss|")}) {
        SCOPED_TRACE(password.toStdString());
        cBackupJob j = job(QStringLiteral("Remote"), QStringLiteral("20261214090000"),
                           BackupMethod::Full, DestinationKind::FtpServer);
        j.setFTPHost(QStringLiteral("ftp.example.org"));
        j.setFTPPortNum(QStringLiteral("21"));
        j.setFTPUserID(QStringLiteral("ann"));
        j.setFTPPassword(password);
        j.setFTPFolder(QStringLiteral("/b/"));
        j = throughTheStore(j);

        const QString name = writeCatalog(
            j, {{RAW("/home/ann/a.txt"), 1, QDateTime(QDate(2026, 1, 1), QTime(1, 2, 3))}});
        // Reads the catalog file's raw bytes, bypassing cCatalog, to see what is actually stored.
        const QByteArray raw = test::TempTree::read(QDir(cCatalog::CatalogFolder()).filePath(name));
        ASSERT_FALSE(raw.isEmpty());
        EXPECT_FALSE(raw.contains(password.toUtf8()));
        EXPECT_FALSE(raw.contains("S3cr3t"));
        // The password field after the user starts with this marker instead of the password text.
        EXPECT_TRUE(raw.contains("|ann|qenc1:"));

        QString kind;
        const QString location = cCatalog().GetLocation(name, kind);
        EXPECT_EQ(kind, QStringLiteral("ftp"));
        // GetLocation gives the password back in plain form, exactly as set.
        EXPECT_EQ(location, j.FTPRemoteFileName() + QStringLiteral("|ftp.example.org|21|ann|") +
                                password + QStringLiteral("|/b/"));
        // Both passes use the same job name and stamp, hence the same catalog name. Removing it
        // lets the second pass write a fresh file.
        cCatalog().Remove(name);
    }
}

TEST_F(CatalogTest, RemoveForgetsOneSet)
{
    const QString older =
        writeCatalog(job(QStringLiteral("Docs"), QStringLiteral("20261201000000")));
    const QString newer =
        writeCatalog(job(QStringLiteral("Docs"), QStringLiteral("20261202000000")));
    cCatalog catalog;
    // Remove returns true for a catalog it deleted and false once it is gone. A removed set can no
    // longer be opened.
    EXPECT_TRUE(catalog.Remove(older));
    EXPECT_EQ(catalog.GetCatalogs(QStringLiteral("Docs")), QStringList{newer});
    EXPECT_FALSE(catalog.Remove(older));
    EXPECT_FALSE(catalog.Open(older, 1));
    // A path part or a name that is no catalog name throws instead of returning false.
    EXPECT_THROW(catalog.Remove(QStringLiteral("../../victim.cat")), std::invalid_argument);
    EXPECT_THROW(catalog.Remove(QStringLiteral("Docs")), std::invalid_argument);
}

TEST_F(CatalogTest, SelectFiltersTwoSetsAndStampsTheirIndex)
{
    const QDateTime date(QDate(2026, 12, 1), QTime(8, 0, 0));
    const QString first =
        writeCatalog(job(QStringLiteral("Docs"), QStringLiteral("20261201000000")),
                     {{RAW("/data/a.doc"), 1, date},
                      {RAW("/data/b.xls"), 2, date},
                      {RAW("/data/tmp/c.doc"), 3, date},
                      {RAW("/data/d.zip"), 4, date}});
    // The second set repeats a.doc with another size, so the same path appears once per set.
    const QString second = writeCatalog(
        job(QStringLiteral("Docs"), QStringLiteral("20261202000000"), BackupMethod::Incremental),
        {{RAW("/data/a.doc"), 10, date}, {RAW("/data/e.txt"), 11, date}});

    struct Case
    {
        const char *include;
        const char *exclude;
        QList<QPair<QString, int>> expected;
    };
    const Case cases[] = {
        {"",
         "",
         {{"/data/a.doc", 1},
          {"/data/b.xls", 1},
          {"/data/tmp/c.doc", 1},
          {"/data/d.zip", 1},
          {"/data/a.doc", 2},
          {"/data/e.txt", 2}}},
        {"*.doc\r\n*.xls\r\n",
         "",
         {{"/data/a.doc", 1}, {"/data/b.xls", 1}, {"/data/tmp/c.doc", 1}, {"/data/a.doc", 2}}},
        {"*.doc\r\n", "/data/tmp/*\r\n", {{"/data/a.doc", 1}, {"/data/a.doc", 2}}},
        {"", "*.doc\r\n*.xls\r\n*.zip\r\n", {{"/data/e.txt", 2}}},
        {"*.rar", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.include) + " / " + c.exclude);
        std::unique_ptr<cCatalogEntries> entries;
        int index = 0;
        // One list is shared by both sets. The second Select appends after the first set's rows,
        // each stamped with the index its Open received, 1 then 2.
        for (const QString &name : {first, second}) {
            cCatalog catalog;
            ASSERT_TRUE(catalog.Open(name, ++index));
            catalog.Select(entries, QString::fromLatin1(c.include), QString::fromLatin1(c.exclude));
            catalog.Close();
        }
        ASSERT_TRUE(entries); // created by the first Select even when nothing matched
        QList<QPair<QString, int>> got;
        for (const cCatalogEntry &e : *entries)
            got.append({e.Path(), e.SetIndex()});
        EXPECT_EQ(got, c.expected);
    }

    // Select twice on one open catalog reads it from the start again.
    cCatalog catalog;
    ASSERT_TRUE(catalog.Open(second, 7));
    cCatalogEntries list;
    catalog.Select(list, {}, {});
    // The second catalog has two rows, so two Selects give 4: Select appends and rereads the file
    // from its first row each time. Item 4 is e.txt, size 11, stamped with index 7.
    catalog.Select(list, {}, {});
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Item(4).SizeBytes(), 11u);
    EXPECT_EQ(list.Item(4).SetIndex(), 7);
}

TEST_F(CatalogTest, OpenRefusesWhatIsNoCatalog)
{
    // The name is right but the content lacks a catalog header. Below, the file with header-like
    // content sits outside the catalog folder and is reached only through "..".
    tree.file(QStringLiteral("home/catalog/Docs.20260101000000.FULL.cat"), "not a catalog\n");
    tree.file(QStringLiteral("secret.cat"), "QUORIN-CATALOG\t1\nfiles\n");
    cCatalog catalog;
    EXPECT_FALSE(catalog.Open(QStringLiteral("Docs.20260101000000.FULL.cat"), 1));
    EXPECT_FALSE(catalog.Open(QStringLiteral("Docs.20990101000000.FULL.cat"), 1));
    EXPECT_FALSE(catalog.Open(QStringLiteral("../../secret.cat"), 1));
    EXPECT_FALSE(catalog.Open(QString(), 1));
    cCatalogEntries entries;
    // After only failed Opens no catalog is open, so Select throws.
    EXPECT_THROW(catalog.Select(entries, {}, {}), std::invalid_argument);
}

TEST_F(CatalogTest, DamagedLineAddsNothingOfItsSet)
{
    const QString name =
        writeCatalog(job(QStringLiteral("Docs"), QStringLiteral("20261201000000")),
                     {{RAW("/data/a.doc"), 1, QDateTime(QDate(2026, 1, 1), QTime(0, 0))}});
    QFile file(QDir(cCatalog::CatalogFolder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Appends a line without the catalog's fields after a valid row.
    file.write("broken line\n");
    file.close();

    cCatalog catalog;
    ASSERT_TRUE(catalog.Open(name, 1));
    cCatalogEntries entries;
    EXPECT_THROW(catalog.Select(entries, {}, {}), std::runtime_error);
    // The valid row read before the damaged line is not added either: a set's rows reach the list
    // only when its whole file reads.
    EXPECT_EQ(entries.Count(), 0);
}

TEST_F(CatalogTest, WriterRefusesHandJoinedLinesAndOutOfOrderCalls)
{
    const cBackupJob j = job(QStringLiteral("Docs"), QStringLiteral("20261201000000"));
    cCatalog catalog;
    EXPECT_THROW(
        catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("s"), QByteArray("/a"), 1, 0, {})),
        std::invalid_argument);
    EXPECT_THROW(catalog.WriteCatalogHeader(j), std::invalid_argument);
    catalog.CreateCatalog(j);
    // A path holding the separator, joined by hand, would give six fields.
    const QString sep = cCatalog::FieldSeparator();
    // Splitting at each separator gives s, /a, b, 1, 0 and an empty field, where MakeLine's lines
    // have five fields.
    EXPECT_THROW(catalog.WriteLine(QStringLiteral("s") + sep + QStringLiteral("/a\tb") + sep + "1" +
                                   sep + "0" + sep),
                 std::invalid_argument);
    catalog.WriteCatalogHeader(j);
    EXPECT_THROW(catalog.WriteCatalogHeader(j), std::invalid_argument);
    catalog.Close();
    // The refused calls leave no damage, so the catalog still closes and lists once.
    EXPECT_EQ(cCatalog().GetCatalogs(QStringLiteral("Docs")).size(), 1);
}

TEST_F(CatalogTest, HeaderIsWrittenAtCloseWhenTheRunSkippedIt)
{
    const cBackupJob j =
        job(QStringLiteral("Docs"), QStringLiteral("20261201000000"), BackupMethod::Copy);
    cCatalog catalog;
    catalog.CreateCatalog(j);
    // No header was written, so Close writes it. GetLocation then finds the archive and the kind.
    catalog.Close();
    QString kind;
    EXPECT_EQ(cCatalog().GetLocation(QStringLiteral("Docs.20261201000000.COPY.cat"), kind),
              j.ArchiveFileName());
    EXPECT_EQ(kind, QStringLiteral("folder"));
}

TEST_F(CatalogTest, RunWithoutTimeStampGetsTheCurrentTime)
{
    // An empty stamp leaves date and time unset, so the writer picks the time itself.
    cBackupJob j = job(QStringLiteral("Docs"), QString());
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString name = writeCatalog(j);
    const QStringList listed = cCatalog().GetCatalogs(QStringLiteral("Docs"));
    ASSERT_EQ(listed, QStringList{name});
    // mid(5, 14) skips "Docs." (five characters) and takes the 14-digit stamp.
    const QDateTime stamp = QDateTime::fromString(name.mid(5, 14), cBackupJob::TimeStampFormat());
    // The stamp holds whole seconds, so the lower bound drops milliseconds. A start at
    // 10:00:04.730 gives the bound 10:00:03.000 after the one-second margin.
    EXPECT_GE(stamp, before.addMSecs(-before.time().msec()));
}

TEST_F(CatalogTest, FtpSettingWithSeparatorIsRefused)
{
    // An FTPLocation is split at every "|": a field holding one would restore from the wrong place.
    using Setter = void (cBackupJob::*)(const QString &);
    const Setter setters[] = {&cBackupJob::setFTPHost, &cBackupJob::setFTPPortNum,
                              &cBackupJob::setFTPUserID, &cBackupJob::setFTPFolder};
    for (const Setter setter : setters) {
        cBackupJob j = job(QStringLiteral("Remote"), QStringLiteral("20261214090000"),
                           BackupMethod::Full, DestinationKind::FtpServer);
        (j.*setter)(QStringLiteral("a|b"));
        cCatalog catalog;
        // Each of the four fields holding "a|b" is refused when the catalog is created, before
        // anything lists.
        EXPECT_THROW(catalog.CreateCatalog(j), std::invalid_argument);
    }
    EXPECT_TRUE(cCatalog().GetCatalogs(QStringLiteral("Remote")).isEmpty());
}

TEST_F(CatalogTest, UnclosedCatalogIsNotListed)
{
    const cBackupJob j = job(QStringLiteral("Docs"), QStringLiteral("20261201000000"));
    {
        cCatalog catalog;
        catalog.CreateCatalog(j);
        catalog.WriteCatalogHeader(j);
        // The writer is dropped by leaving the scope, without Close.
        catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("s"), QByteArray("/a"), 1, 0, {}));
        // Dropped without Close: a run that ended by an exception.
    }
    EXPECT_TRUE(cCatalog().GetCatalogs(QStringLiteral("Docs")).isEmpty());

    // A process that dies while writing leaves nothing that lists, whatever temporary file it left.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            cCatalog catalog;
            catalog.CreateCatalog(j);
            catalog.WriteCatalogHeader(j);
            for (int i = 0; i < 1000; ++i)
                catalog.WriteLine(
                    cCatalog::MakeLine(QStringLiteral("s"), QByteArray("/a"), 1, 0, {}));
            std::abort();
        },
        "");
    EXPECT_TRUE(cCatalog().GetCatalogs(QStringLiteral("Docs")).isEmpty());
    // The final catalog name must not exist at all, not merely be unlisted.
    EXPECT_FALSE(catalogFiles().contains(QStringLiteral("Docs.20261201000000.FULL.cat")));

    // And the same run closed normally lists.
    writeCatalog(j);
    EXPECT_EQ(cCatalog().GetCatalogs(QStringLiteral("Docs")).size(), 1);
}
