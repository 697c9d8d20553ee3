// The options dialog over real settings: what it loads and stores, the pages, the log viewer's
// Browse, the scheduler's autostart entry (written only in the XDG autostart folder), Cancel,
// and the grid lines of the main window; the about box and help.

#include "shell/tests/ShellFakes.h"
#include "shell/tests/ShellTestJobs.h"

#include "shell/AutostartEntry.h"
#include "shell/JobMenus.h"
#include "shell/frmOption.h"
#include "shell/mHelp.h"

#include "core/QuorinPaths.h"
#include "job/SqlStatement.h"
#include "job/cJobStore.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace quorin;
using namespace quorin::test;

namespace {

// Fixture: points HOME, XDG_CONFIG_HOME and the install folder into a temporary tree, loads the
// program settings, and gives each dialog scripted prompts that record what was asked or told.
class Options : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every place a start-up entry could land lies in this tree.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "QUORIN_INSTALL_DIR"})
            saved.push_back({name, qgetenv(name)});
        // The old values were kept just above, so TearDown can put them back after these changes.
        qputenv("HOME", tree.folder(QStringLiteral("user")).toUtf8());
        qputenv("XDG_CONFIG_HOME", tree.path(QStringLiteral("user/.config")).toUtf8());
        // The install folder's name holds a double quote, a $ and a %, so the autostart entry's
        // Exec line must escape all three.
        qputenv("QUORIN_INSTALL_DIR",
                tree.path(QStringLiteral("install dir/with \"quotes\" $HOME 100%")).toUtf8());
        settings.Load();
    }
    void TearDown() override
    {
        // Restores each variable to the value read in SetUp.
        for (const auto &[name, value] : saved)
            qputenv(name, value);
    }

    // Finds a named child of the given type. A missing one fails the test with its name, and
    // nullptr is still returned.
    template <typename T> T *child(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString entryPath() const
    {
        return tree.path(QStringLiteral("user/.config/autostart/Ferrovale.desktop"));
    }
    // Every file under the tree's home, as relative paths.
    QStringList homeFiles() const
    {
        QStringList files;
        const QDir home(tree.path(QStringLiteral("user")));
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << home.relativeFilePath(it.next());
        return files;
    }

    TempTree tree;
    // Each variable's name, paired with the value it had before the test.
    std::vector<std::pair<const char *, QByteArray>> saved;
    // The shared settings handed to every dialog. Tests load a separate cProgramSettings to see
    // what actually reached the store.
    cProgramSettings settings;
    ScriptedPrompts prompts;
};

TEST_F(Options, LoadsTheStoredValuesAndShowsOnePageAtATime)
{
    // The values are set, saved and loaded again, so the dialog shows what came back from the
    // store.
    settings.setLogViewerExec(QStringLiteral("/usr/bin/less"));
    settings.setTempLocation(QStringLiteral("/var/tmp/quorin"));
    settings.setVerifyBackup(false);
    settings.setAlwaysOverwrite(true);
    settings.setThreadPriority(5);
    settings.setEnableAutoExclude(false);
    settings.setShowWelcome(false);
    settings.Save();
    settings.Load();

    frmOption dialog(settings, prompts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ferrovale Options"));
    EXPECT_EQ(child<QLineEdit>(dialog, "txtLogViewerExec")->text(),
              QStringLiteral("/usr/bin/less"));
    EXPECT_TRUE(child<QRadioButton>(dialog, "optCustomizedTempLoc")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "txtTempLocation")->text(),
              QStringLiteral("/var/tmp/quorin"));
    EXPECT_TRUE(child<QRadioButton>(dialog, "optNoVerify")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "optAlwaysOverwrite")->isChecked());
    EXPECT_EQ(child<QSlider>(dialog, "slideThread")->value(), 5);
    EXPECT_EQ(child<QLabel>(dialog, "lblThread")->text(), QStringLiteral("High"));
    EXPECT_FALSE(child<QCheckBox>(dialog, "chkEnableAutoExclude")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "chkShowWelcome")->isChecked());
    // The splash option was not touched and is expected to be ticked.
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkShowSplashScreen")->isChecked());

    const struct
    {
        int entry;
        const char *title;
        const char *frame;
    } pages[] = {{1, "Backup", "frameBackup"},
                 {2, "Restore", "frameRestore"},
                 {3, "Exclude", "frameExclude"},
                 {0, "General", "frameGeneral"}};
    // The pages are visited out of list order and then back to General, so each selection must
    // switch both the title and the visible frame.
    auto *categories = child<QListWidget>(dialog, "lstCategory");
    ASSERT_EQ(categories->count(), 4);
    EXPECT_EQ(categories->item(1)->text(), QStringLiteral("Backup Settings"));
    // The dialog is shown first because isVisible is false for widgets of a hidden window.
    dialog.show();
    for (const auto &page : pages) {
        categories->setCurrentRow(page.entry);
        EXPECT_EQ(child<QLabel>(dialog, "lblTitle")->text(), QString::fromLatin1(page.title));
        EXPECT_TRUE(child<QWidget>(dialog, page.frame)->isVisible()) << page.frame;
    }
    const struct
    {
        int level;
        const char *text;
    } levels[] = {
        {1, "Idle"}, {2, "Below normal"}, {3, "Normal"}, {4, "Above normal"}, {5, "High"}};
    // Slider values 1 to 5 each have their own label. The loaded value, 5, already showed "High".
    for (const auto &l : levels) {
        child<QSlider>(dialog, "slideThread")->setValue(l.level);
        EXPECT_EQ(child<QLabel>(dialog, "lblThread")->text(), QString::fromLatin1(l.text));
    }
    // The auto-exclude list holds five entries, with the name in column 0 and the reason in column
    // 1.
    auto *excludes = child<QTreeWidget>(dialog, "lstAutoExclude");
    ASSERT_EQ(excludes->topLevelItemCount(), 5);
    EXPECT_EQ(excludes->topLevelItem(0)->text(0), QStringLiteral("/swap.img"));
    EXPECT_EQ(excludes->topLevelItem(0)->text(1), QStringLiteral("Power management"));
    EXPECT_EQ(excludes->headerItem()->text(0), QStringLiteral("File/Folder Name"));
}

TEST_F(Options, OkStoresEveryOptionAndWritesTheAutostartEntryThere)
{
    frmOption dialog(settings, prompts);
    // The grid-lines signal carries the new setting as its first argument, read below as
    // grid[0][0].
    QSignalSpy grid(&dialog, &frmOption::GridLinesChanged);
    EXPECT_EQ(child<QCheckBox>(dialog, "chkLaunchWinStartup")->text(),
              QStringLiteral("Launch Ferrovale 5 minutes after you log in"));
    child<QCheckBox>(dialog, "chkLaunchWinStartup")->setChecked(true);
    child<QCheckBox>(dialog, "chkUseGrid")->setChecked(true);
    child<QCheckBox>(dialog, "chkShowQuitMessage")->setChecked(false);
    child<QRadioButton>(dialog, "optCustomizedTempLoc")->setChecked(true);
    child<QLineEdit>(dialog, "txtTempLocation")->clear(); // custom but empty: auto-select
    child<QRadioButton>(dialog, "optNoVerify")->setChecked(true);
    child<QRadioButton>(dialog, "optAlwaysOverwrite")->setChecked(true);
    child<QSlider>(dialog, "slideThread")->setValue(2);
    child<QCheckBox>(dialog, "chkEnableAutoExclude")->setChecked(false);
    child<QLineEdit>(dialog, "txtLogViewerExec")->setText(QStringLiteral("/usr/bin/mousepad"));
    // A mouse click on OK, so the dialog's own accept path runs.
    QTest::mouseClick(child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(grid.size(), 1);
    EXPECT_TRUE(grid[0][0].toBool());

    // A separate object loaded from the store shows what OK saved.
    cProgramSettings stored;
    stored.Load();
    EXPECT_TRUE(stored.LaunchWinStartup());
    EXPECT_TRUE(stored.UseGrid());
    EXPECT_FALSE(stored.ShowQuitMessage());
    // The emptied custom folder is stored as an empty location. Reopened, the dialog picks
    // auto-select and disables the text field.
    EXPECT_TRUE(stored.TempLocation().isEmpty());
    EXPECT_FALSE(stored.VerifyBackup());
    EXPECT_TRUE(stored.AlwaysOverwrite());
    EXPECT_EQ(stored.ThreadPriority(), 2);
    EXPECT_FALSE(stored.EnableAutoExclude());
    EXPECT_EQ(stored.LogViewerExec(), QStringLiteral("/usr/bin/mousepad"));
    frmOption reopened(settings, prompts);
    EXPECT_TRUE(child<QRadioButton>(reopened, "optAutoSelectTempLoc")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(reopened, "txtTempLocation")->isEnabled());

    // The entry runs the scheduler from the install folder with /WAIT, its path quoted.
    EXPECT_EQ(homeFiles(), QStringList{QStringLiteral(".config/autostart/Ferrovale.desktop")});
    const QByteArray entry = TempTree::read(entryPath());
    // In the expected Exec path, inside the quotes a " is written as \\" and $ as \\$, and % is
    // written as %%. The C++ escapes double each backslash again.
    const QString program = tree.path(
        QStringLiteral("install dir/with \\\\\"quotes\\\\\" \\\\$HOME 100%%/QuorinSchedule"));
    EXPECT_TRUE(entry.contains(("\nExec=\"" + program + "\" /WAIT\n").toUtf8()))
        << entry.toStdString();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n"));
    // Writing the entry brings up no prompt.
    EXPECT_TRUE(prompts.asked().empty());

    // Unticked: the entry goes; without one nothing is said.
    for (int round = 0; round < 2; ++round) {
        // A new dialog each round over the same settings. The first round removes the entry; the
        // second starts with no entry.
        frmOption again(settings, prompts);
        child<QCheckBox>(again, "chkLaunchWinStartup")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(again, "cmdOK"), Qt::LeftButton);
        EXPECT_FALSE(QFile::exists(entryPath()));
    }
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(Options, CancelChangesNothingAndAnEntryThatCannotBeWrittenIsSaid)
{
    // An entry exists before the dialog opens, and its bytes are kept to show that Cancel leaves
    // it alone.
    ASSERT_TRUE(AutostartEntry::Create());
    const QByteArray before = TempTree::read(entryPath());
    {
        // The dialog lives only in this block, so it is destroyed before the store is read.
        frmOption dialog(settings, prompts);
        child<QCheckBox>(dialog, "chkUseGrid")->setChecked(true);
        child<QCheckBox>(dialog, "chkLaunchWinStartup")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(dialog, "cmdCancel"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    cProgramSettings stored;
    stored.Load();
    EXPECT_FALSE(stored.UseGrid());
    EXPECT_EQ(TempTree::read(entryPath()), before);

    // The configuration folder is a file: nothing can be written, and nothing is written elsewhere.
    QFile::remove(entryPath());
    // The .config folder is replaced by a file of the same name, so no autostart folder can be
    // made beneath it.
    QDir(tree.path(QStringLiteral("user/.config"))).removeRecursively();
    tree.file(QStringLiteral("user/.config"), "not a folder");
    frmOption dialog(settings, prompts);
    child<QCheckBox>(dialog, "chkLaunchWinStartup")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    // The failure is reported in exactly one message.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0]->message.text, QStringLiteral("Unable to create shortcut"));
    EXPECT_EQ(prompts.asked()[0]->message.title, QStringLiteral("Ferrovale"));
    // Only the .config file itself is left in the home, so nothing was written anywhere else.
    EXPECT_EQ(homeFiles(), QStringList{QStringLiteral(".config")});
}

// An entry that is there and cannot be removed is said once the options are saved: the option
// is off, and the user learns the scheduler would still start at login. The entry's path is a
// folder holding a file, which cannot be unlinked by root either (a read-only autostart folder
// does not stop root).
TEST_F(Options, AnEntryThatCannotBeRemovedIsSaidOnceTheOptionsAreSaved)
{
    // Records what the store held when the message came.
    struct StoreWhenTold : ScriptedPrompts
    {
        // Reads the stored launch option at the moment the message comes, then passes the message
        // on so that it is still recorded.
        void tell(QWidget *parent, const Message &message) override
        {
            cProgramSettings stored;
            stored.Load();
            launchStored.push_back(stored.LaunchWinStartup());
            ScriptedPrompts::tell(parent, message);
        }
        std::vector<bool> launchStored;
    } told;
    // The option is stored on, matching an entry that exists.
    settings.setLaunchWinStartup(true);
    settings.Save();
    // A file under the entry's path makes that path a non-empty folder, which cannot be removed as
    // the entry.
    tree.file(QStringLiteral("user/.config/autostart/Ferrovale.desktop/kept"), "in the way");

    frmOption dialog(settings, told);
    QSignalSpy grid(&dialog, &frmOption::GridLinesChanged);
    child<QCheckBox>(dialog, "chkLaunchWinStartup")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(told.asked().size(), 1u);
    EXPECT_EQ(told.asked()[0]->kind, ScriptedPrompts::Asked::Kind::Told);
    EXPECT_EQ(told.asked()[0]->message.title, QStringLiteral("Ferrovale"));
    EXPECT_EQ(told.asked()[0]->message.text, QStringLiteral("Unable to delete shortcut"));
    EXPECT_EQ(told.asked()[0]->message.buttons, QList{ScriptedPrompts::Button::Ok});
    EXPECT_EQ(told.asked()[0]->message.icon, ScriptedPrompts::Icon::None);
    // The stored option was already off when the message came, so the save happened before the
    // user was told.
    EXPECT_EQ(told.launchStored, std::vector<bool>{false});
    EXPECT_FALSE(settings.LaunchWinStartup());
    // The save still counts as done: the grid signal is sent once, and the folder stays in place.
    EXPECT_EQ(grid.size(), 1);
    EXPECT_TRUE(QFileInfo(entryPath()).isDir());
}

// A save that fails (the store cannot take the options) changes nothing outside the dialog:
// not the shared settings, not the autostart entry, not the job list; Cancel then discards.
TEST_F(Options, AFailedSaveChangesNothingOutsideTheDialog)
{
    settings.setLaunchWinStartup(true);
    settings.Save();
    ASSERT_TRUE(AutostartEntry::Create());
    const QByteArray entry = TempTree::read(entryPath());
    {
        // The database handle lives only in this block, so it is closed before the dialog saves.
        SqlDatabase db(cJobStore::DefaultDatabasePath());
        // Without the settings table, the dialog's save fails.
        SqlStatement::exec(db.get(), "DROP TABLE settings");
    }
    frmOption dialog(settings, prompts);
    dialog.show();
    QSignalSpy grid(&dialog, &frmOption::GridLinesChanged);
    child<QCheckBox>(dialog, "chkLaunchWinStartup")->setChecked(false);
    child<QCheckBox>(dialog, "chkUseGrid")->setChecked(true);
    child<QLineEdit>(dialog, "txtLogViewerExec")->setText(QStringLiteral("/usr/bin/mousepad"));
    QTest::mouseClick(child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_TRUE(prompts.asked()[0]->message.text.startsWith(
        QStringLiteral("The options could not be saved.")));
    // After the failed save the dialog stays open, and no grid signal is sent.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(TempTree::read(entryPath()), entry) << "the autostart entry stays";
    EXPECT_TRUE(settings.LaunchWinStartup());
    EXPECT_FALSE(settings.UseGrid());
    EXPECT_NE(settings.LogViewerExec(), QStringLiteral("/usr/bin/mousepad"));
    EXPECT_EQ(grid.size(), 0);

    // Cancel after the failure leaves the shared settings and the entry as they were.
    QTest::mouseClick(child<QPushButton>(dialog, "cmdCancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(settings.LaunchWinStartup());
    EXPECT_FALSE(settings.UseGrid());
    EXPECT_TRUE(QFile::exists(entryPath()));
}

TEST_F(Options, BrowseChoosesTheLogViewer)
{
    frmOption dialog(settings, prompts);
    QTest::mouseClick(child<QPushButton>(dialog, "cmdBrowse"), Qt::LeftButton);
    // The click leaves a file question pending in the scripted prompts. Answering it lets the
    // dialog carry on.
    ASSERT_NE(prompts.current(), nullptr);
    EXPECT_EQ(prompts.current()->message.title, QStringLiteral("Select Log Viewer"));
    // With no file chosen, the field is expected to read "xdg-open".
    ASSERT_TRUE(prompts.answerFile(std::nullopt));
    EXPECT_EQ(child<QLineEdit>(dialog, "txtLogViewerExec")->text(), QStringLiteral("xdg-open"));
    QTest::mouseClick(child<QPushButton>(dialog, "cmdBrowse"), Qt::LeftButton);
    ASSERT_TRUE(prompts.answerFile(QStringLiteral("/usr/bin/featherpad")));
    EXPECT_EQ(child<QLineEdit>(dialog, "txtLogViewerExec")->text(),
              QStringLiteral("/usr/bin/featherpad"));
}

TEST_F(Options, GridLinesReachTheMainWindowOnlyThroughOk)
{
    // A window of its own over the fixture's tree, holding the settings the options write.
    MainWindowRig rig;
    rig.window->show();
    auto *grid = rig.window->findChild<QTableView *>(QStringLiteral("grdSummary"));
    EXPECT_FALSE(grid->showGrid());
    for (const char *button : {"cmdCancel", "cmdOK"}) {
        // Options is opened through the window's action, so the dialog is a child of the window
        // and findChild can reach it.
        rig.window->menus().action(QStringLiteral("OPTIONS"))->trigger();
        // The previous round's dialog was deleted, so this finds the one just opened.
        auto *dialog = rig.window->findChild<frmOption *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        child<QCheckBox>(*dialog, "chkUseGrid")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(*dialog, button), Qt::LeftButton);
        // Only OK passes the grid setting on to the table. After Cancel the grid stays off.
        EXPECT_EQ(grid->showGrid(), QByteArray(button) == "cmdOK") << button;
        delete dialog; // closed dialogs delete themselves later
    }
    // The next start shows the grid lines the options keep.
    MainWindowRig restarted;
    // A new rig reads the stored settings, so the grid lines saved by OK show from the start.
    EXPECT_TRUE(
        restarted.window->findChild<QTableView *>(QStringLiteral("grdSummary"))->showGrid());
}

TEST_F(Options, AboutBoxAndHelp)
{
    MainWindowRig rig;
    rig.window->show();
    rig.window->menus().action(QStringLiteral("mnuAboutFerrovale"))->trigger();
    // The about box is looked up among the window's children by its object name.
    auto *about = rig.window->findChild<QDialog *>(QStringLiteral("frmAboutUs"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Ferrovale"));
    EXPECT_EQ(child<QLabel>(*about, "lblProduct")->text(),
              QStringLiteral("Quorin Ferrovale for Linux"));
    EXPECT_TRUE(child<QLabel>(*about, "lblVersion")->text().startsWith(QStringLiteral("Version ")));
    QTest::mouseClick(child<QPushButton>(*about, "cmdClose"), Qt::LeftButton);
    // Close hides the about box.
    EXPECT_FALSE(about->isVisible());

    // No pages in the install folder: the user is told, no window opens.
    rig.window->menus().action(QStringLiteral("mnuContents"))->trigger();
    // Exactly one message comes when the pages are missing.
    ASSERT_EQ(rig.prompts.asked().size(), 1u);
    EXPECT_EQ(rig.prompts.asked()[0]->message.text, QStringLiteral("Help File Not Found!"));
    EXPECT_EQ(rig.prompts.asked()[0]->message.title, QStringLiteral("Ferrovale"));

    // The page goes in the help folder under the install folder set in SetUp. Its <b> markup must
    // not appear in the shown text.
    tree.file(QStringLiteral("install dir/with \"quotes\" $HOME 100%/help/index.html"),
              "<html><body><h2>Quorin <b>Ferrovale</b></h2></body></html>");
    rig.window->menus().action(QStringLiteral("mnuContents"))->trigger();
    rig.window->menus().action(QStringLiteral("mnuContents"))->trigger(); // the same window again
    // Looking up every frmHelp child shows that the second trigger reused the first window.
    const auto windows = rig.window->findChildren<QDialog *>(QStringLiteral("frmHelp"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    // The browser's plain text holds the heading without its markup.
    EXPECT_TRUE(child<QTextBrowser>(*windows[0], "txtHelp")
                    ->toPlainText()
                    .contains(QStringLiteral("Quorin Ferrovale")));
}

} // namespace
