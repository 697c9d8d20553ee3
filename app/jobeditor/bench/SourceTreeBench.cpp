// Source tree benchmark: builds 100,000 files in 1,000 folders, then times, on the source
// page as the editor shows it, showing the tree with a stored selection of 200 entries (until
// the folder of the first entry is read and painted) and ticking and clearing a top folder
// (the click, the ticks of every loaded item announced, and a paint). Not a test.
//
//   sourcetreebench <work folder>

#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/DialogPrompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

constexpr int TopFolders = 10;
constexpr int SubFolders = 100; // in each top folder: 1,000 folders in all
constexpr int FilesEach = 100;  // 100,000 files in all
constexpr int Clicks = 10;

QString topFolder(const QString &root, int top)
{
    return QStringLiteral("%1/top%2").arg(root).arg(top, 2, 10, QLatin1Char('0'));
}

QString subFolder(const QString &root, int top, int sub)
{
    return QStringLiteral("%1/sub%2").arg(topFolder(root, top)).arg(sub, 3, 10, QLatin1Char('0'));
}

QString file(const QString &root, int top, int sub, int n)
{
    return QStringLiteral("%1/file%2.txt")
        .arg(subFolder(root, top, sub))
        .arg(n, 3, 10, QLatin1Char('0'));
}

void buildTree(const QString &root)
{
    for (int top = 0; top < TopFolders; ++top)
        for (int sub = 0; sub < SubFolders; ++sub) {
            QDir().mkpath(subFolder(root, top, sub));
            for (int n = 0; n < FilesEach; ++n) {
                QFile out(file(root, top, sub, n));
                if (out.open(QIODevice::WriteOnly))
                    out.write("x");
            }
        }
}

// 200 entries in the top folders 1..9 (top00 is the one clicked): whole sub-folders, single
// files, filtered patterns, and exclusions inside included sub-folders.
QStringList storedSelection(const QString &root)
{
    QStringList includes, excludes;
    for (int i = 0; i < 120; ++i)
        includes << subFolder(root, 1 + i % 9, i) + QStringLiteral("/* /SUBDIR");
    for (int i = 0; i < 50; ++i)
        includes << file(root, 1 + i % 9, 50 + i, i);
    for (int i = 0; i < 10; ++i)
        includes << subFolder(root, 1 + i, 90 + i) + QStringLiteral("/*.txt /SUBDIR /MODIFIED");
    for (int i = 0; i < 20; ++i)
        excludes << file(root, 1 + i % 9, i, 7) + QStringLiteral(" /EXCLUDE");
    return includes + excludes;
}

bool waitUntil(const std::function<bool()> &done, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, std::vector<double> times, double target)
{
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %7.1f ms  max %7.1f ms  (target %.0f ms)\n", what,
                times[times.size() / 2], times.back(), target);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sourcetreebench <work folder>\n");
        return 2;
    }
    const QString root =
        QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(QStringLiteral("tree"));
    QElapsedTimer timer;
    timer.start();
    buildTree(root);
    std::printf("built %d files in %d folders in %.1f s\n", TopFolders * SubFolders * FilesEach,
                TopFolders * SubFolders, ms(timer) / 1000);
    const QStringList lines = storedSelection(root);

    // Show: the page made, the selection put into the tree, the folder that holds the first
    // entry read and the tree painted.
    kit::DialogPrompts prompts;
    timer.restart();
    ctrlBackupSource page(prompts);
    page.resize(640, 480);
    page.AddListSource(lines);
    page.PutSelectedFilesGraphicalMode();
    page.show();
    auto *view = page.findChild<QTreeView *>(QStringLiteral("ExTvw"));
    SourceTreeModel &model = page.TreeModel();
    const QModelIndex firstFolder = model.IndexOf(topFolder(root, 1));
    if (!waitUntil([&] { return model.rowCount(firstFolder) == SubFolders; })) {
        std::fprintf(stderr, "the tree did not read %s\n", qPrintable(topFolder(root, 1)));
        return 1;
    }
    view->viewport()->repaint();
    report("show the tree (200 entries)", {ms(timer)}, 300);

    // The top folder clicked, with its 100 sub-folders and the files of ten of them loaded.
    const QModelIndex top = model.IndexOf(topFolder(root, 0));
    view->expand(top);
    waitUntil([&] { return model.rowCount(top) == SubFolders; });
    for (int sub = 0; sub < 10; ++sub) {
        const QModelIndex folder = model.IndexOf(subFolder(root, 0, sub));
        view->expand(folder);
        waitUntil([&] { return model.rowCount(folder) == FilesEach; });
    }
    view->scrollTo(top, QAbstractItemView::PositionAtTop);

    std::vector<double> ticks, clears;
    for (int i = 0; i < Clicks; ++i) {
        for (auto *times : {&ticks, &clears}) {
            timer.restart();
            model.setData(top, Qt::Checked, Qt::CheckStateRole);
            view->viewport()->repaint();
            times->push_back(ms(timer));
        }
    }
    report("tick a top folder (10,000 files)", ticks, 50);
    report("clear it again", clears, 50);
    std::printf("lines after the clicks: %lld (stored %lld)\n",
                qlonglong(model.Selection().Lines().size()), qlonglong(lines.size()));

    // The folder above all of them: its tick replaces every include entry.
    const QModelIndex all = model.IndexOf(root);
    timer.restart();
    model.setData(all, Qt::Checked, Qt::CheckStateRole);
    view->viewport()->repaint();
    const double tickAll = ms(timer);
    timer.restart();
    model.setData(all, Qt::Checked, Qt::CheckStateRole);
    view->viewport()->repaint();
    report("tick and clear the folder of all 1,000", {tickAll, ms(timer)}, 50);
    return 0;
}
