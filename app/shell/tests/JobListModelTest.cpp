// The job list over a real job store with jobs in every state: icons, hover twins, the running
// animation by name, tooltips and descriptions, under the model tester.

#include "shell/tests/ShellTestJobs.h"

#include "shell/JobListModel.h"
#include "shell/JobListTexts.h"

#include "kit/PlainText.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QTextDocument>

using namespace quorin;
using namespace quorin::test;

namespace {

// The model reads this fixed moment as "now", so next-run texts do not depend on when the test
// runs.
const QDateTime Now(QDate(2030, 6, 3), QTime(9, 0)); // a Monday

// Tooltips are HTML, so the plain text of the rendered document is what the user would read; an
// invalid variant, meaning no tooltip, gives an empty string.
QString shownToolTip(const QVariant &tip)
{
    if (!tip.isValid())
        return {};
    QTextDocument shown;
    shown.setHtml(tip.toString());
    return shown.toPlainText();
}

class JobList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // US English fixes date formats to month/day/year with AM/PM, as the expected texts
        // require; TearDown puts the system locale back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const JobState &state : states)
            storeJob(state);
        // Loaded once here; jobs stored later in a test appear only after another reload.
        model.reload(cJobStore().GetSchedules());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    int icon(const QString &name, int column) const
    {
        return model.index(model.rowOf(name), column).data(JobListModel::IconIndexRole).toInt();
    }
    QString tip(const QString &name, int column) const
    {
        return shownToolTip(model.index(model.rowOf(name), column).data(Qt::ToolTipRole));
    }

    TempTree tree;
    // The states cover enabled and disabled jobs, each schedule kind, a failure with and without a
    // reason, markup in a name and a path, and several destination kinds.
    const std::vector<JobState> states = {
        {.name = QStringLiteral("Daily ok"),
         .kind = ScheduleKind::Daily,
         .lastRun = LastRunStatus::Success},
        {.name = QStringLiteral("Weekly off"),
         .kind = ScheduleKind::Weekly,
         .lastRun = LastRunStatus::Failure,
         .lastRunMessage = QStringLiteral("<b>Drive doesn't exist</b>"),
         .disabled = true},
        {.name = QStringLiteral("Once"),
         .kind = ScheduleKind::Once,
         .destination = DestinationKind::CdDvd},
        {.name = QStringLiteral("Monthly failed"),
         .kind = ScheduleKind::Monthly,
         .lastRun = LastRunStatus::Failure,
         .lastRunMessage = QStringLiteral("Failed"),
         .lastRunReason = QStringLiteral("The FTP server ftp.example.org refused the login."),
         .destination = DestinationKind::FtpServer},
        {.name = QStringLiteral("<b>On demand"), .path = QStringLiteral("/srv/<i>backup</i>")},
        {.name = QStringLiteral("Once off"),
         .kind = ScheduleKind::Once,
         .lastRun = LastRunStatus::Success,
         .disabled = true,
         .destination = DestinationKind::RemovableDisk},
    };
    // The model asks this callable for the current time, which always returns Now here.
    JobListModel model{[] {
        return Now;
    }};
    // The tester checks the model's consistency on every change and stops the test at the first
    // failure.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(JobList, IconsAndTheirHoverTwinsInEveryState)
{
    struct Expected
    {
        const char *name;
        int schedule, lastRun, scheduleHover, lastRunHover;
    };
    // -1 means no icon; the on-demand job has none in either column.
    const Expected expected[] = {
        {"Daily ok", 0, 0, 1, 5},         {"Weekly off", 14, 8, 15, 7},
        {"Once", 2, -1, 3, -1},           {"Monthly failed", 0, 8, 1, 7},
        {"<b>On demand", -1, -1, -1, -1}, {"Once off", 14, 0, 15, 5},
    };
    ASSERT_EQ(model.rowCount(), 6);
    // The store's order: by name ignoring case.
    EXPECT_EQ(model.jobNameAt(0), QStringLiteral("<b>On demand"));
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("<b>On demand"));
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        const QString name = QString::fromUtf8(e.name);
        EXPECT_EQ(icon(name, JobListModel::ScheduledColumn), e.schedule);
        EXPECT_EQ(icon(name, JobListModel::SuccessfulColumn), e.lastRun);
        // Column 1 has a decoration exactly when the job has a schedule icon.
        EXPECT_EQ(model.index(model.rowOf(name), 1).data(Qt::DecorationRole).isValid(),
                  e.schedule >= 0);
        // Hovering one cell switches the icons in both columns of that row. Columns 0 and 2 get a
        // background and column 1 does not.
        model.setHot(name, JobListModel::SuccessfulColumn);
        EXPECT_EQ(icon(name, JobListModel::ScheduledColumn), e.scheduleHover);
        EXPECT_EQ(icon(name, JobListModel::SuccessfulColumn), e.lastRunHover);
        EXPECT_TRUE(model.index(model.rowOf(name), 0).data(Qt::BackgroundRole).isValid());
        EXPECT_FALSE(model.index(model.rowOf(name), 1).data(Qt::BackgroundRole).isValid());
        EXPECT_TRUE(model.index(model.rowOf(name), 2).data(Qt::BackgroundRole).isValid());
    }
    // An empty name clears the hover, so the icons return to their unhovered values.
    model.setHot(QString(), 0);
    EXPECT_EQ(icon(QStringLiteral("Daily ok"), JobListModel::SuccessfulColumn), 0);
    EXPECT_EQ(model.flags(model.index(0, 0)) & Qt::ItemIsEditable, Qt::NoItemFlags);
}

TEST_F(JobList, ToolTipsAndDescriptionsShowTextsAsTheyAre)
{
    // Markup in the path appears literally once rendered.
    EXPECT_EQ(tip(QStringLiteral("<b>On demand"), 0),
              QStringLiteral("Backup to /srv/<i>backup</i>"));
    EXPECT_EQ(tip(QStringLiteral("Once"), 0), QStringLiteral("Backup to CD/DVD"));
    EXPECT_EQ(tip(QStringLiteral("Monthly failed"), 0),
              QStringLiteral("Backup to FTP ftp.example.org"));
    EXPECT_EQ(tip(QStringLiteral("Once off"), 0), QStringLiteral("Backup to removable disk"));

    EXPECT_EQ(tip(QStringLiteral("Daily ok"), 1),
              QStringLiteral("Backup daily, next run date at 06/03/30 02:30 PM"));
    // A disabled schedule promises no run.
    EXPECT_EQ(tip(QStringLiteral("Weekly off"), 1),
              QStringLiteral("Backup weekly, next run date: none (disabled)"));
    EXPECT_EQ(tip(QStringLiteral("Monthly failed"), 1),
              QStringLiteral("Backup monthly, next run date at 06/05/30 02:30 PM"));
    // A once-job in the past names its own moment, never a made-up date, and says it passed.
    EXPECT_EQ(tip(QStringLiteral("Once"), 1),
              QStringLiteral("Backup one time at 01/02/29 02:30 PM (passed)"));
    // An on-demand job has no schedule tooltip, and a job that never ran has no last-run tooltip.
    EXPECT_EQ(tip(QStringLiteral("<b>On demand"), 1), QString());

    EXPECT_EQ(tip(QStringLiteral("Daily ok"), 2),
              QStringLiteral("Last run status: Successful (03/17/25 02:30 PM)"));
    // The stored message, markup included, is shown as written.
    EXPECT_EQ(tip(QStringLiteral("Weekly off"), 2),
              QStringLiteral("Last run status: <b>Drive doesn't exist</b> (03/17/25 02:30 PM)"));
    EXPECT_EQ(tip(QStringLiteral("Once"), 2), QString());
    // The reason of a failed run comes after "Failed".
    EXPECT_EQ(tip(QStringLiteral("Monthly failed"), 2),
              QStringLiteral("Last run status: Failed (03/17/25 02:30 PM)\n"
                             "The FTP server ftp.example.org refused the login."));

    // A copy of the model's entry: changing it leaves the model alone, and Description works on
    // the copy.
    cJobSchedule entry = *model.entry(QStringLiteral("<b>On demand"));
    entry.Job().setJobDescription(
        QStringLiteral("First line\r\nsecond line and a good deal more text here"));
    entry.Job().setMethod(BackupMethod::Incremental);
    // The CR LF pair shows as one space, and the description is cut to 41 characters, ending in
    // "mo".
    EXPECT_EQ(JobListTexts::Description(entry),
              QStringLiteral(">> Name: <b>On demand\n"
                             ">> Backup Method: Incremental\n"
                             ">> Description: First line second line and a good deal mo\n"
                             ">> Destination: /srv/<i>backup</i>"));
    // An empty description drops its line, and a CD/DVD destination adds the device path.
    entry.Job().setJobDescription(QString());
    entry.Job().setDestinationKind(DestinationKind::CdDvd);
    entry.Job().setMethod(BackupMethod::Copy);
    EXPECT_EQ(
        JobListTexts::Description(entry),
        QStringLiteral(
            ">> Name: <b>On demand\n>> Backup Method: Copy\n>> Destination: CD/DVD (/dev/sr0)"));
}

// A run that left files out is "Failed" either way; the tooltip says that the backup is
// incomplete only when its reason says that the set of the other files was kept.
TEST_F(JobList, ARunThatLeftFilesOutSaysWhetherItsSetWasKept)
{
    // Only kept contains "The other files are in the backup.", which is what sets the two tooltips
    // apart.
    const QString kept = QStringLiteral("2 files were not backed up; the first: /home/ann/a.txt "
                                        "(cannot read from this file). The other files are in "
                                        "the backup.");
    const QString notKept = QStringLiteral(
        "Cannot transfer backup file to FTP server. 2 files were not backed up; the first: "
        "/home/ann/a.txt (cannot read from this file).");
    storeJob({.name = QStringLiteral("Kept"),
              .kind = ScheduleKind::Daily,
              .lastRun = LastRunStatus::Failure,
              .lastRunMessage = QStringLiteral("Failed"),
              .lastRunReason = kept});
    storeJob({.name = QStringLiteral("Not kept"),
              .kind = ScheduleKind::Daily,
              .lastRun = LastRunStatus::Failure,
              .lastRunMessage = QStringLiteral("Failed"),
              .lastRunReason = notKept});
    // Needed so the model shows the two jobs stored in this test.
    model.reload(cJobStore().GetSchedules());
    EXPECT_EQ(tip(QStringLiteral("Kept"), 2),
              QStringLiteral("Last run status: Failed (03/17/25 02:30 PM)\n"
                             "The backup is incomplete: ") +
                  kept);
    EXPECT_EQ(tip(QStringLiteral("Not kept"), 2),
              QStringLiteral("Last run status: Failed (03/17/25 02:30 PM)\n") + notKept);
    // The last-run icon stays 8 like any failed run, whatever the reason says.
    EXPECT_EQ(icon(QStringLiteral("Kept"), JobListModel::SuccessfulColumn), 8) << "still failed";
}

TEST_F(JobList, HoverAndAnimationFollowTheJobNotTheRow)
{
    model.setHot(QStringLiteral("Once"), JobListModel::NameColumn);
    // Frame 12 replaces the last-run icon of that job only.
    model.setAnimation(QStringLiteral("Daily ok"), 12);
    EXPECT_EQ(icon(QStringLiteral("Daily ok"), 2), 12);

    // A new job sorts in before both: every row below it moves down by one.
    storeJob({.name = QStringLiteral("AAA first"),
              .kind = ScheduleKind::Once,
              .lastRun = LastRunStatus::Success});
    // "<b>On demand" stays at row 0 because '<' sorts before 'A', so the new job lands at row 1
    // and the rows below it shift.
    model.reload(cJobStore().GetSchedules());
    EXPECT_EQ(model.jobNameAt(1), QStringLiteral("AAA first"));
    EXPECT_EQ(icon(QStringLiteral("Daily ok"), 2), 12);
    EXPECT_EQ(icon(QStringLiteral("AAA first"), 2), 0);
    // "Once" keeps its hover icon 3 after moving, while the new job shows the unhovered 2.
    EXPECT_EQ(icon(QStringLiteral("Once"), 1), 3);
    EXPECT_EQ(icon(QStringLiteral("AAA first"), 1), 2);

    // The animated job is deleted: no row shows the frame.
    cJobStore().DeleteJob(QStringLiteral("Daily ok"));
    // Reloading without the animated job leaves frame 12 in no row.
    model.reload(cJobStore().GetSchedules());
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_NE(model.index(row, 2).data(JobListModel::IconIndexRole).toInt(), 12) << row;
    model.setAnimation(QString(), 0);
    // A name not in the list gives row -1 and a null entry.
    EXPECT_EQ(model.rowOf(QStringLiteral("Daily ok")), -1);
    EXPECT_EQ(model.entry(QStringLiteral("Daily ok")), nullptr);

    // An empty store empties the list.
    model.reload({});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
