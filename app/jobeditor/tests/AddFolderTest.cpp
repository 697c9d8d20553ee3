// The add-folder dialog: the entries its choices build, what it refuses, and the dialog itself
// (OK, Cancel, what each showing resets).

#include "jobeditor/dialogs/frmAddFolder.h"

#include "kit/tests/ScriptedPrompts.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QMouseEvent>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// The dialog shown over an owner window, as the job editor shows it.
struct ShownDialog
{
    // The owner is shown before the dialog, so the dialog opens over a visible window.
    ShownDialog()
    {
        owner.show();
        dialog.Show();
    }
    // The members are built in order, so the prompts and the owner exist before the dialog that
    // takes them, and the dialog is destroyed first.
    test::ScriptedPrompts prompts;
    QWidget owner;
    frmAddFolder dialog{prompts, &owner};
};

} // namespace

// Each case starts from folder "/Work" with both dates on 2026-06-01, changes some choices, and
// expects either an entry or a problem text, with the other one empty.
TEST(AddFolderEntry, EntriesAndRefusalsByTable)
{
    struct Case
    {
        const char *what;
        std::function<void(AddFolderChoice &)> choose;
        QString entry;
        QString problem;
    };
    const QString noFolder = QStringLiteral("Please choose a folder.");
    const QString badPattern = QStringLiteral("The file pattern must not contain \"/\" or \"..\".");
    const Case cases[] = {
        {"the initial choices", [](AddFolderChoice &) {}, "/Work/* /SUBDIR", {}},
        {"the root",
         [](AddFolderChoice &c) {
             c.folder = "/";
             c.pattern = "*.doc";
             c.exclude = true;
         },
         "/*.doc /EXCLUDE",
         {}},
        {"an exclusion leaves out the criteria",
         [](AddFolderChoice &c) {
             // An exclusion drops the modified and date criteria from the entry.
             c.exclude = true;
             c.modifiedOnly = true;
             c.dateFilter = true;
         },
         "/Work/* /EXCLUDE",
         {}},
        {"every criterion in its order",
         [](AddFolderChoice &c) {
             // The switches follow in a fixed order, and dates are written month/day/two-digit
             // year.
             c.modifiedOnly = true;
             c.readOnlyOnly = true;
             c.dateFilter = true;
             c.from = QDate(2026, 1, 2);
             c.to = QDate(2026, 12, 31);
         },
         "/Work/* /SUBDIR /MODIFIED /READONLY /AFTER:01/02/26 /BEFORE:12/31/26",
         {}},
        {"files not accessed",
         [](AddFolderChoice &c) {
             c.modifiedOnly = true;
             c.dateFilter = true;
             // With filesDated false, the date filter becomes days not accessed; the untouched day
             // count is written as 030, three digits.
             c.filesDated = false;
         },
         "/Work/* /SUBDIR /MODIFIED /ACCESSDAY:030",
         {}},
        {"0 days",
         [](AddFolderChoice &c) {
             c.dateFilter = true;
             c.filesDated = false;
             // 0 and 999 are the bounds of the day count, both padded to three digits.
             c.days = 0;
         },
         "/Work/* /SUBDIR /ACCESSDAY:000",
         {}},
        {"999 days",
         [](AddFolderChoice &c) {
             // Without subdirectories, no /SUBDIR is written.
             c.subdirectories = false;
             c.dateFilter = true;
             c.filesDated = false;
             c.days = 999;
         },
         "/Work/* /ACCESSDAY:999",
         {}},
        {"a name without wildcards",
         [](AddFolderChoice &c) { c.pattern = "report.txt"; },
         "/Work/report.txt /SUBDIR",
         {}},
        {"no folder", [](AddFolderChoice &c) { c.folder.clear(); }, {}, noFolder},
        {"a folder that is no path",
         [](AddFolderChoice &c) { c.folder = ":computer"; },
         {},
         noFolder},
        {"a pattern with a folder",
         [](AddFolderChoice &c) { c.pattern = "sub/*"; },
         {},
         badPattern},
        {"a pattern with switch text",
         [](AddFolderChoice &c) { c.pattern = "* /EXCLUDE"; },
         {},
         badPattern},
        {"a pattern going up",
         [](AddFolderChoice &c) {
             // ".." is refused even inside an exclusion.
             c.pattern = "..*";
             c.exclude = true;
         },
         {},
         badPattern},
        {"the folder itself", [](AddFolderChoice &c) { c.pattern = "."; }, {}, badPattern},
        {"an empty pattern",
         [](AddFolderChoice &c) { c.pattern = " "; },
         {},
         "Please type the files to select, for example * for all files."},
        {"a reversed range",
         [](AddFolderChoice &c) {
             c.dateFilter = true;
             c.from = QDate(2026, 5, 2);
             c.to = QDate(2026, 5, 1);
         },
         {},
         "The first date is later than the second. Please choose the earlier date first."},
        {"a year the entry cannot carry",
         [](AddFolderChoice &c) {
             // Two-digit years cover 1930 to 2029; the last day of 1929 is one day too early.
             c.dateFilter = true;
             c.from = QDate(1929, 12, 31);
             c.to = QDate(2026, 5, 1);
         },
         {},
         "Please choose dates from 01/01/1930 to 12/31/2029."},
        {"the last year it can",
         [](AddFolderChoice &c) {
             // Both ends of that range are accepted and written as 30 and 29.
             c.dateFilter = true;
             c.from = QDate(1930, 1, 1);
             c.to = QDate(2029, 12, 31);
         },
         "/Work/* /SUBDIR /AFTER:01/01/30 /BEFORE:12/31/29",
         {}},
    };
    for (const Case &c : cases) {
        // Each case builds from a fresh choice, so no case sees another's changes.
        AddFolderChoice choice;
        choice.folder = QStringLiteral("/Work");
        choice.from = choice.to = QDate(2026, 6, 1);
        c.choose(choice);
        const AddFolderResult result = buildFolderEntry(choice);
        EXPECT_EQ(result.entry, c.entry) << c.what;
        EXPECT_EQ(result.problem, c.problem) << c.what;
    }
}

TEST(AddFolderDialog, OkCancelAndWhatEachShowingResets)
{
    test::TempTree tree(test::TempTree::Home::Leave);
    // A real Work folder on disk is needed for the dialog to choose.
    const QString work = tree.folder(QStringLiteral("Work"));
    ShownDialog shown;
    frmAddFolder &dialog = shown.dialog;
    const test::ScriptedPrompts &prompts = shown.prompts;

    // OK without a folder says so and stays open.
    QTest::mouseClick(dialog.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // The refusal goes through the scripted prompts, which record it instead of showing a message
    // box.
    ASSERT_EQ(prompts.told().size(), 1u);
    EXPECT_EQ(prompts.told()[0].title, QStringLiteral("Add Folders"));
    EXPECT_EQ(prompts.told()[0].text, QStringLiteral("Please choose a folder."));

    dialog.ChooseFolder(work);
    dialog.findChild<QCheckBox *>("chkModifiedFiles")->setChecked(true);
    dialog.findChild<QCheckBox *>("chkDateFiles")->setChecked(true);
    // The date panel appears when the date filter is ticked; choosing "not accessed" hides the
    // date edit.
    EXPECT_TRUE(dialog.findChild<QWidget *>("picDateFiles")->isVisible());
    dialog.findChild<QRadioButton *>("optFilesNotAccessed")->setChecked(true);
    EXPECT_FALSE(dialog.findChild<QDateEdit *>("ccrpDtFrom")->isVisible());
    auto *days = dialog.findChild<QSpinBox *>("txtLongNotAccessed");
    days->setValue(7);
    // A valid OK accepts and hides the dialog, and FileMask gives the entry, with 7 days written
    // as 007.
    QTest::mouseClick(dialog.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FileMask(), work + QStringLiteral("/* /SUBDIR /MODIFIED /ACCESSDAY:007"));

    // The next showing keeps the folder and the days, not the criteria; Cancel gives nothing.
    dialog.Show();
    // Showing again resets the entry and the criteria but keeps the chosen folder and the day
    // count.
    EXPECT_TRUE(dialog.FileMask().isEmpty());
    EXPECT_FALSE(dialog.findChild<QCheckBox *>("chkModifiedFiles")->isChecked());
    EXPECT_FALSE(dialog.findChild<QWidget *>("picDateFiles")->isVisible());
    EXPECT_EQ(days->value(), 7);
    dialog.findChild<QRadioButton *>("optExclude")->setChecked(true);
    // Choosing to exclude hides the criteria frame, matching the table, where exclusions carry no
    // criteria.
    EXPECT_FALSE(dialog.findChild<QWidget *>("frmCriteria")->isVisible());
    dialog.findChild<QLineEdit *>("txtFile")->setText(QStringLiteral("*.tmp"));
    QTest::mouseClick(dialog.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.FileMask(), work + QStringLiteral("/*.tmp /EXCLUDE"));

    dialog.Show();
    QTest::mouseClick(dialog.findChild<QPushButton *>("cmdCancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel rejects the dialog and leaves no entry.
    EXPECT_TRUE(dialog.FileMask().isEmpty());
}

// A folder deep down a long path neither widens the dialog past where it was nor loses a letter
// of the entry OK builds.
TEST(AddFolderDialog, ALongPathKeepsTheDialogsWidth)
{
    test::TempTree tree(test::TempTree::Home::Leave);
    QString relative = QStringLiteral("Work");
    // Twelve levels of 240 letters each, 'a' to 'l', make a path of nearly 3,000 characters.
    for (int level = 0; level < 12; ++level)
        relative += QLatin1Char('/') + QString(240, QLatin1Char('a' + level));
    const QString deep = tree.folder(relative);
    ShownDialog shown;
    frmAddFolder &dialog = shown.dialog;
    // The width is recorded only once the window is exposed, so it is the width actually shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int width = dialog.width();

    dialog.ChooseFolder(deep);
    // The layout requests climb a level each round, from the label up to the dialog.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_LE(dialog.width(), width);
    EXPECT_LE(dialog.minimumSizeHint().width(), width);
    EXPECT_EQ(dialog.Choice().folder, deep);
    // The full path is still in the label's tooltip, whatever the label itself shows.
    EXPECT_TRUE(dialog.findChild<QLabel *>("lblPath")->toolTip().contains(deep));
    QTest::mouseClick(dialog.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.FileMask(), deep + QStringLiteral("/* /SUBDIR"));
}

// Folders come and go beside the one under the pointer while the dialog is open: the rows
// sorted in and taken out above it move the tree by as much, so the folder clicked is the
// folder picked.
TEST(AddFolderDialog, TheRowClickedIsTheRowPickedWhileFoldersComeAndGo)
{
    test::TempTree tree(test::TempTree::Home::Leave);
    const QString work = tree.folder(QStringLiteral("Work"));
    // Names are a letter and a two-digit number, such as "m07", so they sort by number within each
    // letter.
    const auto name = [](char letter, int number) {
        return QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(number, 2, 10, QLatin1Char('0'));
    };
    // m00 to m39 sort in order, which puts the aim, m30, at row 30.
    for (int i = 0; i < 40; ++i)
        tree.folder(QStringLiteral("Work/") + name('m', i));
    const QString aim = work + QLatin1Char('/') + name('m', 30);
    ShownDialog shown;
    frmAddFolder &dialog = shown.dialog;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto &view = *dialog.findChild<QTreeView *>(QStringLiteral("ExplorerTreeView1"));
    auto &folders = *qobject_cast<QFileSystemModel *>(view.model());

    // Work is chosen and opened; once its folders are read and sorted, the aim is put in the
    // middle of the tree and the pointer rests on it.
    dialog.ChooseFolder(work);
    const QModelIndex workIndex = folders.index(work);
    view.expand(workIndex);
    // The folder model reads and sorts in the background, so the test waits for the row count and
    // the aim's row.
    const auto sortedAt = [&](int count, int row) {
        return test::waitFor([&] {
            return folders.rowCount(workIndex) == count && folders.index(aim).row() == row;
        });
    };
    ASSERT_TRUE(sortedAt(40, 30));
    view.scrollTo(folders.index(aim), QAbstractItemView::PositionAtCenter);
    const QPoint pointer = view.visualRect(folders.index(aim)).center();
    ASSERT_TRUE(view.viewport()->rect().contains(pointer));
    // A mouse move with no button puts the pointer over the aim row, as a user hovering it would.
    QMouseEvent move(QEvent::MouseMove, pointer, view.viewport()->mapToGlobal(pointer),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);

    // Twelve folders come before it, then five of those before it go.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(QDir(work).mkdir(name('a', i)));
    ASSERT_TRUE(sortedAt(52, 42));
    // Removing m00 to m04, all before the aim, moves it up to row 37.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(QDir(work).rmdir(name('m', i)));
    ASSERT_TRUE(sortedAt(47, 37));

    // The row under the unmoved pointer is still the aim, so the view scrolled by as many rows as
    // were added and removed above it.
    EXPECT_EQ(folders.filePath(view.indexAt(pointer)), aim);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointer);
    EXPECT_EQ(dialog.Choice().folder, aim);
}
