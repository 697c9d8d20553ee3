// A tree deeper than the system takes as one path (PATH_MAX): backed up by the real engine,
// read by Python's zipfile, and restored by our restore byte for byte. Python walks the trees
// relative to each folder (os.fwalk, dir_fd), as no path-taking tool can.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/cQuorinRestore.h"

#include "catalog/cCatalog.h"
#include "job/cBackupReport.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/MainWindowStub.h"
#include "testsupport/TempTree.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;

namespace {

// Runs a Python script with arguments; its standard output, or a failure with its errors.
QString python(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "python3 did not finish";
        return {};
    }
    if (process.exitCode() != 0)
        ADD_FAILURE() << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Below root: 40 folders of 120 bytes, and at the bottom a file of every byte value, a link
// to it and an empty folder; one file at the top too. Prints the path of the bottom folder
// relative to root.
const QString MakeTree = QStringLiteral(R"(
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
with open(os.path.join(sys.argv[1], 'top.txt'), 'wb') as f:
    f.write(b'at the top')
names = []
for level in range(40):
    name = chr(ord('a') + level % 26) * 118 + str(level + 10)
    os.mkdir(name, dir_fd=fd)
    below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = below
    names.append(name)
out = os.open('deep.bin', os.O_WRONLY | os.O_CREAT, 0o640, dir_fd=fd)
os.write(out, bytes(range(256)) * 300 + b'end')
os.close(out)
os.symlink('deep.bin', 'link', dir_fd=fd)
os.mkdir('empty', dir_fd=fd)
os.close(fd)
print('/'.join(names), end='')
)");

// Every entry below root, one line each and sorted: files with their mode and a digest of
// their bytes, links with their targets, folders.
const QString Describe = QStringLiteral(R"(
import hashlib, os, stat, sys
root = sys.argv[1]
lines = []
for top, dirs, files, fd in os.fwalk(root):
    rel = os.path.relpath(top, root)
    for name in dirs:
        lines.append('%s/%s folder' % (rel, name))
    for name in files:
        info = os.stat(name, dir_fd=fd, follow_symlinks=False)
        if stat.S_ISLNK(info.st_mode):
            lines.append('%s/%s link -> %s' % (rel, name, os.readlink(name, dir_fd=fd)))
        else:
            f = os.open(name, os.O_RDONLY, dir_fd=fd)
            data = b''
            while True:
                piece = os.read(f, 65536)
                if not piece:
                    break
                data += piece
            os.close(f)
            lines.append('%s/%s file %o %s' % (rel, name, info.st_mode & 0o777,
                                                hashlib.sha256(data).hexdigest()))
print('\n'.join(sorted(lines)))
)");

// The deep entries of the archive as zipfile reads them: the file's bytes checked, the link's
// target, the empty folder.
const QString ReadArchive = QStringLiteral(R"(
import hashlib, stat, sys, zipfile
deep = sys.argv[2]
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    data = z.read(deep + '/deep.bin')
    print('deep.bin', 'right' if data == bytes(range(256)) * 300 + b'end' else 'wrong')
    link = z.getinfo(deep + '/link')
    print('link', 'link' if stat.S_ISLNK(link.external_attr >> 16) else 'file', z.read(link).decode())
    print('empty/', 'there' if deep + '/empty/' in names else 'missing')
    print('longest', max(len(n.encode()) for n in names) > 4096)
)");

} // namespace

TEST(DeepPath, ATreeBeyondPathMaxIsBackedUpAndRestoredByteForByte)
{
    test::TempTree tree;
    const QString src = tree.folder(QStringLiteral("src"));
    const QString deep = python(MakeTree, {src});
    ASSERT_EQ(deep.size(), 40 * 121 - 1);
    const QString source = python(Describe, {src});
    ASSERT_TRUE(source.contains(QStringLiteral("/link link -> deep.bin"))) << source.toStdString();

    const QString sets = tree.folder(QStringLiteral("sets"));
    const QString catalog = test::backUp(test::folderJob(QStringLiteral("Deep"), src, sets));
    ASSERT_FALSE(catalog.isEmpty());
    QString kind;
    const QString archive = cCatalog().GetLocation(catalog, kind);
    ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
    EXPECT_EQ(python(ReadArchive, {archive, src.mid(1) + QLatin1Char('/') + deep}),
              QStringLiteral("deep.bin right\nlink link deep.bin\nempty/ there\nlongest True\n"));

    const QString target = tree.path(QStringLiteral("restored"));
    test::ScriptedRestoreEvents events;
    cQuorinRestore runner(events);
    runner.InitRestore();
    EXPECT_EQ(runner.Restore(test::orderFor(QStringLiteral("Deep"), catalog,
                                            {RestoreDestination::Kind::Alternate, target})),
              ResultCode::Success)
        << runner.LastError().toStdString();
    EXPECT_EQ(python(Describe, {test::alternateFor(target, src)}), source);
}

namespace {

// Below root: a plain file at the top and one beside, and a chain of folders of 200 bytes whose
// last one's entry name (the path without its leading "/") is 65,335 bytes. In that folder, names
// on both sides of the 65,535 bytes an entry name holds: a folder "a…" of 65,535 with its "/"
// (empty) and a file "b…" of 65,535 bytes, kept; a folder "c…" of 65,536 with its "/" (a file
// "f" in it) and a file "d…" of 65,536 bytes, too long. Prints the path of the last folder
// relative to root.
const QString MakeLongNames = QStringLiteral(R"(
import os, sys
root = sys.argv[1]
with open(os.path.join(root, 'top.txt'), 'wb') as f:
    f.write(b'at the top')
os.mkdir(os.path.join(root, 'side'))
with open(os.path.join(root, 'side', 'plain.bin'), 'wb') as f:
    f.write(bytes(range(256)) * 40)
length = len(os.fsencode(root)) - 1
last = 65335
fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
names = []
while last - length - 1 > 0:
    size = 200 if last - length - 1 > 250 else last - length - 1
    name = chr(ord('e') + len(names) % 20) * size
    os.mkdir(name, dir_fd=fd)
    below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = below
    names.append(name)
    length += 1 + size
assert length == last
def put(name, data):
    out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o640, dir_fd=fd)
    os.write(out, data)
    os.close(out)
os.mkdir('a' * 198, dir_fd=fd)
put('b' * 199, b'fits')
os.mkdir('c' * 199, dir_fd=fd)
inner = os.open('c' * 199, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
out = os.open('f', os.O_WRONLY | os.O_CREAT, 0o640, dir_fd=inner)
os.write(out, b'below the long folder')
os.close(out)
os.close(inner)
put('d' * 200, b'too long')
os.close(fd)
print('/'.join(names), end='')
)");

// Every entry below root, one short line each and sorted: its depth, its folder's and its own
// name (a long name as its first letter and length), its kind, a file's mode and digest.
const QString DescribeShort = QStringLiteral(R"(
import hashlib, os, stat, sys
def short(name):
    return name if len(name) <= 20 else '%s%d' % (name[0], len(name))
lines = []
for top, dirs, files, fd in os.fwalk(sys.argv[1]):
    rel = os.path.relpath(top, sys.argv[1])
    depth = 0 if rel == '.' else rel.count('/') + 1
    parent = short(os.path.basename(rel)) if depth else '.'
    for name in dirs:
        lines.append('%d %s/%s folder' % (depth, parent, short(name)))
    for name in files:
        info = os.stat(name, dir_fd=fd, follow_symlinks=False)
        f = os.open(name, os.O_RDONLY, dir_fd=fd)
        data = os.read(f, 1 << 20)
        os.close(f)
        lines.append('%d %s/%s file %o %s' % (depth, parent, short(name), info.st_mode & 0o777,
                                              hashlib.sha256(data).hexdigest()[:16]))
print('\n'.join(sorted(lines)))
)");

QStringList reportOf(const QString &jobName)
{
    const QStringList reports = cBackupReport::GetReports(jobName);
    if (reports.isEmpty())
        return {};
    QFile file(cBackupReport::ReportFolder() + reports.last());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.remove(time);
    return lines;
}

} // namespace

// A name longer than an archive entry holds (65,535 bytes of its entry name, a folder's "/"
// included) is not cut into a name that another entry has too: that file or folder is not
// backed up, with a skip line of its own reason and the run's warning, and the rest of the set
// restores, by the restore and by the self-restoring stub.
TEST(DeepPath, ANameTooLongForTheArchiveIsSkippedAndTheRestRestores)
{
    test::TempTree tree;
    const QString src = tree.folder(QStringLiteral("src"));
    const QString deep = python(MakeLongNames, {src});
    ASSERT_FALSE(deep.isEmpty());
    const QString last = src + QLatin1Char('/') + deep + QLatin1Char('/');
    ASSERT_EQ(last.toUtf8().size(), 1 + 65335 + 1); // its entry name between two "/"
    QStringList source = python(DescribeShort, {src}).split(QLatin1Char('\n'));
    const QStringList tooLong =
        source.filter(QRegularExpression(QStringLiteral("[ /][cd]\\d{3}[ /]")));
    ASSERT_EQ(tooLong.size(), 3) << tooLong.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : tooLong)
        source.removeOne(line);

    const QString sets = tree.folder(QStringLiteral("sets"));
    cBackupJob job = test::folderJob(QStringLiteral("LongNames"), src, sets);
    job.setSelfRestore(1);
    test::storeJob(job);
    test::waitForNextSecond();
    test::MainWindowStub mainWindow;
    ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
    EXPECT_EQ(mainWindow.messagesWith(QStringLiteral("backupdone")),
              QStringList{QStringLiteral("backupdone|LongNames|1999")});
    const QString reason = QStringLiteral(" (the name is too long for a zip archive)");
    QStringList skipped = reportOf(job.JobName()).filter(QStringLiteral(" skipping: "));
    skipped.sort();
    EXPECT_EQ(skipped,
              (QStringList{QStringLiteral(" skipping: ") + last + QString(199, u'c') +
                               QLatin1Char('/') + reason,
                           QStringLiteral(" skipping: ") + last + QString(199, u'c') +
                               QStringLiteral("/f") + reason,
                           QStringLiteral(" skipping: ") + last + QString(200, u'd') + reason}));
    EXPECT_TRUE(reportOf(job.JobName())
                    .contains(QStringLiteral("WARNING: At least one file has been skipped.")));
    const QStringList catalogs = cCatalog().GetCatalogs(job.JobName());
    ASSERT_FALSE(catalogs.isEmpty());
    QString kind;
    const QString archive = cCatalog().GetLocation(catalogs.last(), kind);
    ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();

    const QString target = tree.path(QStringLiteral("restored"));
    test::ScriptedRestoreEvents events;
    cQuorinRestore runner(events);
    runner.InitRestore();
    EXPECT_EQ(runner.Restore(test::orderFor(job.JobName(), catalogs.last(),
                                            {RestoreDestination::Kind::Alternate, target})),
              ResultCode::Success)
        << runner.LastError().toStdString();
    EXPECT_EQ(python(DescribeShort, {test::alternateFor(target, src)}).split(QLatin1Char('\n')),
              source);

    const QString unpacked = tree.path(QStringLiteral("unpacked"));
    QProcess stub;
    stub.setProcessChannelMode(QProcess::MergedChannels);
    stub.start(archive, {QStringLiteral("--extract-to"), unpacked});
    ASSERT_TRUE(stub.waitForFinished(120000));
    EXPECT_EQ(stub.exitCode(), 0) << stub.readAll().toStdString();
    EXPECT_EQ(python(DescribeShort, {unpacked + src}).split(QLatin1Char('\n')), source);
}
