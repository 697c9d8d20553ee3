// The job editor: tabs and banners, the order of the checks on Save and the tab each selects,
// saving and cancelling, a job that vanished, and the entry point the main window calls.

#include "jobeditor/frmEditBackup.h"

#include "jobeditor/JobEditorEntry.h"
#include "jobeditor/tests/Controls.h"
#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/BalloonTip.h"
#include "kit/tests/RecordingValidation.h"
#include "kit/tests/ScriptedPrompts.h"

#include "job/cJobStore.h"

#include "testsupport/FakeRemovableVolumes.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::jobeditor;
using Tab = frmEditBackup::Tab;

namespace {

// Stores a job the tests later open by name: Save must keep or change its description, and the
// unchanged pages must write back its destination and include line.
void storeJob(const QString &name, const QString &description = QStringLiteral("Letters"))
{
    cJobSchedule entry;
    entry.Job().setJobName(name);
    entry.Job().setJobDescription(description);
    entry.Job().setDestinationPath(QStringLiteral("/media/backup"));
    cFileSelection selection;
    selection.AddInclude(QStringLiteral("/home/ann/Documents/* /SUBDIR"));
    entry.Job().setFileSelection(selection);
    cJobStore().SaveSchedule(entry, true);
}

// Builds one editor window over scripted prompts, recording validation, fake removable volumes and
// no disc writers, and keeps pointers to the first two so a test can read what the window told the
// user.
struct Editor
{
    Editor()
    {
        EditorServices services;
        auto prompts = std::make_unique<test::ScriptedPrompts>();
        auto validation = std::make_unique<test::RecordingValidation>();
        // The raw pointers are taken before the unique_ptrs are moved into services, because the
        // moved-from unique_ptrs are empty afterwards; the window then owns the objects, so these
        // pointers stay valid only while window lives.
        shownPrompts = prompts.get();
        messages = validation.get();
        services.prompts = std::move(prompts);
        services.validation = std::move(validation);
        services.volumes = std::make_shared<test::FakeRemovableVolumes>();
        // An empty list, so the editor sees no disc writers.
        services.writers = [] {
            return QList<BurnerDevice>();
        };
        window = std::make_unique<frmEditBackup>(std::move(services));
    }
    // Loads the stored job and shows the window.
    bool open(const QString &name)
    {
        // For a job that is not stored, InitJobEdit returns false and the window is never shown,
        // so the test can assert on that before touching any widget.
        if (!window->InitJobEdit(name))
            return false;
        window->show();
        return true;
    }
    // The stored job's folder is not on this machine: saved without creating it.
    void save()
    {
        QTest::mouseClick(window->findChild<QPushButton *>("cmdSave"), Qt::LeftButton);
        test::answerFolderQuestion(*shownPrompts);
    }
    // The header label holds the selected page's title and changes on every tab switch.
    QString banner() const { return window->findChild<QLabel *>("lblTitle")->text(); }

    // Owned by the window's services and read after an action to see which prompts and validation
    // messages appeared.
    test::ScriptedPrompts *shownPrompts;
    test::RecordingValidation *messages;
    std::unique_ptr<frmEditBackup> window;
};

} // namespace

TEST(JobEditor, TabsBannersAndTheLoadedJob)
{
    // Declared first, so it is destroyed after the editor and after everything the test stores.
    test::TempTree home;
    storeJob(QStringLiteral("Docs"));
    Editor editor;
    ASSERT_TRUE(editor.open(QStringLiteral("Docs")));

    auto *tabs = editor.window->findChild<QTabWidget *>("vbalDTabBackup");
    QStringList captions, keys;
    // Each tab carries a key in its tab data beside its caption, and both lists must keep the
    // pages' order.
    for (int i = 0; i < tabs->count(); ++i) {
        captions << tabs->tabText(i);
        keys << tabs->tabBar()->tabData(i).toString();
    }
    EXPECT_EQ(captions, (QStringList{"Name", "Source", "Destination", "Method", "Encryption",
                                     "Schedule", "Report"}));
    EXPECT_EQ(keys, (QStringList{"BNAME", "BSOURCE", "BDESTINATION", "BMETHOD", "BENCRYPTION",
                                 "BSCHEDULE", "BREPORT"}));

    // The window opens on the first tab, so the banner is the Name page's.
    EXPECT_EQ(editor.banner(), QStringLiteral("Backup Name"));
    const std::pair<Tab, QString> banners[] = {
        {Tab::Method, "How to Back Up"},
        {Tab::Source, "What to Back Up (Specify Folders/Files)"},
        {Tab::Destination, "Where to Back Up"},
        {Tab::Encryption, "Backup Protection"},
        {Tab::Schedule, "When to Back Up"},
        {Tab::Report, "Backup Report"},
    };
    for (const auto &[tab, title] : banners) {
        // The click lands at the centre of the rectangle found with int(tab), so the Tab values
        // must equal the tab positions for it to hit the intended page.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(int(tab)).center());
        EXPECT_EQ(editor.banner(), title);
    }
    // Report was the last tab clicked, so the description label holds the Report page's text.
    EXPECT_EQ(
        editor.window->findChild<QLabel *>("lblDescription")->text(),
        QStringLiteral("You can specify reports that will be produced during backup process."));
    EXPECT_FALSE(editor.window->findChild<QLabel *>("picBanner")->pixmap().isNull());

    auto *name = editor.window->findChild<QLineEdit *>("txtJobName");
    EXPECT_EQ(name->text(), QStringLiteral("Docs"));
    // An existing job keeps its name, so the box is loaded but disabled.
    EXPECT_FALSE(name->isEnabled());
    EXPECT_EQ(editor.window->NamePage().JobDescription(), QStringLiteral("Letters"));
    EXPECT_EQ(editor.window->DestinationPage().DestFolder(), QStringLiteral("/media/backup"));
}

TEST(JobEditor, SaveChecksThePagesInOrderAndShowsOnlyTheFirstProblem)
{
    test::TempTree home;
    storeJob(QStringLiteral("Docs"));
    struct Case
    {
        bool source, destination, encryption, schedule;
        Tab tab;
        QString text;
    };
    // Each case breaks some pages, and the expected tab and text belong to the first broken one in
    // the order Source, Destination, Encryption, Schedule; the second case, with Source and
    // Schedule broken, still reports only Source.
    const Case cases[] = {
        {true, true, true, true, Tab::Source, "Please choose folders/files you want to back up."},
        {true, false, false, true, Tab::Source, "Please choose folders/files you want to back up."},
        {false, true, true, true, Tab::Destination, "Please input destination folder."},
        {false, false, true, true, Tab::Encryption, "Please input password."},
        {false, false, false, true, Tab::Schedule,
         "Please select which day when you want to run the backup."},
    };
    for (const Case &c : cases) {
        // A new editor for each case, so the recorded messages start empty every time.
        Editor editor;
        ASSERT_TRUE(editor.open(QStringLiteral("Docs")));
        if (c.source)
            editor.window->SourcePage().TreeModel().Selection().SetLines({});
        if (c.destination)
            editor.window->DestinationPage().setDestFolder(QStringLiteral("  "));
        if (c.encryption)
            editor.window->EncryptionPage().setEncryptionMethod(2);
        if (c.schedule) {
            editor.window->SchedulePage().setOnDemand(false);
            editor.window->SchedulePage().setScheduleType(2);
        }
        editor.save();
        // Exactly one message, because Save stops at the first problem it finds.
        ASSERT_EQ(editor.messages->shown.size(), 1u) << c.text.toStdString();
        EXPECT_EQ(editor.messages->shown[0].text, c.text);
        EXPECT_EQ(editor.window->SelectedTab(), c.tab);
        EXPECT_TRUE(editor.window->isVisible());
        EXPECT_FALSE(editor.window->JobUpdated());
        // For the Source and Schedule problems, the box the message names must already be visible
        // when the message shows, which needs its tab selected first.
        if (c.tab == Tab::Source || c.tab == Tab::Schedule) {
            EXPECT_TRUE(editor.messages->shown[0].boxVisible); // shown once its tab is
        }
    }
    // None of the failed saves reached the store.
    EXPECT_EQ(cJobStore().GetSchedule(QStringLiteral("Docs"))->Job().JobDescription(),
              QStringLiteral("Letters"));
}

TEST(JobEditor, SaveStoresTheChangesAndCancelStoresNothing)
{
    test::TempTree home;
    storeJob(QStringLiteral("Docs"));
    {
        Editor editor;
        ASSERT_TRUE(editor.open(QStringLiteral("Docs")));
        auto *description = editor.window->findChild<QPlainTextEdit *>("txtJobDescription");
        description->clear();
        QTest::keyClicks(description, QStringLiteral("Changed, not saved"));
        // Cancel hides the window without writing, so the typed description never reaches the
        // store.
        QTest::mouseClick(editor.window->findChild<QPushButton *>("cmdCancel"), Qt::LeftButton);
        EXPECT_FALSE(editor.window->isVisible());
        EXPECT_FALSE(editor.window->JobUpdated());
        EXPECT_EQ(cJobStore().GetSchedule(QStringLiteral("Docs"))->Job().JobDescription(),
                  QStringLiteral("Letters"));
    }
    Editor editor;
    ASSERT_TRUE(editor.open(QStringLiteral("Docs")));
    auto *description = editor.window->findChild<QPlainTextEdit *>("txtJobDescription");
    description->clear();
    QTest::keyClicks(description, QStringLiteral("Letters and bills"));
    // The report checkbox sits on the Report page, which is selected first so the click reaches
    // it.
    editor.window->SelectTab(Tab::Report);
    auto *listBackedUp = editor.window->findChild<QCheckBox *>("chkRptListBackup");
    // Clicked near the left edge at mid-height, where the check indicator is drawn; the stored
    // value then reads 1.
    QTest::mouseClick(listBackedUp, Qt::LeftButton, {}, QPoint(8, listBackedUp->height() / 2));
    editor.save();
    EXPECT_TRUE(editor.window->JobUpdated());
    EXPECT_FALSE(editor.window->isVisible());
    // A successful Save records no validation message.
    EXPECT_TRUE(editor.messages->shown.empty());
    const cJobSchedule saved = *cJobStore().GetSchedule(QStringLiteral("Docs"));
    EXPECT_EQ(saved.Job().JobDescription(), QStringLiteral("Letters and bills"));
    EXPECT_EQ(saved.Job().RptListBackup(), 1);
    // Pages the test did not touch write back what was loaded.
    EXPECT_EQ(saved.Job().FileSelection().IncludeEntries(),
              QStringList{"/home/ann/Documents/* /SUBDIR"});
    EXPECT_EQ(saved.Job().DestinationPath(), QStringLiteral("/media/backup"));
}

TEST(JobEditor, AJobThatIsGoneIsAMessageNeverACrash)
{
    test::TempTree home;
    {
        Editor editor;
        // The missing job is reported once through the prompts, and InitJobEdit returns false.
        EXPECT_FALSE(editor.window->InitJobEdit(QStringLiteral("Nowhere")));
        ASSERT_EQ(editor.shownPrompts->told().size(), 1u);
        EXPECT_EQ(
            editor.shownPrompts->told()[0].text,
            QStringLiteral(
                "The backup job \"Nowhere\" is no longer stored: it was deleted or renamed."));
    }
    // Deleted while it was open: Save says so, the window stays with the user's input.
    storeJob(QStringLiteral("Docs"));
    Editor editor;
    ASSERT_TRUE(editor.open(QStringLiteral("Docs")));
    editor.window->NamePage().setJobDescription(QStringLiteral("typed"));
    // The job is deleted behind the open window, so Save finds it gone.
    cJobStore().DeleteJob(QStringLiteral("Docs"));
    editor.save();
    EXPECT_TRUE(editor.window->isVisible());
    EXPECT_FALSE(editor.window->JobUpdated());
    // The refused save leaves the user's typing in place.
    EXPECT_EQ(editor.window->NamePage().JobDescription(), QStringLiteral("typed"));
    ASSERT_EQ(editor.shownPrompts->told().size(), 1u);
    EXPECT_TRUE(editor.shownPrompts->told()[0].text.contains(
        QStringLiteral("\"Docs\" is no longer stored")));
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Docs")));
}

TEST(JobEditor, TheMainWindowsEntryPoint)
{
    test::TempTree home;
    // Set only for this test and removed at its end.
    qputenv("QUORIN_WINDOWS_VERSION", "8");
    // A name with angle brackets must come back unchanged in the window title.
    storeJob(QStringLiteral("Docs <b>"));
    QWidget mainWindow;
    mainWindow.show();

    std::vector<bool> closed;
    // Records each call of the closing callback together with whether the job was saved.
    const auto record = [&closed](bool saved) {
        closed.push_back(saved);
    };

    // An unknown job: a message over the main window, and the editor reports nothing saved.
    OpenJobEditor(&mainWindow, QStringLiteral("Gone"), record);
    // For an unknown job, the callback runs with false before OpenJobEditor returns.
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_FALSE(closed[0]);
    // The message box is a child of the main window, so it is found there.
    auto *box = mainWindow.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("\"Gone\"")));
    // Closed by hand, since nothing else answers it.
    box->done(QMessageBox::Ok);

    // The editor opens window-modal and returns at once; Save with nothing selected shows a
    // balloon at the tree; once something is ticked, Save closes with the job saved.
    OpenJobEditor(&mainWindow, QStringLiteral("Docs <b>"), record);
    auto *editor = mainWindow.findChild<frmEditBackup *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Backup [Docs <b>]"));
    // Still one call, because the window-modal editor returned without calling back.
    EXPECT_EQ(closed.size(), 1u);
    editor->SourcePage().TreeModel().Selection().SetLines({});
    QTest::mouseClick(editor->findChild<QPushButton *>("cmdSave"), Qt::LeftButton);
    auto *balloon = editor->findChild<kit::BalloonTip *>();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    // The balloon points at the source tree, the box named ExTvw.
    EXPECT_EQ(balloon->Box()->objectName(), QStringLiteral("ExTvw"));
    EXPECT_EQ(editor->SelectedTab(), Tab::Source);

    editor->SourcePage().TreeModel().Selection().SetLines({QStringLiteral("/srv/* /SUBDIR")});
    // Watches the editor so the test can see it deleted after it closes.
    QPointer<frmEditBackup> gone(editor);
    QTest::mouseClick(editor->findChild<QPushButton *>("cmdSave"), Qt::LeftButton);
    // Answers the folder question that Save raises, as Editor::save does.
    test::answerFolderQuestion(*editor);
    ASSERT_EQ(closed.size(), 2u);
    // The second call reports true once the job is stored.
    EXPECT_TRUE(closed[1]);
    EXPECT_EQ(
        cJobStore().GetSchedule(QStringLiteral("Docs <b>"))->Job().FileSelection().IncludeEntries(),
        QStringList{"/srv/* /SUBDIR"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // closed windows go
    // The editor deletes itself after closing, so the pointer is null once deferred deletions have
    // run.
    EXPECT_TRUE(gone.isNull());
    qunsetenv("QUORIN_WINDOWS_VERSION");
}
