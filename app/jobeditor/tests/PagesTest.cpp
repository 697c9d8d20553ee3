// The name, schedule and source pages driven through their controls: their checks and
// messages, the name box's filter, the schedule's dates and panels, the source page's views.

#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "jobeditor/dialogs/frmAddFolder.h"

#include "kit/tests/ScriptedPrompts.h"

#include "job/cJobStore.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>

#include "jobeditor/tests/Controls.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

using test::control;

// A click on the box or button itself (a wide check box takes clicks on its box and text only).
void click(QWidget &page, const char *name)
{
    QAbstractButton *button = control<QAbstractButton>(page, name);
    const bool boxAtLeft =
        qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      boxAtLeft ? QPoint(8, button->height() / 2) : button->rect().center());
}

// A page's problem as its window shows it: title, text and the box it points at.
struct Shown
{
    QString title;
    QString text;
    QWidget *box;
};

template <typename Page, typename Check>
std::optional<Shown> shownProblem(const Page &page, const Check &check)
{
    const CheckResult problem = check(page.values());
    if (!problem)
        return std::nullopt;
    return Shown{problem->title, problem->text, page.boxOf(problem->box)};
}

std::optional<Shown> sourceProblem(const ctrlBackupSource &page)
{
    return shownProblem(page, &checkSource);
}

std::optional<Shown> scheduleProblem(const ctrlBackupSchedule &page)
{
    return shownProblem(page, [](const ScheduleValues &v) {
        return checkSchedule(v, QDateTime::currentDateTime());
    });
}

} // namespace

TEST(NamePage, TheNameBoxKeepsOnlyWhatANameMayHold)
{
    ctrlBackupName page;
    page.show();
    auto *box = control<QLineEdit>(page, "txtJobName");
    QTest::keyClicks(box, QStringLiteral("My.ba|ck*up?/2\\"));
    EXPECT_EQ(page.JobName(), QStringLiteral("Mybackup2"));

    // Pasted text goes through the same filter; the cursor stays behind what was pasted.
    QApplication::clipboard()->setText(QStringLiteral(" x.y|z "));
    box->setCursorPosition(2);
    box->paste();
    EXPECT_EQ(page.JobName(), QStringLiteral("My xyz backup2"));
    EXPECT_EQ(box->cursorPosition(), 7);

    // And so does dropped text.
    QMimeData dragged;
    dragged.setText(QStringLiteral("?dr.op"));
    box->setCursorPosition(0);
    const QPoint at(2, box->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
    QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &drop);
    EXPECT_EQ(page.JobName(), QStringLiteral("dropMy xyz backup2"));

    box->setText(QString(120, QLatin1Char('n')));
    EXPECT_EQ(page.JobName().size(), 100);

    // The description takes line breaks and stops at 42 characters.
    auto *description = control<QPlainTextEdit>(page, "txtJobDescription");
    QTest::keyClicks(description, QStringLiteral("first line"));
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QString(40, QLatin1Char('d')));
    EXPECT_EQ(page.JobDescription(),
              QStringLiteral("first line\n") + QString(31, QLatin1Char('d')));

    page.setJobName(QStringLiteral("Loaded"));
    page.setJobNameReadOnly(true);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(page.JobName(), QStringLiteral("Loaded"));
}

TEST(NamePage, CheckUsesTheJobLibrarysRuleAndTheStore)
{
    test::TempTree home;
    cJobSchedule taken;
    taken.Job().setJobName(QStringLiteral("Taken"));
    cJobStore().SaveSchedule(taken, true);

    const QString exists = QStringLiteral("Backup name exists. Please enter new backup name.");
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("Please enter backup name.")},
        {QStringLiteral("   "), QStringLiteral("Please enter backup name.")},
        {QStringLiteral(" Taken"), QStringLiteral("The job name begins or ends with a blank.")},
        {QStringLiteral("a.b"),
         QStringLiteral("The job name must not contain any of / \\ | * ? .")},
        {QStringLiteral("Taken"), exists},
        {QStringLiteral("taken"), QString()},
        {QStringLiteral("New job"), QString()},
    };
    ctrlBackupName page;
    for (const auto &[name, message] : cases) {
        page.setJobName(name);
        const auto problem = shownProblem(page, [](const NameValues &v) {
            return checkName(v, [](const QString &n) { return cJobStore().JobExists(n); });
        });
        EXPECT_EQ(problem ? problem->text : QString(), message) << name.toStdString();
        if (problem) {
            EXPECT_EQ(problem->title, QStringLiteral("Backup Name"));
            EXPECT_EQ(problem->box->objectName(), QStringLiteral("txtJobName"));
        }
    }
}

TEST(SchedulePage, ValuesPanelsAndCheck)
{
    ctrlBackupSchedule page;
    page.show();
    auto *frame = control<QWidget>(page, "frSchedule");
    EXPECT_TRUE(page.values().OnDemand);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(page.values().DateRunAtOnce, QDate::currentDate());

    page.setOnDemand(false);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(control<QWidget>(page, "picSchedTaskOnce")->isVisible());

    // A run-once date is a date: 2026 stays 2026 and shows with its whole year.
    ScheduleValues values = page.values();
    values.DateRunAtOnce = QDate(2026, 3, 5);
    values.StartTime = QTime(21, 5);
    values.DayOfMonth = 15;
    page.setValues(values);
    EXPECT_EQ(page.values().DateRunAtOnce, QDate(2026, 3, 5));
    EXPECT_TRUE(control<QDateEdit>(page, "ccrpDtp1")->text().contains(QStringLiteral("2026")));
    EXPECT_EQ(page.values().StartTime, QTime(21, 5));
    EXPECT_EQ(page.values().DayOfMonth, 15);
    values.DayOfMonth = 31;
    page.setValues(values);
    EXPECT_EQ(control<QComboBox>(page, "cmbMonth")->currentIndex(), 30);

    // Weekly without a day fails while "On schedule" is chosen, at the row of days.
    control<QComboBox>(page, "cmbScheduleTask")->setCurrentIndex(2);
    EXPECT_TRUE(control<QWidget>(page, "picSchedTaskWeekly")->isVisible());
    EXPECT_FALSE(control<QWidget>(page, "picSchedTaskOnce")->isVisible());
    auto problem = scheduleProblem(page);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, QStringLiteral("When to Back Up"));
    EXPECT_EQ(problem->text,
              QStringLiteral("Please select which day when you want to run the backup."));
    EXPECT_EQ(problem->box->objectName(), QStringLiteral("txtDay"));
    EXPECT_TRUE(problem->box->isVisible());

    click(page, "chkWednesday");
    EXPECT_TRUE(page.values().weekdays[2]);
    EXPECT_FALSE(scheduleProblem(page));
    click(page, "chkWednesday");
    control<QComboBox>(page, "cmbScheduleTask")->setCurrentIndex(1);
    EXPECT_FALSE(scheduleProblem(page));
    control<QComboBox>(page, "cmbScheduleTask")->setCurrentIndex(2);
    click(page, "optScheduleOnDemand"); // an on-demand job stores no days
    EXPECT_FALSE(scheduleProblem(page));
}

// The page tells whether the user changed when a one-time backup runs since its values were
// set: a stored date in the past is never refused unless the user touches it.
TEST(SchedulePage, ThePageKnowsWhetherTheUserChangedWhen)
{
    ctrlBackupSchedule page;
    page.show();
    ScheduleValues stored;
    stored.OnDemand = false;
    stored.type = ScheduleType::Once;
    stored.DateRunAtOnce = QDate(2020, 1, 1);
    stored.StartTime = QTime(9, 0);
    page.setValues(stored);
    EXPECT_FALSE(page.values().whenChanged);
    EXPECT_FALSE(scheduleProblem(page));
    const std::function<void()> edits[] = {
        [&page] { control<QDateEdit>(page, "ccrpDtp1")->setDate(QDate(2020, 1, 2)); },
        [&page] { control<QTimeEdit>(page, "ccrpDtp2")->setTime(QTime(10, 0)); },
        [&page] {
            control<QComboBox>(page, "cmbScheduleTask")->setCurrentIndex(1);
            control<QComboBox>(page, "cmbScheduleTask")->setCurrentIndex(0);
        },
    };
    for (const auto &edit : edits) {
        page.setValues(stored);
        edit();
        EXPECT_TRUE(page.values().whenChanged);
        const auto problem = scheduleProblem(page);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->text,
                  QStringLiteral("The date and time of this one-time backup have passed."));
        EXPECT_EQ(problem->box->objectName(), QStringLiteral("ccrpDtp1"));
    }
}

TEST(SourcePage, ViewsCheckAndButtons)
{
    test::TempTree folder(test::TempTree::Home::Leave);
    folder.file(QStringLiteral("Data/a.txt"), "a");
    test::ScriptedPrompts prompts;
    ctrlBackupSource page(prompts);
    page.show();

    // A new page: nothing selected.
    EXPECT_TRUE(page.GetListSource().isEmpty());
    auto problem = sourceProblem(page);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, QStringLiteral("What to Back Up"));
    EXPECT_EQ(problem->text, QStringLiteral("Please choose folders/files you want to back up."));
    EXPECT_EQ(problem->box->objectName(), QStringLiteral("ExTvw"));

    // Lines through the tree and back: includes first, then excludes, each in order.
    page.AddListSource({"/A/* /SUBDIR", "/B/* /EXCLUDE", "/x.txt"});
    page.PutSelectedFilesGraphicalMode();
    EXPECT_EQ(page.GetListSource(), (QStringList{"/A/* /SUBDIR", "/x.txt", "/B/* /EXCLUDE"}));
    EXPECT_FALSE(sourceProblem(page));

    // The text view's check looks at the lines shown: exclusions alone select nothing.
    click(page, "optViewText");
    ASSERT_TRUE(page.TextViewShown());
    auto *list = control<QListWidget>(page, "lstSource");
    for (int row : {1, 0}) {
        list->setCurrentRow(row);
        click(page, "cmdDelete");
    }
    EXPECT_EQ(page.GetListSource(), QStringList{"/B/* /EXCLUDE"});
    problem = sourceProblem(page);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->box->objectName(), QStringLiteral("lstSource"));
    list->clearSelection();
    click(page, "cmdDelete"); // nothing chosen: nothing deleted
    EXPECT_EQ(list->count(), 1);

    // Add Files adds each chosen path; Add Folders the dialog's entry.
    click(page, "cmdAddFile");
    ASSERT_TRUE(prompts.answerFiles({folder.path("Data/a.txt"), folder.path("b.txt")}));
    page.AddFolderDialog().ChooseFolder(folder.path("Data"));
    click(page, "cmdAddFolder");
    ASSERT_TRUE(page.AddFolderDialog().isVisible());
    click(page.AddFolderDialog(), "cmdOK");
    EXPECT_EQ(page.GetListSource(),
              (QStringList{"/B/* /EXCLUDE", folder.path("Data/a.txt"), folder.path("b.txt"),
                           folder.path("Data") + "/* /SUBDIR"}));
    EXPECT_FALSE(sourceProblem(page));

    // Back in the tree, what is ticked decides; the text lines are the tree's.
    click(page, "optViewGraphical");
    EXPECT_FALSE(page.TextViewShown());
    page.TreeModel().Selection().SetLines({"/B/* /EXCLUDE"});
    EXPECT_TRUE(sourceProblem(page));
}
