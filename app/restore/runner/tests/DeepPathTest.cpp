// A tree deeper than the system takes as one path (PATH_MAX): backed up by the real engine,
// read by Python's zipfile, and restored by our restore byte for byte. Python walks the trees
// relative to each folder (os.fwalk, dir_fd), as no path-taking tool can.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/cQuorinRestore.h"

#include "catalog/cCatalog.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/TempTree.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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
