// The filter dialog and its filter text, and the restore preview's tree.

#include "restore/wizard/frmRestoreFilter.h"
#include "restore/wizard/frmRestorePreview.h"

#include "catalog/cCatalog.h"
#include "job/cBackupJob.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;

// Each ticked pattern becomes one line ending in CR LF. The custom text counts only when its box
// is ticked. It is trimmed at both ends and split at each semicolon, so " *.bmp;*.gif " gives two
// lines, a trailing semicolon gives an empty last line, and an inner blank stays in its piece.
TEST(RestoreFilter, FilterTextOnePatternALine)
{
    struct Case
    {
        QStringList ticked;
        bool custom;
        QString customText;
        QString text;
    };
    // The first case: nothing ticked and no custom text give an empty string.
    const Case cases[] = {
        {{}, false, {}, {}},
        {{QStringLiteral("*.doc"), QStringLiteral("*.xls")},
         false,
         QStringLiteral("*.bmp"),
         QStringLiteral("*.doc\r\n*.xls\r\n")},
        {{QStringLiteral("*.doc")},
         true,
         QStringLiteral("   "),
         QStringLiteral("*.doc\r\n")}, // blanks add nothing
        {{}, true, QStringLiteral(" *.bmp;*.gif "), QStringLiteral("*.bmp\r\n*.gif\r\n")},
        {{}, true, QStringLiteral("*.bmp;"), QStringLiteral("*.bmp\r\n\r\n")}, // an empty line
        {{},
         true,
         QStringLiteral("*.bmp; *.gif"),
         QStringLiteral("*.bmp\r\n *.gif\r\n")}, // pieces as they are
    };
    for (const Case &c : cases)
        EXPECT_EQ(frmRestoreFilter::BuildFilterText(c.ticked, c.custom, c.customText), c.text)
            << c.customText.toStdString();
}

namespace {

// A click on a check box's own box (its middle may lie beyond its text).
void tick(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

// Six extension boxes with fixed captions, plus one for custom text; the test checks that ticks
// and typed text survive a Close and a new Show.
TEST(RestoreFilter, DialogKeepsItsChoicesBetweenShowings)
{
    QWidget owner;
    frmRestoreFilter dialog(&owner);
    // chkExtension_6 is the custom box; it follows the six boxes numbered 0 to 5 that carry the
    // fixed patterns.
    auto *custom = dialog.findChild<QCheckBox *>(QStringLiteral("chkExtension_6"));
    auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("txtExtCustom"));
    auto *hint = dialog.findChild<QLabel *>(QStringLiteral("lblCustom"));
    ASSERT_TRUE(custom && text && hint);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Restore Filter"));
    // The custom text and its hint start disabled and follow the custom box's tick.
    EXPECT_FALSE(text->isEnabled());
    EXPECT_EQ(hint->text(),
              QStringLiteral("(multiple extensions are separated by semicolon, e.g. *.bmp;*.gif)"));
    const QStringList captions = {QStringLiteral("*.doc"), QStringLiteral("*.xls"),
                                  QStringLiteral("*.ppt"), QStringLiteral("*.zip"),
                                  QStringLiteral("*.rar"), QStringLiteral("*.exe")};
    for (int i = 0; i < frmRestoreFilter::ExtensionCount; ++i) {
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("chkExtension_%1").arg(i));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), captions[i]);
        EXPECT_FALSE(box->isChecked());
    }

    dialog.Show();
    // Index 3 is *.zip, which must come first in the final text, before the custom pieces.
    tick(dialog.findChild<QCheckBox *>(QStringLiteral("chkExtension_3")));
    tick(custom);
    EXPECT_TRUE(text->isEnabled() && hint->isEnabled());
    QTest::keyClicks(text, QStringLiteral("*.bmp;*.gif"));
    tick(custom); // off again: the text stays, disabled
    EXPECT_FALSE(text->isEnabled());
    EXPECT_EQ(text->text(), QStringLiteral("*.bmp;*.gif"));
    // Ticked once more, so the custom text counts again when the filter text is read.
    tick(custom);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // Shown again after Close, the *.zip tick and the custom text were kept: ticked patterns come
    // first, then the custom pieces.
    dialog.Show();
    EXPECT_EQ(dialog.FilterText(), QStringLiteral("*.zip\r\n*.bmp\r\n*.gif\r\n"));
}

namespace {

// Every entry has the same modification time, 4 March 2026 14:05, so only size and set number tell
// versions apart.
cCatalogEntry entry(const char *path, std::uint64_t size, int set)
{
    return cCatalogEntry(QByteArray(path), size, QDateTime(QDate(2026, 3, 4), QTime(14, 5)), set);
}

// The rows below a node: "name|size|modified|set" each.
QStringList rowsBelow(const RestorePreviewModel &model, const QModelIndex &parent)
{
    // Only the direct children of parent are read; deeper rows need their own call.
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QStringList cells;
        for (int column = 0; column < RestorePreviewModel::ColumnCount; ++column)
            cells << model.index(row, column, parent).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// a.txt is in both sets, with 0 bytes in set 1 and 2,048 in set 2, so each case decides which
// version's size and set number its row shows.
TEST(RestorePreview, TreeOfTheVersionsARestoreWrites)
{
    cCatalogEntries entries;
    entries.Add(entry("/home/ann/a.txt", 0, 1));
    entries.Add(entry("/home/ann/sub/b.txt", 1536, 1));
    // A size of 4 GiB must come out whole with thousands separators: 4,194,304 KB plus one gives
    // 4,194,305 KB.
    entries.Add(entry("/srv/c.bin", 4ULL << 30, 1));
    entries.Add(entry("/home/ann/a.txt", 2048, 2)); // the same path again, in the newer set
    entries.Add(entry("/home/ann/d.txt", 10, 2));

    // Standard writes the newest version; so does Custom unless existing files are left (then
    // the oldest chosen version is written first and stays).
    struct Case
    {
        SetChoice choice;
        OverwriteChoice overwrite;
        const char *aTxt;
    };
    // The modified column reads month/day/two-digit year and a 12-hour time; 14:05 on 4 March 2026
    // shows as this.
    const QString when = QStringLiteral("03/04/26 02:05 PM");
    for (const Case &c : {Case{SetChoice::Standard, OverwriteChoice::Never, "a.txt|3 KB|%1|2"},
                          Case{SetChoice::Custom, OverwriteChoice::Always, "a.txt|3 KB|%1|2"},
                          Case{SetChoice::Custom, OverwriteChoice::Ask, "a.txt|3 KB|%1|2"},
                          Case{SetChoice::Custom, OverwriteChoice::Never, "a.txt|1 KB|%1|1"}}) {
        // Labels a failing case as choice times ten plus overwrite.
        SCOPED_TRACE(int(c.choice) * 10 + int(c.overwrite));
        RestorePreviewModel model;
        QAbstractItemModelTester tester{&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal};
        model.setTree(BuildPreviewTree(VersionsWritten(entries, c.choice, c.overwrite)));
        EXPECT_EQ(model.headerData(RestorePreviewModel::BackupNo, Qt::Horizontal).toString(),
                  QStringLiteral("Backup No."));
        // A single root row, /, whose size, date and set cells are empty, as for the folders here.
        EXPECT_EQ(rowsBelow(model, {}), QStringList{QStringLiteral("/|||")});
        const QModelIndex ann = model.indexOfPath(QStringLiteral("/home/ann"));
        ASSERT_TRUE(ann.isValid());
        EXPECT_EQ(ann.data(RestorePreviewModel::PathRole).toString(), QStringLiteral("/home/ann"));
        // Rows keep the order in which paths were first seen (a.txt, then sub from b.txt, then
        // d.txt), not name order.
        EXPECT_EQ(rowsBelow(model, ann),
                  (QStringList{QString::fromLatin1(c.aTxt).arg(when), QStringLiteral("sub|||"),
                               QStringLiteral("d.txt|1 KB|%1|2").arg(when)}));
        EXPECT_EQ(rowsBelow(model, model.indexOfPath(QStringLiteral("/srv"))),
                  QStringList{QStringLiteral("c.bin|4,194,305 KB|%1|1").arg(when)});
        // indexOfPath also reaches a file two levels down. The expected sizes fit kilobytes
        // rounded to the nearest plus one: 1,536 bytes gives 2 + 1 = 3 KB, 2,048 also 3 KB, and 10
        // bytes 0 + 1 = 1 KB.
        EXPECT_EQ(model.indexOfPath(QStringLiteral("/home/ann/sub/b.txt"))
                      .siblingAtColumn(1)
                      .data()
                      .toString(),
                  QStringLiteral("3 KB"));
        // Four files, not five: the two versions of a.txt give one row.
        EXPECT_EQ(model.tree()->files, 4);
    }
    // Zero bytes still shows 1 KB; 1023 MiB is 1,047,552 KB, shown as 1,047,553 KB.
    EXPECT_EQ(RestorePreviewModel::SizeText(0), QStringLiteral("1 KB"));
    EXPECT_EQ(RestorePreviewModel::SizeText(1023ULL * 1024 * 1024), QStringLiteral("1,047,553 KB"));
}

// Builds the preview from catalogs written to disk by cCatalog and passed through a filter, then
// checks the window's title, label, expansion and set numbers.
TEST(RestorePreview, WindowOverRealCatalogs)
{
    test::TempTree home;
    cBackupJob job;
    job.setJobName(QStringLiteral("Docs"));
    job.setDestinationPath(QStringLiteral("/tmp"));
    QStringList catalogs;
    for (const char *stamp : {"20260101010101", "20260102010101"}) {
        // The 14-digit stamp is split into an 8-character date and a 6-character time.
        job.setBackupDate(QString::fromLatin1(stamp).left(8));
        job.setBackupTime(QString::fromLatin1(stamp).mid(8));
        cCatalog catalog;
        catalog.CreateCatalog(job);
        for (const char *path : {"/data/x/report.doc", "/data/x/notes.txt"})
            catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("260101010101"),
                                                 QString::fromLatin1(path), 5, 0,
                                                 QDateTime(QDate(2026, 1, 1), QTime(1, 1))));
        catalogs << catalog.CatalogName();
        catalog.Close();
    }
    catalogs << QStringLiteral("Docs.20260103010101.FULL.cat"); // not there: left out

    QWidget owner;
    frmRestorePreview preview(&owner);
    auto built = BuildPreviewTree(catalogs, QStringLiteral("*.doc\r\n"), QString(),
                                  SetChoice::Standard, OverwriteChoice::Never);
    // Only the catalog that is not on disk lands in unreadable; the two real ones are read.
    EXPECT_EQ(built->unreadable, QStringList{catalogs.last()});
    preview.Init(QStringLiteral("Docs <b>"), std::move(built));
    preview.Show();
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Preview Restore"));
    EXPECT_EQ(preview.findChild<QLabel *>(QStringLiteral("lblBackupSetName"))->text(),
              QStringLiteral("Docs <b>"));
    // The include filter *.doc keeps report.doc and drops notes.txt from both catalogs, leaving
    // one file.
    EXPECT_EQ(preview.model().tree()->files, 1);
    const auto *view = preview.findChild<QTreeView *>(QStringLiteral("tvwRestorePreview"));
    EXPECT_TRUE(view->isExpanded(preview.model().indexOfPath(QStringLiteral("/data/x"))))
        << "open down to the files";
    // Standard writes the newest version, from the second catalog of the list, so its set number
    // reads 2.
    EXPECT_EQ(preview.model()
                  .indexOfPath(QStringLiteral("/data/x/report.doc"))
                  .siblingAtColumn(3)
                  .data()
                  .toString(),
              QStringLiteral("2"));

    // Close keeps the contents; the next Init builds the tree anew.
    QTest::mouseClick(preview.findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(preview.model().tree()->files, 1);
    // With only the first catalog and no filters, both files show, each with set number 1.
    preview.Init(
        QStringLiteral("Docs"),
        BuildPreviewTree(catalogs.mid(0, 1), {}, {}, SetChoice::Custom, OverwriteChoice::Always));
    EXPECT_EQ(preview.model().tree()->files, 2);
    EXPECT_EQ(preview.model()
                  .indexOfPath(QStringLiteral("/data/x/report.doc"))
                  .siblingAtColumn(3)
                  .data()
                  .toString(),
              QStringLiteral("1"));
}

// Names deep down a long path stay readable: the name column grows past the window and the
// view scrolls sideways, as the user opens the folders one by one or all at once (`*`).
TEST(RestorePreview, DeepNamesShowWhole)
{
    test::TempTree home;
    cBackupJob job;
    job.setJobName(QStringLiteral("Deep"));
    job.setDestinationPath(QStringLiteral("/tmp"));
    job.setBackupDate(QStringLiteral("20260101"));
    job.setBackupTime(QStringLiteral("010101"));
    QString path = QStringLiteral("/data");
    // 24 levels of 120 equal letters each, a to x, make a path far wider than the 600-pixel
    // window.
    for (int level = 0; level < 24; ++level)
        path += QLatin1Char('/') + QString(120, QLatin1Char('a' + level % 26));
    const QString name = QStringLiteral("the-file-at-the-bottom.txt");
    cCatalog catalog;
    catalog.CreateCatalog(job);
    catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("260101010101"), path + u'/' + name, 5, 0,
                                         QDateTime(QDate(2026, 1, 1), QTime(1, 1))));
    const QString catalogName = catalog.CatalogName();
    catalog.Close();

    // The first pass opens the folders one by one, the second all at once with *.
    for (const bool allAtOnce : {false, true}) {
        QWidget owner;
        frmRestorePreview preview(&owner);
        preview.resize(600, 400);
        preview.Init(
            QStringLiteral("Deep"),
            BuildPreviewTree({catalogName}, {}, {}, SetChoice::Standard, OverwriteChoice::Never));
        preview.Show();
        // Waited for so that the view has real geometry before widths are measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        auto *view = preview.findChild<QTreeView *>(QStringLiteral("tvwRestorePreview"));
        const QModelIndex file = preview.model().indexOfPath(path + u'/' + name);
        ASSERT_TRUE(file.isValid());
        if (allAtOnce) {
            view->setCurrentIndex(preview.model().index(0, 0));
            // In a QTreeView, * expands every item below the current one, here the whole path from
            // the root.
            QTest::keyClick(view, Qt::Key_Asterisk);
        } else {
            // Each folder has one child, so taking row 0 each time walks down the path until the
            // file's folder is open.
            QModelIndex folder = preview.model().index(0, 0);
            while (folder.isValid() && !view->isExpanded(file.parent())) {
                view->expand(folder);
                folder = preview.model().index(0, 0, folder);
            }
        }
        ASSERT_TRUE(view->isExpanded(file.parent()));
        view->scrollTo(file);
        const int textWidth = view->fontMetrics().horizontalAdvance(name);
        // Polled, since the column may widen only after the view's pending layout runs; the name
        // cell must be at least as wide as the name's text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->visualRect(file).width() >= textWidth; }))
            << "all at once: " << allAtOnce << ", " << view->visualRect(file).width() << " < "
            << textWidth;
        // A maximum above zero means the content is wider than the viewport and scrolls sideways.
        EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);

        // Closed again, the column fits the window once more.
        view->collapseAll();
        // After collapseAll the column shrinks back and the horizontal scroll range returns to
        // zero.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->horizontalScrollBar()->maximum() == 0; }));
    }
}
