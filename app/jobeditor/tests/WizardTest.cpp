// The new-backup wizard driven offscreen through its buttons: paths to a stored job, the way
// back past changed pages, quick choices replacing the selection, a failed save, and what one
// wizard leaves for the next.

#include "jobeditor/JobEditorEntry.h"
#include "jobeditor/tests/Controls.h"
#include "jobeditor/wizard/frmNewBackupWizard.h"

#include "jobeditor/dialogs/frmAdvancedCD.h"
#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/tests/RecordingValidation.h"
#include "kit/tests/ScriptedPrompts.h"

#include "job/cJobStore.h"

#include "core/QuorinPaths.h"

#include "testsupport/FakeRemovableVolumes.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <sys/stat.h>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// Builds a fresh wizard for one test. Prompts and validation messages are scripted or recorded
// rather than shown. The window is shown, so its visibility and focus can be checked.
struct Wizard
{
    // The folders in userFolders are what the "My documents" quick choice turns into include
    // entries. An empty list makes that choice fail, as the third block of
    // AQuickChoiceReplacesTheWholeSelection shows.
    explicit Wizard(const QString &databasePath = QString(),
                    QStringList userFolders = {"/home/ann/Desktop", "/home/ann/Documents"})
    {
        EditorServices services;
        auto scripted = std::make_unique<test::ScriptedPrompts>();
        auto validation = std::make_unique<test::RecordingValidation>();
        // The raw pointers are taken before the moves below, because a moved-from unique_ptr is
        // empty.
        prompts = scripted.get();
        messages = validation.get();
        services.prompts = std::move(scripted);
        services.validation = std::move(validation);
        services.databasePath = databasePath;
        services.volumes = std::make_shared<test::FakeRemovableVolumes>();
        // No disc writers are offered to the wizard.
        services.writers = [] {
            return QList<BurnerDevice>();
        };
        // There is no Qt parent, so the window's lifetime is the unique_ptr's alone.
        window = std::make_unique<frmNewBackupWizard>(std::move(services), nullptr, userFolders);
        window->show();
    }
    // Save answers the question about the folder, which is not on this machine: saved without
    // creating it.
    void press(const char *button, int times = 1)
    {
        // Each click is answered at once, so a pending folder question never waits into the next
        // click.
        for (int i = 0; i < times; ++i) {
            QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
            test::answerFolderQuestion(*prompts);
        }
    }
    void next(int times = 1) { press("cmdNext", times); }
    void previous(int times = 1) { press("cmdPrevious", times); }
    void choose(const char *option) { window->findChild<QRadioButton *>(option)->setChecked(true); }
    bool usable(const char *button) const
    {
        return window->findChild<QPushButton *>(button)->isEnabled();
    }
    QString label(const char *name) const { return window->findChild<QLabel *>(name)->text(); }
    // Name and folder filled in, on the short summary.
    void toShortSummary(const QString &name)
    {
        // Traced from the welcome step: step 1 to 2, the name is typed, then 2 to 3 and 3 to 5.
        // The default quick choice is not "Let me choose", so the source page is skipped. The
        // folder is set and 5 leads to 6.
        next();
        QTest::keyClicks(window->findChild<QLineEdit *>("txtJobName"), name);
        next(2);
        window->DestinationPage().setDestFolder(QStringLiteral("/backup"));
        next();
    }
    QString lastMessage() const
    {
        // With nothing recorded yet, an empty string is returned instead of reading past an empty
        // list.
        return messages->shown.empty() ? QString() : messages->shown.back().text;
    }

    test::ScriptedPrompts *prompts;
    test::RecordingValidation *messages;
    std::unique_ptr<frmNewBackupWizard> window;
};

// Reads a stored job back by name. A missing job fails the expectation but still returns a default
// schedule, so the test goes on to report its other checks.
cJobSchedule stored(const QString &name)
{
    const auto entry = cJobStore().GetSchedule(name, true);
    EXPECT_TRUE(entry.has_value()) << name.toStdString();
    return entry.value_or(cJobSchedule());
}

} // namespace

TEST(Wizard, StraightThroughSavesTheQuickChoiceAndTheInitialValues)
{
    // Every test creates its temporary tree first, before any wizard or job store.
    test::TempTree home;
    Wizard wizard;
    EXPECT_EQ(wizard.window->windowTitle(), QStringLiteral("New Backup Wizard"));
    // On the welcome step only Next is usable.
    EXPECT_FALSE(wizard.usable("cmdPrevious"));
    EXPECT_FALSE(wizard.usable("cmdFinish"));
    wizard.next();
    EXPECT_FALSE(wizard.usable("cmdPrevious")); // step 2 from step 1
    EXPECT_EQ(wizard.label("lblTitle"), QStringLiteral("Backup Name"));
    wizard.next();
    // Entering step 3 runs the name page's check, and an empty name keeps the wizard on step 2.
    EXPECT_EQ(wizard.window->Step(), 2); // an empty name stops here
    EXPECT_EQ(wizard.lastMessage(), QStringLiteral("Please enter backup name."));
    QTest::keyClicks(wizard.window->findChild<QLineEdit *>("txtJobName"), QStringLiteral("Docs"));
    wizard.next();
    EXPECT_EQ(wizard.label("lblTitle"), QStringLiteral("What to Back Up"));
    wizard.next();
    // With the default quick choice, Next from step 3 goes straight to 5, past the source page.
    EXPECT_EQ(wizard.window->Step(), 5);
    wizard.next();
    // Entering step 6 runs the destination check, so an empty folder keeps the wizard on 5.
    EXPECT_EQ(wizard.lastMessage(), QStringLiteral("Please input destination folder."));
    wizard.window->DestinationPage().setDestFolder(QStringLiteral("/backup"));
    wizard.next();
    ASSERT_EQ(wizard.window->Step(), 6);
    // On the short summary, Next gives way to Save.
    EXPECT_FALSE(wizard.usable("cmdNext"));
    EXPECT_TRUE(wizard.usable("cmdFinish"));
    EXPECT_EQ(wizard.label("lblStep4Name"), QStringLiteral("Docs"));
    EXPECT_EQ(wizard.label("lblStep4Contents"), QStringLiteral("My documents and settings"));
    EXPECT_EQ(wizard.label("lblStep4Location"), QStringLiteral("Folder"));
    // Only the prefix is compared, because the rest of the description changes from run to run.
    EXPECT_TRUE(wizard.label("lblStep4Desc").startsWith(QStringLiteral("Set created on ")));
    wizard.press("cmdFinish");

    EXPECT_TRUE(wizard.window->JobUpdated());
    EXPECT_FALSE(wizard.window->isVisible());
    const cJobSchedule entry = stored(QStringLiteral("Docs"));
    const cBackupJob &job = entry.Job();
    EXPECT_EQ(job.FileSelection().IncludeEntries(),
              (QStringList{"/home/ann/Desktop/* /SUBDIR", "/home/ann/Documents/* /SUBDIR"}));
    EXPECT_EQ(job.DestinationPath(), QStringLiteral("/backup"));
    EXPECT_EQ(job.Method(), BackupMethod::Full);
    EXPECT_EQ(job.EncryptionMethod(), EncryptionMethod::None);
    // None of these values was set in the wizard; they are what a job gets without the advanced
    // pages.
    EXPECT_EQ(job.CompressionLevel(), CompressionLevel::MaximumPortable);
    EXPECT_EQ(entry.ScheduleKind(), ScheduleKind::OnDemand);
}

TEST(Wizard, TheFullSummaryAndEveryonesDocuments)
{
    test::TempTree home;
    Wizard wizard;
    // The two quick choices say what they take on Linux.
    const auto *choices = wizard.window->findChild<QWidget *>("picChooseSource");
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->findChild<QLabel *>("Label2")->text(),
              QStringLiteral("Includes your Desktop and Documents folders."));
    EXPECT_EQ(choices->findChild<QLabel *>("Label3")->text(),
              QStringLiteral("Includes every user's home folder."));
    wizard.choose("optSourceEveryDocuments");
    wizard.toShortSummary(QStringLiteral("All"));
    // "Advanced..." on step 6 leads to the method page, step 7.
    wizard.press("cmdAdvanced");
    EXPECT_EQ(wizard.label("lblTitle"), QStringLiteral("How to Back Up"));
    wizard.window->MethodPage().setShadowCopy(1);
    // Method 2 is what the full summary later names "Differential backup".
    wizard.window->MethodPage().setMethod(2);
    wizard.next();
    wizard.window->EncryptionPage().setEncryptionMethod(1);
    wizard.window->EncryptionPage().setPassword(QStringLiteral("pw"));
    // Three presses go from step 8 through 9 and 10 to the full summary, 11.
    wizard.next(3);
    ASSERT_EQ(wizard.window->Step(), 11);
    EXPECT_EQ(wizard.label("lblStep8Contents"),
              QStringLiteral("Everyone's documents and settings"));
    EXPECT_EQ(wizard.label("lblStep8When"), QStringLiteral("On demand"));
    EXPECT_EQ(wizard.label("lblStep8Method"), QStringLiteral("Differential backup"));
    EXPECT_EQ(wizard.label("lblStep8Other"),
              QStringLiteral("Zip encryption\nFile-system snapshot is enabled"));
    wizard.press("cmdFinish");
    const cBackupJob job = stored(QStringLiteral("All")).Job();
    EXPECT_EQ(job.FileSelection().IncludeEntries(), QStringList{"/home/* /SUBDIR"});
    EXPECT_EQ(job.EncryptionMethod(), EncryptionMethod::ZipCrypto);
    EXPECT_EQ(job.Password(), QStringLiteral("pw"));
    EXPECT_EQ(job.Method(), BackupMethod::Differential);
}

// Pages changed after their step was passed are checked again at Save; the first that fails is
// shown with its message and nothing is stored.
TEST(Wizard, SaveRunsEveryPagesCheckWhicheverWayTheSummaryWasReached)
{
    test::TempTree home;
    // Each case changes pages that lie beyond the short summary, without entering them through
    // Next. Step is where Save should land: the step that shows the failing page.
    struct Case
    {
        const char *what;
        std::function<void(frmNewBackupWizard &)> change;
        int step;
        QString text;
    };
    const Case cases[] = {
        {"encryption without password",
         [](frmNewBackupWizard &w) { w.EncryptionPage().setEncryptionMethod(2); }, 8,
         "Please input password."},
        {"two different passwords",
         [](frmNewBackupWizard &w) {
             w.EncryptionPage().setEncryptionMethod(1);
             w.window()->findChild<QLineEdit *>("txtPassword1")->setText("a");
             w.window()->findChild<QLineEdit *>("txtPassword2")->setText("b");
         },
         8, "Both passwords are not the same."},
        {"weekly without a day",
         [](frmNewBackupWizard &w) {
             w.SchedulePage().setOnDemand(false);
             w.SchedulePage().setScheduleType(2);
         },
         9, "Please select which day when you want to run the backup."},
        {"self-restoring with AES",
         [](frmNewBackupWizard &w) {
             w.MethodPage().setSelfRestore(1);
             w.EncryptionPage().setEncryptionMethod(4);
             w.EncryptionPage().setPassword("pw");
         },
         8,
         "AES encryption is not supported in Self-Restorable Backup.\n\nChoose \"Weak "
         "(Traditional zip)\" here, or clear \"Create a Self-Restorable Backup\" on the method "
         "page."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Wizard wizard;
        wizard.toShortSummary(QStringLiteral("Checked"));
        wizard.press("cmdAdvanced");
        c.change(*wizard.window);
        // Previous from step 7 leads to 6 and runs only the destination check. The changed pages 8
        // and 9 are therefore first checked at Save.
        wizard.previous(); // back to the short summary, past the changed pages
        ASSERT_EQ(wizard.window->Step(), 6);
        wizard.press("cmdFinish");
        // The failing page's step is shown instead of the summary.
        EXPECT_EQ(wizard.window->Step(), c.step);
        EXPECT_EQ(wizard.lastMessage(), c.text);
        EXPECT_FALSE(wizard.window->JobUpdated());
        EXPECT_TRUE(wizard.window->isVisible());
        EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Checked")));
    }
}

TEST(Wizard, AQuickChoiceReplacesTheWholeSelection)
{
    test::TempTree home;
    {
        // Ticks made under "Let me choose" never reach a job that says "My documents".
        Wizard wizard;
        // The radio is set on the welcome step, so Next from step 3 already leads to the source
        // page, 4.
        wizard.choose("optSourceChoose");
        wizard.next();
        QTest::keyClicks(wizard.window->findChild<QLineEdit *>("txtJobName"), "Mine");
        wizard.next(2);
        ASSERT_EQ(wizard.window->Step(), 4);
        // The selection is replaced directly, as if the user had ticked these entries.
        wizard.window->SourcePage().ReplaceSelection({"/srv/data/* /SUBDIR", "/srv/x /EXCLUDE"});
        wizard.previous();
        // Back on step 3, switching to a quick choice makes Next skip step 4 again.
        wizard.choose("optSourceMyDocuments");
        wizard.next();
        ASSERT_EQ(wizard.window->Step(), 5);
        wizard.window->DestinationPage().setDestFolder("/backup");
        wizard.next();
        EXPECT_EQ(wizard.label("lblStep4Contents"), QStringLiteral("My documents and settings"));
        wizard.press("cmdFinish");
        const cBackupJob job = stored("Mine").Job();
        EXPECT_EQ(job.FileSelection().IncludeEntries(),
                  (QStringList{"/home/ann/Desktop/* /SUBDIR", "/home/ann/Documents/* /SUBDIR"}));
        // The exclude entry from the hand-made selection is gone too, not only its includes.
        EXPECT_TRUE(job.FileSelection().ExcludeEntries().isEmpty());
    }
    {
        // From a quick choice back to "Let me choose": the tree starts empty, the check stops.
        Wizard wizard;
        wizard.next();
        QTest::keyClicks(wizard.window->findChild<QLineEdit *>("txtJobName"), "Own");
        wizard.next(2);
        ASSERT_EQ(wizard.window->Step(), 5);
        // Previous from step 5 with a quick choice goes to 3, not to the source page.
        wizard.previous();
        wizard.choose("optSourceChoose");
        wizard.next();
        ASSERT_EQ(wizard.window->Step(), 4);
        EXPECT_TRUE(wizard.window->SourcePage().GetListSource().isEmpty());
        // Entering step 5 runs the source check, which stops on the empty tree.
        wizard.next();
        EXPECT_EQ(wizard.window->Step(), 4);
        EXPECT_EQ(wizard.lastMessage(),
                  QStringLiteral("Please choose folders/files you want to back up."));
        // ...and the user's own choice stays when going back and forth.
        wizard.window->SourcePage().ReplaceSelection({"/srv/* /SUBDIR"});
        wizard.previous();
        // Steps 4 to 3 and back to 4 with "Let me choose" still set keep the tree as it was.
        wizard.next();
        EXPECT_EQ(wizard.window->SourcePage().GetListSource(), QStringList{"/srv/* /SUBDIR"});
    }
    {
        // No desktop or documents folder: told, and the wizard stays on the quick choice.
        Wizard wizard(QString(), QStringList{});
        wizard.next();
        QTest::keyClicks(wizard.window->findChild<QLineEdit *>("txtJobName"), "None");
        // Step 2 to 3 passes. Step 3 to 5 cannot build a selection from no folders, so one message
        // is told and the wizard stays on 3.
        wizard.next(2);
        EXPECT_EQ(wizard.window->Step(), 3);
        ASSERT_EQ(wizard.prompts->told().size(), 1u);
    }
}

TEST(Wizard, AFailedSaveIsShownAndTheWizardStays)
{
    test::TempTree home;
    {
        // A job store that cannot be opened: the name cannot be checked, the wizard stays.
        Wizard wizard(home.path(QStringLiteral("no such folder/jobs.db")));
        wizard.next();
        QTest::keyClicks(wizard.window->findChild<QLineEdit *>("txtJobName"), "Lost");
        // Entering step 3 runs the name check, which needs the store. Its failure is told as a
        // prompt, not as a validation message.
        wizard.next();
        EXPECT_EQ(wizard.window->Step(), 2);
        ASSERT_EQ(wizard.prompts->told().size(), 1u);
        EXPECT_TRUE(wizard.prompts->told()[0].text.startsWith(
            QStringLiteral("The backup job could not be checked.")));
    }
    // A password is stored already and the key file that protects it is gone: a new password
    // cannot be stored, so the save fails.
    cJobSchedule locked;
    locked.Job().setJobName(QStringLiteral("Locked"));
    locked.Job().setEncryptionMethod(EncryptionMethod::ZipCrypto);
    locked.Job().setPassword(QStringLiteral("p"));
    // A job with a password is stored first, so that a password is already stored under the key
    // file.
    cJobStore().SaveSchedule(locked, true);
    ASSERT_TRUE(QFile::remove(QuorinPaths::dataPath(QStringLiteral("secret.key"))));
    Wizard wizard;
    wizard.toShortSummary(QStringLiteral("Lost"));
    wizard.press("cmdAdvanced");
    wizard.next();
    wizard.window->EncryptionPage().setEncryptionMethod(1);
    wizard.window->EncryptionPage().setPassword(QStringLiteral("pw"));
    // The same route as in TheFullSummaryAndEveryonesDocuments, from the encryption page to step
    // 11.
    wizard.next(3);
    ASSERT_EQ(wizard.window->Step(), 11);
    wizard.press("cmdFinish");
    // After a failed save the wizard keeps the full summary open, and the job is not stored.
    EXPECT_EQ(wizard.window->Step(), 11);
    EXPECT_TRUE(wizard.window->isVisible());
    EXPECT_FALSE(wizard.window->JobUpdated());
    ASSERT_EQ(wizard.prompts->told().size(), 1u);
    EXPECT_TRUE(wizard.prompts->told()[0].text.startsWith(
        QStringLiteral("The backup job could not be saved.")));
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Lost")));
}

TEST(Wizard, NothingOfOneWizardReachesTheNextAndPasswordsLeaveWithTheWindow)
{
    test::TempTree home;
    Wizard first;
    // Values that differ from a fresh wizard's, including two passwords. They are set without the
    // wizard moving from its first step.
    first.window->DestinationPage().AdvancedCD().setEraseCD(1);
    first.window->MethodPage().TimeStamp().setTimeStamp(1);
    first.window->MethodPage().TimeStamp().setKeepVersion(true);
    first.window->EncryptionPage().setPassword(QStringLiteral("secret"));
    first.window->DestinationPage().setFTPPassword(QStringLiteral("ftp secret"));
    first.press("cmdCancel");
    EXPECT_FALSE(first.window->JobUpdated());
    // Both passwords are already empty after Cancel, while the window object still exists.
    EXPECT_TRUE(first.window->findChild<QLineEdit *>("txtPassword1")->text().isEmpty());
    EXPECT_TRUE(first.window->DestinationPage().FTPPassword().isEmpty());

    Wizard second;
    // A second wizard starts from its own defaults, with none of the first one's values.
    EXPECT_EQ(second.window->DestinationPage().AdvancedCD().EraseCD(), 0);
    EXPECT_EQ(second.window->MethodPage().TimeStamp().TimeStamp(), 0);
    EXPECT_TRUE(second.window->MethodPage().TimeStamp().KeepAll());
}

TEST(Wizard, TheMainWindowsEntryPoint)
{
    test::TempTree home;
    QWidget mainWindow;
    mainWindow.show();
    std::vector<bool> closed;
    // Records the saved flag of each close, in order.
    const auto record = [&closed](bool saved) {
        closed.push_back(saved);
    };
    OpenNewBackupWizard(&mainWindow, record);
    auto *wizard = mainWindow.findChild<frmNewBackupWizard *>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->windowModality(), Qt::WindowModal);
    // The callback has not run, because OpenNewBackupWizard does not wait for the wizard to close.
    EXPECT_TRUE(closed.empty()); // returns at once
    QTest::mouseClick(wizard->findChild<QPushButton *>("cmdCancel"), Qt::LeftButton);
    ASSERT_EQ(closed.size(), 1u);
    // Cancel reports exactly one close, with saved false.
    EXPECT_FALSE(closed[0]);
    // Runs any pending deferred deletions, so that findChild below cannot find a wizard already
    // queued for deletion instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    OpenNewBackupWizard(&mainWindow, record);
    wizard = mainWindow.findChild<frmNewBackupWizard *>();
    ASSERT_NE(wizard, nullptr);
    const auto next = [wizard] {
        QTest::mouseClick(wizard->findChild<QPushButton *>("cmdNext"), Qt::LeftButton);
    };
    // Step 1 to 2, the name, then 2 to 3. There the "every user's documents" choice makes Next
    // lead to 5, and the destination inside the temporary tree leads to 6.
    next();
    QTest::keyClicks(wizard->findChild<QLineEdit *>("txtJobName"), QStringLiteral("Homes"));
    next();
    wizard->findChild<QRadioButton *>("optSourceEveryDocuments")->setChecked(true);
    next();
    wizard->DestinationPage().setDestFolder(home.path(QStringLiteral("dest")));
    next();
    QTest::mouseClick(wizard->findChild<QPushButton *>("cmdFinish"), Qt::LeftButton);
    // There is no Wizard helper here, so the question is answered on the wizard itself.
    test::answerFolderQuestion(*wizard);
    ASSERT_EQ(closed.size(), 2u);
    // The second close reports a saved job.
    EXPECT_TRUE(closed[1]);
    EXPECT_TRUE(cJobStore().JobExists(QStringLiteral("Homes")));
}

// Save asks about a destination folder that does not exist: Cancel goes back to the folder,
// Yes makes it (and the folders above it that are missing) for the user alone and saves.
TEST(Wizard, AFolderThatDoesNotExistIsAskedAboutAtSave)
{
    test::TempTree home;
    // Neither "backups" nor "backups/new" exists yet.
    const QString folder = home.path(QStringLiteral("backups/new"));
    Wizard wizard;
    wizard.next();
    QTest::keyClicks(wizard.window->findChild<QLineEdit *>("txtJobName"), "Asked");
    wizard.next(2);
    wizard.window->DestinationPage().setDestFolder(folder);
    wizard.next();
    ASSERT_EQ(wizard.window->Step(), 6);
    // Presses Save and returns the text of the question left open, without answering it, so the
    // test can choose the answer.
    const auto finish = [&wizard] {
        QTest::mouseClick(wizard.window->findChild<QPushButton *>("cmdFinish"), Qt::LeftButton);
        const auto asked = wizard.prompts->current();
        EXPECT_TRUE(asked);
        return asked ? asked->message.text : QString();
    };
    EXPECT_TRUE(finish().startsWith(
        QStringLiteral("The destination folder %1 does not exist.").arg(folder)));
    ASSERT_TRUE(wizard.prompts->answer(kit::UserPrompts::Button::Cancel));
    // Cancel returns to the destination page, step 5, and neither stores the job nor makes the
    // folder.
    EXPECT_EQ(wizard.window->Step(), 5);
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Asked")));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Step 5 to 6 again, then Save asks the same question.
    wizard.next();
    finish();
    ASSERT_TRUE(wizard.prompts->answer(kit::UserPrompts::Button::Yes));
    EXPECT_TRUE(wizard.window->JobUpdated());
    EXPECT_EQ(stored(QStringLiteral("Asked")).Job().DestinationPath(), folder);
    // Both levels were made, each readable, writable and searchable by the owner alone (mode
    // 0700).
    for (const QString &made : {folder, home.path(QStringLiteral("backups"))}) {
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0) << made.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made.toStdString();
    }
}

// Enter does what the default button shows, also when the focus stayed on a page's own button
// (on the short summary, "Advanced..." keeps it once Next is disabled).
TEST(Wizard, EnterOnTheSummarySavesWhereverTheFocusIs)
{
    test::TempTree home;
    Wizard wizard;
    wizard.toShortSummary(QStringLiteral("Keys"));
    ASSERT_EQ(wizard.window->Step(), 6);
    // With autoDefault off on both buttons, Return on them does not click them but goes to the
    // dialog's default button.
    for (const char *focused : {"cmdAdvanced", "cmdCancel"}) {
        SCOPED_TRACE(focused);
        auto *button = wizard.window->findChild<QPushButton *>(focused);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->autoDefault());
    }
    auto *advanced = wizard.window->findChild<QPushButton *>("cmdAdvanced");
    advanced->setFocus();
    // Save is the default on step 6, so Return with the focus on "Advanced..." saves instead of
    // opening the method page.
    QTest::keyClick(advanced, Qt::Key_Return);
    test::answerFolderQuestion(*wizard.prompts);
    EXPECT_TRUE(wizard.window->JobUpdated());
    EXPECT_TRUE(cJobStore().JobExists(QStringLiteral("Keys")));
}
