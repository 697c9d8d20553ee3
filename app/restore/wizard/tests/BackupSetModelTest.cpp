// The backup-set grid's model and the page headers.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/wizard/BackupSetModel.h"

#include "catalog/cCatalog.h"
#include "job/cBackupJob.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"

#include <QAbstractItemModelTester>
#include <QDir>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;

namespace {

// Reads one column of every row under the given role, display text by default, so a whole column
// can be checked against a list in one expectation.
QStringList column(const BackupSetModel &model, int column, int role = Qt::DisplayRole)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, column), role).toString();
    return values;
}

} // namespace

// The cases fix how the type letter is read: only the first four characters of the type part
// count, so FULLER still gives F. An unknown word gives no letter, a name with one dot is read
// from its start, and a name with no dot gives none.
TEST(BackupSetModel, TypeLetters)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("Docs.20260101120000.FULL.cat"), QStringLiteral("F")},
        {QStringLiteral("Docs.20260101120000.DIFF.cat"), QStringLiteral("D")},
        {QStringLiteral("Docs.20260101120000.INCR.cat"), QStringLiteral("I")},
        {QStringLiteral("Docs.20260101120000.COPY.cat"), QStringLiteral("C")},
        {QStringLiteral("Docs.20260101120000.FULLER.cat"), QStringLiteral("F")}, // four characters
        {QStringLiteral("Docs.20260101120000.SOME.cat"), QString()},
        {QStringLiteral("INCR.cat"), QStringLiteral("I")}, // one ".": its first four
        {QStringLiteral("Docs"), QString()},
    };
    for (const auto &[name, letter] : cases)
        EXPECT_EQ(BackupSetModel::TypeLetter(name), letter) << name.toStdString();
}

TEST(BackupSetModel, SetsOfTheJobAllChosenAndToggledByTheirCheck)
{
    test::TempTree tree;
    // Two catalogs of Docs and one of Docs 2; the last must not show up, so the job name has to
    // match whole and not as a prefix.
    const QString full = test::writeCatalog(QStringLiteral("Docs"),
                                            QStringLiteral("20260102030405"), BackupMethod::Full);
    const QString incr = test::writeCatalog(
        QStringLiteral("Docs"), QStringLiteral("20260103030405"), BackupMethod::Incremental);
    test::writeCatalog(QStringLiteral("Docs 2"), QStringLiteral("20260102030405"),
                       BackupMethod::Full);
    // Only the full catalog gets a known modification time, which the date column shows as
    // 01/02/26 03:04:05 for 2 January 2026, month first.
    test::setModified(QDir(cCatalog::CatalogFolder()).filePath(full),
                      QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));

    BackupSetModel model;
    // Fatal mode stops the test as soon as any row insertion or data change breaks the item-model
    // contract.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    model.pInitBackupSets(QStringLiteral("Docs"), cCatalog());
    model.pInitBackupSets(QStringLiteral("Docs"), cCatalog()); // appended, numbered on
    EXPECT_EQ(column(model, BackupSetModel::No), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(column(model, BackupSetModel::Type), (QStringList{"F", "I", "F", "I"}));
    EXPECT_EQ(column(model, BackupSetModel::CatName), (QStringList{full, incr, full, incr}));
    EXPECT_EQ(column(model, BackupSetModel::BackupDate).first(),
              QStringLiteral("01/02/26 03:04:05"));
    // The size column stays empty for every row.
    EXPECT_EQ(column(model, BackupSetModel::BackupSize), (QStringList{"", "", "", ""}));
    // Every set starts ticked, shown by the CHECK image key of its first column.
    EXPECT_EQ(column(model, BackupSetModel::SetChosen, BackupSetModel::ImageKeyRole),
              (QStringList{"CHECK", "CHECK", "CHECK", "CHECK"}));
    EXPECT_EQ(model.headerData(BackupSetModel::BackupDate, Qt::Horizontal).toString(),
              QStringLiteral("Backup Date/Time"));

    // Cleared and loaded once, so rows 0 and 1 are the full and the incremental set.
    model.clear();
    model.pInitBackupSets(QStringLiteral("Docs"), cCatalog());
    ASSERT_EQ(model.rowCount(), 2);
    // A click elsewhere changes nothing; on the check it toggles, twice brings it back.
    EXPECT_TRUE(model.RequestEdit(0, BackupSetModel::Type));
    EXPECT_EQ(model.ChosenCatalogs(), (QStringList{full, incr}));
    // Unticking row 0 leaves only the incremental catalog chosen, and that row's image key turns
    // to UNCHECK.
    EXPECT_TRUE(model.RequestEdit(0, BackupSetModel::SetChosen));
    EXPECT_EQ(model.ChosenCatalogs(), QStringList{incr});
    EXPECT_EQ(model.data(model.index(0, 0), BackupSetModel::ImageKeyRole).toString(),
              QStringLiteral("UNCHECK"));
    model.RequestEdit(0, BackupSetModel::SetChosen);
    EXPECT_EQ(model.data(model.index(0, 0), BackupSetModel::ImageKeyRole).toString(),
              QStringLiteral("CHECK"));
    // The view's check (click or Space) goes through setData; nothing is editable.
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    // A text edit of the Type column is refused, unlike the check-state change just above.
    EXPECT_FALSE(
        model.setData(model.index(1, BackupSetModel::Type), QStringLiteral("X"), Qt::EditRole));
    // Row 0 is ticked again and row 1 unticked, so only the full catalog stays chosen.
    EXPECT_EQ(model.ChosenCatalogs(), QStringList{full});
    model.RequestEdit(0, BackupSetModel::SetChosen);
    // Unticking row 0 as well leaves no set chosen.
    EXPECT_FALSE(model.AnyChosen());
    // No column of the row is editable; the ticks change through RequestEdit and setData.
    for (int c = 0; c < BackupSetModel::ColumnCount; ++c)
        EXPECT_FALSE(model.flags(model.index(0, c)) & Qt::ItemIsEditable);
}

TEST(BackupSetModel, PageHeaders)
{
    // Only pages 2, 4, 5, 6 and 7 have a header with a title, icon key and description; 0, 1, 3
    // and 8 get none.
    EXPECT_EQ(HeaderFor(2)->title, QStringLiteral("Backup Name"));
    EXPECT_EQ(HeaderFor(4)->iconKey, QStringLiteral("DEST"));
    EXPECT_EQ(
        HeaderFor(5)->description,
        QStringLiteral(
            "You can choose how you want to restore files that already exist on your computer."));
    EXPECT_EQ(HeaderFor(6)->title, QStringLiteral("Backup Set"));
    EXPECT_EQ(HeaderFor(7)->title, QStringLiteral("Restore Filter"));
    for (int none : {0, 1, 3, 8})
        EXPECT_FALSE(HeaderFor(none).has_value()) << none;
}
