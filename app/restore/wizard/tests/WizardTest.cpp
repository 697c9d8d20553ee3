// The restore wizard offscreen: paths through its pages as a table (pages, buttons, checks and
// the choices a Restore hands on), its controls, and a restore through the main window's entry
// point with a set written by the real engine.

#include "restore/runner/tests/RestoreTestTools.h"
#include "restore/wizard/tests/RunFakes.h"

#include "restore/wizard/RestoreEntry.h"
#include "restore/wizard/frmRestoreFilter.h"
#include "restore/wizard/frmRestorePreview.h"
#include "restore/wizard/frmRestoreWizard.h"

#include "kit/tests/RecordingValidation.h"
#include "kit/tests/ScriptedPrompts.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;

namespace {

// Two jobs in the store: "Docs" with a full and an incremental set, "Photos" with one full set.
struct TwoJobs
{
    // Owns the temporary folder: src, dest and elsewhere are made below it, and each case reads
    // them through this member.
    test::TempTree tree;
    // Filled in order: docs[0] is the full set and docs[1] the incremental one. The toggle cases
    // rely on grid rows 0 and 1 matching that order.
    QStringList docs;
    QStringList photos;

    TwoJobs()
    {
        // Both jobs point at the same src and dest folders. Only their names and the sets written
        // for them below tell them apart.
        for (const char *job : {"Docs", "Photos"})
            test::storeJob(test::folderJob(QString::fromLatin1(job),
                                           tree.folder(QStringLiteral("src")),
                                           tree.folder(QStringLiteral("dest"))));
        // Each writeCatalog result is appended to the list, so the list matches what
        // Sets().ChosenCatalogs() returns when every set is ticked.
        docs << test::writeCatalog(QStringLiteral("Docs"), QStringLiteral("20260102030405"),
                                   BackupMethod::Full)
             << test::writeCatalog(QStringLiteral("Docs"), QStringLiteral("20260103030405"),
                                   BackupMethod::Incremental);
        photos << test::writeCatalog(QStringLiteral("Photos"), QStringLiteral("20260102030405"),
                                     BackupMethod::Full);
    }
};

// Holds one wizard window per case, loaded with a preselected job and shown. It also provides
// helpers that act on its controls by object name.
struct Wizard
{
    // The prompts and validation are declared before the window. They are built first and
    // destroyed after it, so they outlive the window that was given references to them.
    test::ScriptedPrompts prompts;
    test::RecordingValidation validation;
    frmRestoreWizard window{prompts, validation};
    // Collects every RestoreRequested emission. A path that ends in Restore expects exactly one
    // entry here.
    std::vector<RestoreChoices> requested;

    explicit Wizard(const QString &preselected)
    {
        // Connected before SetJobName and Form_Load, so a request emitted at any later point is
        // recorded.
        QObject::connect(&window, &frmRestoreWizard::RestoreRequested,
                         [this](const RestoreChoices &choices) { requested.push_back(choices); });
        window.SetJobName(preselected);
        window.Form_Load();
        window.show();
    }
    // Looks up a child of the wizard by object name and type. A missing or wrongly typed control
    // is reported as a non-fatal failure naming it, and nullptr is returned.
    template <typename T = QWidget> T *control(const char *name)
    {
        T *found = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A click on a push button's middle, or on the box of an option or check box.
    void click(const char *name)
    {
        // Fetched as QAbstractButton so one helper covers push, check and option buttons.
        auto *button = control<QAbstractButton>(name);
        // Check and option boxes are clicked 8 pixels in from their left edge, halfway down, near
        // the box itself. Push buttons are clicked at the centre of their rectangle.
        const bool boxed =
            qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
        QTest::mouseClick(button, Qt::LeftButton, {},
                          boxed ? QPoint(8, button->height() / 2) : button->rect().center());
    }
    void typeFolder(const QString &text)
    {
        // The box is cleared first, so typed text replaces the old text. A step "folder=" with
        // nothing after it just empties the box.
        auto *box = control<QLineEdit>("txtAnotherLocation");
        box->clear();
        QTest::keyClicks(box, text);
    }
    // Space on the row's check, as a user toggles it from the keyboard.
    void toggleSet(int row)
    {
        // The grid is given focus first so the Space key reaches it. The current index is set in
        // the SetChosen column of the given row.
        auto *grid = control<QTableView>("grdSets");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, BackupSetModel::SetChosen));
        QTest::keyClick(grid, Qt::Key_Space);
    }
    // One step of a path: a button's name ("cmdNext"...) or "what=value".
    void act(const QString &step)
    {
        // Splits at the first '='. For example, "folder=/a=b" gives what "folder" and value
        // "/a=b". A step with no '=', such as "cmdNext", gives the whole step as what and an empty
        // value, so it falls through to the button click at the end.
        const QString what = step.section(QLatin1Char('='), 0, 0);
        const QString value = step.section(QLatin1Char('='), 1);
        // For "job", findText gives -1 for a name that is not listed, and setCurrentIndex(-1)
        // leaves the combo with no job chosen.
        if (what == QLatin1String("job"))
            control<QComboBox>("cmbBackupSetName")
                ->setCurrentIndex(control<QComboBox>("cmbBackupSetName")->findText(value));
        else if (what == QLatin1String("destination"))
            control<QComboBox>("cmbDestination")->setCurrentIndex(value.toInt());
        else if (what == QLatin1String("folder"))
            typeFolder(value);
        else if (what == QLatin1String("toggle"))
            toggleSet(value.toInt());
        else if (what == QLatin1String("include"))
            control<QPlainTextEdit>("txtInclude")->setPlainText(value);
        else if (what == QLatin1String("exclude"))
            control<QPlainTextEdit>("txtExclude")->setPlainText(value);
        else
            click(step.toLatin1().constData());
    }
    // Formats each balloon the validation recorded as "box: text", the same shape as the NoJob,
    // NoFolder, RelativeFolder and NoSet strings below.
    QStringList balloons() const
    {
        QStringList texts;
        for (const auto &shown : validation.shown)
            texts << shown.box + QStringLiteral(": ") + shown.text;
        return texts;
    }
    // The order is Previous, Next, Finish. Case tables such as {false, true, false} read in that
    // order.
    WizardButtons buttons()
    {
        return {control<QPushButton>("cmdPrevious")->isEnabled(),
                control<QPushButton>("cmdNext")->isEnabled(),
                control<QPushButton>("cmdFinish")->isEnabled()};
    }
};

// Expected balloon for Next on the job page when no job is chosen in cmbBackupSetName.
const QString NoJob =
    QStringLiteral("cmbBackupSetName: Please select which backup set to be restored.");
// Expected balloon when another place is chosen but its folder box is empty, whether checked on
// Next or at Restore.
const QString NoFolder =
    QStringLiteral("txtAnotherLocation: Please input restore destination folder.");
// Expected balloon for a folder that does not begin with "/".
const QString RelativeFolder =
    QStringLiteral("txtAnotherLocation: Please input the full path of the restore "
                   "destination folder (beginning with \"/\").");
// Expected balloon for Custom with every set unticked.
const QString NoSet = QStringLiteral("grdSets: Please select one or more backup sets.");

} // namespace

// Each case starts a fresh wizard over the same two stored jobs and replays its steps. It then
// checks the page, buttons and balloons, and the choices if Restore was expected.
TEST(RestoreWizard, PathsThroughThePages)
{
    TwoJobs jobs;
    // An absolute path below the temporary tree, so the destination page accepts it.
    const QString elsewhere = jobs.tree.path(QStringLiteral("elsewhere"));
    // Next, Next reaches the summary, and Advanced... leads on to the destination page.
    const QStringList advanced = {"cmdNext", "cmdNext", "cmdAdvanced"};
    // Four Nexts go from the destination through overwrite, sets and filters to the final summary.
    const QStringList toFinal = {"cmdNext", "cmdNext", "cmdNext", "cmdNext"}; // page 3 to 7
    // A case with no choices means the wizard must still be open at the end.
    struct Case
    {
        const char *what;
        QString preselected;
        QStringList steps;
        WizardStep page;
        WizardButtons buttons;
        QStringList balloons;
        std::optional<RestoreChoices> choices; // handed on by Restore
    };
    // Buttons on pages from destination to filters: back and forward, no Restore.
    const WizardButtons middle{true, true, false};
    // Buttons on both summaries: back and Restore, no forward.
    const WizardButtons summary{true, false, true};
    // Fields in order: job name, catalogs, set choice, include filter, exclude filter, destination
    // and overwrite. An empty destination is what the short road leaves when no other place is
    // chosen.
    const RestoreChoices everything{
        QStringLiteral("Docs"), jobs.docs, SetChoice::Standard, {}, {}, {}, OverwriteChoice::Never};
    // Destination index 2 maps to Kind::Single here, while index 1 maps to Kind::Alternate in
    // newestOnly.
    RestoreChoices advancedChoices{
        QStringLiteral("Photos"), jobs.photos, SetChoice::Custom,
        QStringLiteral("*.txt"),  {},          {RestoreDestination::Kind::Single, elsewhere},
        OverwriteChoice::Ask};
    // In that case "*.tmp" is typed but its box is never ticked, so the exclude filter handed on
    // stays empty, as in everything.
    RestoreChoices newestOnly = everything;
    newestOnly.setChoice = SetChoice::Custom;
    // Unticking row 0 leaves only row 1, which is docs[1].
    newestOnly.catalogs = QStringList{jobs.docs[1]};
    newestOnly.destination = {RestoreDestination::Kind::Alternate, elsewhere};

    // Previous never validates, so a folder emptied or left relative after its page only gets its
    // balloon when Restore runs the checks again.
    const Case cases[] = {
        {"opened", "Docs", {}, WizardStep::Welcome, {false, true, false}, {}, {}},
        {"the job page", "Docs", {"cmdNext"}, WizardStep::Job, {false, true, false}, {}, {}},
        {"short road: everything to where it was, leaving existing files",
         "Docs",
         {"cmdNext", "cmdNext", "cmdFinish"},
         WizardStep::Summary,
         summary,
         {},
         everything},
        {"a preselected job that does not exist: no job chosen",
         "Nope",
         {"cmdNext", "cmdNext"},
         WizardStep::Job,
         {false, true, false},
         {NoJob},
         {}},
        {"back from the summary to the job",
         "Docs",
         {"cmdNext", "cmdNext", "cmdPrevious"},
         WizardStep::Job,
         {false, true, false},
         {},
         {}},
        {"Advanced... and back to the summary",
         "Docs",
         advanced + QStringList{"cmdPrevious"},
         WizardStep::Summary,
         summary,
         {},
         {}},
        {"through every page to Restore",
         "Docs",
         advanced + toFinal + QStringList{"cmdFinish"},
         WizardStep::Final,
         summary,
         {},
         everything},
        {"back from the final summary",
         "Docs",
         advanced + toFinal + QStringList{"cmdPrevious"},
         WizardStep::Filters,
         middle,
         {},
         {}},
        {"another place needs a folder",
         "Docs",
         advanced + QStringList{"destination=1", "cmdNext"},
         WizardStep::Destination,
         middle,
         {NoFolder},
         {}},
        {"a relative folder is refused",
         "Docs",
         advanced + QStringList{"destination=2", "folder=restored/here", "cmdNext"},
         WizardStep::Destination,
         middle,
         {RelativeFolder},
         {}},
        {"a folder emptied after its page is refused at Restore",
         "Docs",
         advanced + QStringList{"destination=1", "folder=" + elsewhere, "cmdNext", "cmdPrevious",
                                "folder=", "cmdPrevious", "cmdFinish"},
         WizardStep::Summary,
         summary,
         {NoFolder},
         {}},
        {"a relative folder, never checked on its page, is refused at Restore",
         "Docs",
         advanced + QStringList{"destination=1", "folder=here", "cmdPrevious", "cmdFinish"},
         WizardStep::Summary,
         summary,
         {RelativeFolder},
         {}},
        {"Custom with no set ticked stays on the sets",
         "Docs",
         advanced +
             QStringList{"cmdNext", "cmdNext", "optTypeCustom", "toggle=0", "toggle=1", "cmdNext"},
         WizardStep::Sets,
         middle,
         {NoSet},
         {}},
        {"Standard ignores the ticks",
         "Docs",
         advanced + QStringList{"cmdNext", "cmdNext", "optTypeCustom", "toggle=0", "toggle=1",
                                "optTypeStandard", "cmdNext", "cmdNext", "cmdFinish"},
         WizardStep::Final,
         summary,
         {},
         everything},
        {"Custom with the newest set to an alternate folder",
         "Docs",
         advanced + QStringList{"destination=1", "folder=" + elsewhere, "cmdNext", "cmdNext",
                                "optTypeCustom", "toggle=0", "cmdNext", "exclude=*.tmp", "cmdNext",
                                "cmdFinish"},
         WizardStep::Final,
         summary,
         {},
         newestOnly},
        {"another job, a single folder, ask, include filter",
         "Docs",
         QStringList{"cmdNext", "job=Photos", "cmdNext", "cmdAdvanced", "destination=2",
                     "folder=" + elsewhere, "cmdNext", "optHowAskOverwrite", "cmdNext",
                     "optTypeCustom", "cmdNext", "chkIncludeFilter", "include=*.txt", "cmdNext",
                     "cmdFinish"},
         WizardStep::Final,
         summary,
         {},
         advancedChoices},
    };
    // SCOPED_TRACE puts the case's description on every failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Wizard w(c.preselected);
        for (const QString &step : c.steps)
            w.act(step);
        // The step enum's value doubles as the page index of the stacked widget, so both checks
        // must agree.
        EXPECT_EQ(w.window.Step(), c.page);
        EXPECT_EQ(w.control<QStackedWidget>("stkSteps")->currentIndex(), int(c.page));
        EXPECT_EQ(w.buttons(), c.buttons);
        EXPECT_EQ(w.balloons(), c.balloons);
        // Without expected choices nothing may be handed on, and the wizard must stay visible.
        if (!c.choices) {
            EXPECT_TRUE(w.window.isVisible());
            continue;
        }
        // The wizard hides as soon as Restore is pressed. The choices may arrive after the click
        // returns, hence the wait.
        EXPECT_FALSE(w.window.isVisible()) << "Restore hides the wizard";
        ASSERT_TRUE(test::waitFor([&] { return w.requested.size() == 1; }));
        const RestoreChoices &handed = w.requested.front();
        // Compared field by field, so a failure names the field that differs.
        EXPECT_EQ(handed.jobName, c.choices->jobName);
        EXPECT_EQ(handed.catalogs, c.choices->catalogs);
        EXPECT_EQ(handed.setChoice, c.choices->setChoice);
        EXPECT_EQ(handed.includeFilter, c.choices->includeFilter);
        EXPECT_EQ(handed.excludeFilter, c.choices->excludeFilter);
        EXPECT_EQ(handed.destination.kind, c.choices->destination.kind);
        EXPECT_EQ(handed.destination.folder, c.choices->destination.folder);
        EXPECT_EQ(handed.overwrite, c.choices->overwrite);
    }
}

// Walks one wizard through its pages and checks the defaults, labels and enabled states that the
// path table does not cover.
TEST(RestoreWizard, DefaultsHeadersSummaryAndControls)
{
    TwoJobs jobs;
    Wizard w(QStringLiteral("Docs"));
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("Restore Wizard"));
    EXPECT_EQ(w.control<QComboBox>("cmbBackupSetName")->currentText(), QStringLiteral("Docs"));
    // Two entries, one for each job in the store.
    EXPECT_EQ(w.control<QComboBox>("cmbBackupSetName")->count(), 2);
    // The header only appears from the job page on.
    EXPECT_FALSE(w.control<QWidget>("picHeader")->isVisible())
        << "the welcome page has the whole window";
    w.act(QStringLiteral("cmdNext"));
    EXPECT_TRUE(w.control<QWidget>("picHeader")->isVisible());
    EXPECT_FALSE(w.control<QLabel>("lblTitle")->text().isEmpty());

    w.act(QStringLiteral("cmdNext"));
    // On the summary, before Advanced... is pressed, the labels show the defaults: the preselected
    // job, original location and never overwrite.
    EXPECT_EQ(w.window.BackupSetName(), QStringLiteral("Docs"));
    EXPECT_EQ(w.control<QLabel>("lblStep2From")->text(), QStringLiteral("Docs"));
    EXPECT_EQ(w.control<QLabel>("lblStep2To")->text(), QStringLiteral("Original location"));
    EXPECT_EQ(w.control<QLabel>("lblStep2Overwrite")->text(), QStringLiteral("Never overwrite"));

    // The destination: the folder box only for another place, its text kept meanwhile.
    w.act(QStringLiteral("cmdAdvanced"));
    // With destination 0 selected, the folder box and its chooser button are both disabled.
    auto *folder = w.control<QLineEdit>("txtAnotherLocation");
    EXPECT_FALSE(folder->isEnabled());
    EXPECT_FALSE(w.control<QPushButton>("cmdChooseFolder")->isEnabled());
    w.act(QStringLiteral("destination=1"));
    w.act(QStringLiteral("folder=/srv/restored"));
    // Switching back to index 0 disables the box, but its text is kept for a later switch to index
    // 1.
    w.act(QStringLiteral("destination=0"));
    EXPECT_FALSE(folder->isEnabled());
    EXPECT_EQ(folder->text(), QStringLiteral("/srv/restored"));
    w.act(QStringLiteral("destination=1"));
    EXPECT_TRUE(w.control<QPushButton>("cmdChooseFolder")->isEnabled());

    // The grid, filled again each time its job's destination page is entered.
    EXPECT_TRUE(w.control<QRadioButton>("optHowNeverOverwrite")->isChecked());
    // Next, Previous leaves the destination page and enters it again before going on to the sets.
    // The check below shows that refilling lists each set once.
    for (const char *step : {"cmdNext", "cmdPrevious", "cmdNext", "cmdNext"})
        w.act(QString::fromLatin1(step));
    // The grid is hidden while Standard is chosen and shown once Custom is chosen.
    EXPECT_FALSE(w.control<QTableView>("grdSets")->isVisible()) << "Standard hides the grid";
    w.act(QStringLiteral("optTypeCustom"));
    EXPECT_TRUE(w.control<QTableView>("grdSets")->isVisible());
    EXPECT_EQ(w.window.Sets().ChosenCatalogs(), jobs.docs) << "each set once, every one ticked";

    // The filters: Change... only with its box ticked; the dialog's choices become the text.
    w.act(QStringLiteral("cmdNext"));
    // Both Change... buttons stay disabled until their filter box is ticked.
    auto *change = w.control<QPushButton>("cmdChangeInclude");
    EXPECT_FALSE(change->isEnabled());
    EXPECT_FALSE(w.control<QPushButton>("cmdChangeExclude")->isEnabled());
    w.act(QStringLiteral("chkIncludeFilter"));
    EXPECT_TRUE(change->isEnabled());
    w.act(QStringLiteral("cmdChangeInclude"));
    // The include filter dialog is opened by Change...; its first extension is ticked and it is
    // closed with cmdClose.
    frmRestoreFilter &filter = w.window.IncludeFilter();
    ASSERT_TRUE(filter.isVisible());
    filter.findChild<QCheckBox *>(QStringLiteral("chkExtension_0"))->setChecked(true);
    QTest::mouseClick(filter.findChild<QPushButton *>(QStringLiteral("cmdClose")), Qt::LeftButton);
    // The result must be non-empty, or the comparison below would pass on two empty texts.
    ASSERT_FALSE(filter.FilterText().isEmpty());
    // One pattern a line (the box keeps its lines without the carriage returns).
    EXPECT_EQ(w.control<QPlainTextEdit>("txtInclude")->toPlainText(),
              filter.FilterText().remove(QLatin1Char('\r')));

    // The final summary and another job: its own sets only.
    w.act(QStringLiteral("cmdNext"));
    // Alternate location, because destination index 1 with "/srv/restored" was left chosen on the
    // destination page.
    EXPECT_EQ(w.control<QLabel>("lblStep6To")->text(), QStringLiteral("Alternate location"));
    EXPECT_FALSE(w.control<QLabel>("lblPreviewStatus")->isVisible());
    // Six Previous steps lead from the final summary back to the job page.
    for (int page = 7; page > 1; --page)
        w.act(QStringLiteral("cmdPrevious"));
    w.act(QStringLiteral("job=Photos"));
    for (const char *step : {"cmdNext", "cmdAdvanced"})
        w.act(QString::fromLatin1(step));
    EXPECT_EQ(w.window.Sets().ChosenCatalogs(), jobs.photos);
    // The whole walk, including the absolute folder "/srv/restored", must pass every check without
    // a balloon.
    EXPECT_TRUE(w.balloons().isEmpty()) << w.balloons().join(QLatin1Char('\n')).toStdString();
}

// The main window's entry point: the wizard, its preview, and the run on the status panel.
TEST(RestoreWizard, RestoreThroughTheEntryPointWithARealSet)
{
    // Backs up two real files with the engine, so the preview and the restore have real data to
    // work on.
    test::TempTree tree;
    const QString src = tree.folder(QStringLiteral("src"));
    tree.file(QStringLiteral("src/a.txt"), "a");
    tree.file(QStringLiteral("src/sub/b.txt"), "b");
    test::backUp(test::folderJob(QStringLiteral("Docs"), src, tree.folder(QStringLiteral("dest"))));
    const QString target = tree.path(QStringLiteral("target"));

    // Parent for the wizard; the test finds the wizard as its child, and later checks that it is
    // gone.
    QWidget mainWindow;
    mainWindow.show();
    test::RecordingPanel panel;
    int finished = 0;
    RestoreServices services;
    // A raw pointer is kept before ownership passes to services, so the prompts can still be
    // inspected at the end.
    auto *prompts = new test::ScriptedPrompts;
    services.prompts.reset(prompts);
    services.validation = std::make_unique<test::RecordingValidation>();
    services.dialogs = std::make_unique<test::ScriptedRestoreDialogs>();
    // The finished callback counts calls; the run and the abort checks below expect a count of
    // exactly one.
    auto control = OpenRestoreWizard(
        &mainWindow, QStringLiteral("Docs"), panel, [&] { ++finished; }, std::move(services));
    auto *window = mainWindow.findChild<frmRestoreWizard *>();
    ASSERT_TRUE(window && window->isVisible());
    auto click = [&](const char *name) {
        QTest::mouseClick(window->findChild<QAbstractButton *>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    };
    // Reaches the destination page. Index 1 enables the folder box, and the target path is typed
    // into it.
    for (const char *step : {"cmdNext", "cmdNext", "cmdAdvanced"})
        click(step);
    window->findChild<QComboBox *>(QStringLiteral("cmbDestination"))->setCurrentIndex(1);
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("txtAnotherLocation")), target);
    // Four Nexts lead to the final summary, where Preview... is pressed.
    for (const char *step : {"cmdNext", "cmdNext", "cmdNext", "cmdNext", "cmdPreview"})
        click(step);

    // The preview: the two files a restore writes.
    ASSERT_TRUE(test::waitFor([&] { return window->Preview() && window->Preview()->isVisible(); }));
    // Two files: a.txt and sub/b.txt.
    EXPECT_EQ(window->Preview()->findChild<QLabel *>(QStringLiteral("lblFileCount"))->text(),
              QStringLiteral("2 files"));
    EXPECT_FALSE(window->findChild<QLabel *>(QStringLiteral("lblPreviewStatus"))->isVisible());
    window->Preview()->close();

    click("cmdFinish");
    // The real restore may take a while; the wait allows up to 60000 ms for the finished callback.
    ASSERT_TRUE(test::waitFor([&] { return finished == 1; }, 60000));
    // Only start and end reach the panel. The end shows no "(bytes cleared)" suffix, so clearBytes
    // was false.
    EXPECT_EQ(panel.calls, (QStringList{QStringLiteral("started:Docs"),
                                        QStringLiteral("ended:Restore is successful")}));
    // The files are found below the folder that alternateFor derives from the target and the
    // source, with contents unchanged.
    EXPECT_EQ(test::filesBelow(test::alternateFor(target, src)),
              (QMap<QString, QByteArray>{{QStringLiteral("a.txt"), "a"},
                                         {QStringLiteral("sub/b.txt"), "b"}}));
    // The wizard is destroyed once its run has ended.
    EXPECT_TRUE(test::waitFor([&] {
        return mainWindow.findChild<frmRestoreWizard *>() == nullptr;
    })) << "the wizard goes when its run has ended";
    // An abort after the run has ended must not call the finished callback a second time.
    control->AbortRestore(); // nothing runs: nothing happens
    EXPECT_EQ(finished, 1);
    // No prompt was needed at any point in a successful restore.
    EXPECT_TRUE(prompts->asked().empty());
}

// Stop (or closing the main window) between Restore and the start of its run: nothing runs.
TEST(RestoreWizard, StopBeforeTheRunStartsEndsWithoutARun)
{
    // Uses the stored jobs and written sets only. The run never starts, so no real data is needed.
    TwoJobs jobs;
    QWidget mainWindow;
    mainWindow.show();
    test::RecordingPanel panel;
    int finished = 0;
    RestoreServices services;
    services.prompts = std::make_unique<test::ScriptedPrompts>();
    services.validation = std::make_unique<test::RecordingValidation>();
    services.dialogs = std::make_unique<test::ScriptedRestoreDialogs>();
    auto control = OpenRestoreWizard(
        &mainWindow, QStringLiteral("Docs"), panel, [&] { ++finished; }, std::move(services));
    auto *window = mainWindow.findChild<frmRestoreWizard *>();
    ASSERT_NE(window, nullptr);
    // The short road: the summary reached, then Restore pressed.
    for (const char *step : {"cmdNext", "cmdNext", "cmdFinish"})
        QTest::mouseClick(window->findChild<QAbstractButton *>(QString::fromLatin1(step)),
                          Qt::LeftButton);
    ASSERT_TRUE(window->isHidden());
    // The spy is created before the abort, so the destruction cannot be missed.
    QSignalSpy gone(window, &QObject::destroyed);
    control->AbortRestore();
    // The run starts only from the wizard's timer: once the wizard is gone, none can.
    ASSERT_TRUE(gone.wait(10000));
    // Finished is still reported once, even though no run took place.
    ASSERT_TRUE(test::waitFor([&] { return finished == 1; }));
    EXPECT_EQ(panel.calls, QStringList()) << "no run started";
    EXPECT_EQ(finished, 1);
}

namespace {

// A key as the user presses it: to the widget that has the focus (the window when none has).
void press(QWidget &window, Qt::Key key)
{
    // Sends the key to the focused widget only if that widget belongs to this window. If the focus
    // is null or in another window, the key goes to the window itself.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &window ? focus : &window, key);
}

} // namespace

// The keyboard over every page: Enter does what the default button shows, wherever the focus
// was left (on the button just pressed with Space, or on Preview... just pressed), and Space on
// a set's row toggles its tick whichever cell of the row is current.
TEST(RestoreWizard, EnterDoesWhatTheDefaultButtonShowsOnEveryPage)
{
    // Each case builds a fresh wizard, reaches a page with Space on buttons, then presses Return
    // once.
    TwoJobs jobs;
    const QString elsewhere = jobs.tree.path(QStringLiteral("elsewhere"));
    struct Case
    {
        const char *what;
        // Space on a focused button presses it and leaves the focus on it. Return must still
        // follow the page's default button, not the focused one.
        QStringList before; // reached with these steps, each a button pressed with Space
        WizardStep from;
        // For example, on the job page Return leads to the summary; on either summary it presses
        // Restore.
        std::optional<WizardStep> to; // after Enter; none: Restore was pressed
    };
    const QStringList advanced = {"cmdNext", "cmdNext", "cmdAdvanced"};
    const Case cases[] = {
        {"welcome", {}, WizardStep::Welcome, WizardStep::Job},
        {"job", {"cmdNext"}, WizardStep::Job, WizardStep::Summary},
        {"summary", {"cmdNext", "cmdNext"}, WizardStep::Summary, std::nullopt},
        {"destination", advanced, WizardStep::Destination, WizardStep::Overwrite},
        {"overwrite", advanced + QStringList{"cmdNext"}, WizardStep::Overwrite, WizardStep::Sets},
        {"sets", advanced + QStringList{"cmdNext", "cmdNext"}, WizardStep::Sets,
         WizardStep::Filters},
        {"filters", advanced + QStringList{"cmdNext", "cmdNext", "cmdNext"}, WizardStep::Filters,
         WizardStep::Final},
        {"final", advanced + QStringList{"cmdNext", "cmdNext", "cmdNext", "cmdNext"},
         WizardStep::Final, std::nullopt},
        {"final after Preview...",
         advanced + QStringList{"cmdNext", "cmdNext", "cmdNext", "cmdNext", "cmdPreview"},
         WizardStep::Final, std::nullopt},
        {"summary, back from the destination", advanced + QStringList{"cmdPrevious"},
         WizardStep::Summary, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Wizard w(QStringLiteral("Docs"));
        // An active window is needed so focus and key events behave as they do for a user.
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        for (const QString &step : c.before) {
            auto *button = w.control<QPushButton>(step.toLatin1().constData());
            // A tab focus reason, as if the user had tabbed to the button.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        }
        // ASSERT, because Return on the wrong page would make the rest of the case meaningless.
        ASSERT_EQ(w.window.Step(), c.from);
        press(w.window, Qt::Key_Return);
        if (c.to) {
            EXPECT_EQ(w.window.Step(), *c.to);
            EXPECT_TRUE(w.window.isVisible());
        } else {
            EXPECT_TRUE(w.window.isHidden()) << "Restore";
            EXPECT_TRUE(test::waitFor([&] { return !w.requested.empty(); }));
        }
        // Return must never trigger a validation balloon on the default paths.
        EXPECT_TRUE(w.balloons().isEmpty()) << w.balloons().join(QLatin1Char('\n')).toStdString();
    }

    // Space on a set's row, the current cell in the date column: the tick toggles, twice back.
    Wizard w(QStringLiteral("Docs"));
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    for (const QString &step : advanced + QStringList{"cmdNext", "cmdNext", "optTypeCustom"})
        w.act(step);
    auto *grid = w.control<QTableView>("grdSets");
    grid->setFocus();
    // The current cell is in the date column of row 1. Space there still unticks row 1, leaving
    // only docs[0].
    grid->setCurrentIndex(grid->model()->index(1, BackupSetModel::BackupDate));
    press(w.window, Qt::Key_Space);
    EXPECT_EQ(w.window.Sets().ChosenCatalogs(), QStringList{jobs.docs[0]});
    grid->setCurrentIndex(grid->model()->index(1, BackupSetModel::SetChosen));
    // Space in the tick column of row 1 ticks it again, so both sets are chosen.
    press(w.window, Qt::Key_Space);
    EXPECT_EQ(w.window.Sets().ChosenCatalogs(), jobs.docs);
    // Enter on the grid goes on to the next page.
    press(w.window, Qt::Key_Enter);
    EXPECT_EQ(w.window.Step(), WizardStep::Filters);
}

// Restore pressed while the preview is still being built: the preview never opens over the run.
TEST(RestoreWizard, PreviewNotOpenWhenRestoreIsPressedIsDropped)
{
    // Checks that a preview still being built when Restore is pressed never opens over the run.
    TwoJobs jobs;
    Wizard w(QStringLiteral("Docs"));
    // Preview... and Restore are clicked one after the other, before the preview's build has
    // finished.
    for (const char *step : {"cmdNext", "cmdNext", "cmdAdvanced", "cmdNext", "cmdNext", "cmdNext",
                             "cmdNext", "cmdPreview", "cmdFinish"})
        w.act(QString::fromLatin1(step));
    ASSERT_TRUE(w.window.isHidden());
    // The preview's tree is built and handed back: Preview... is usable again, nothing opened.
    ASSERT_TRUE(test::waitFor([&] { return w.control<QPushButton>("cmdPreview")->isEnabled(); }));
    ASSERT_TRUE(test::waitFor([&] { return !w.requested.empty(); }));
    // Either no preview exists, or it is not shown.
    EXPECT_TRUE(!w.window.Preview() || !w.window.Preview()->isVisible());
}
