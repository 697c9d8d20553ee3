// Each page and dialog shows the values it is given and gives back what it shows: setValues()
// then values() over a few rows, offscreen.

#include "jobeditor/tests/JobPagesFixture.h"

#include "jobeditor/dialogs/frmAdvancedCD.h"
#include "jobeditor/dialogs/frmSplit.h"
#include "jobeditor/dialogs/frmTimeStamp.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// Rows are set one after another on the same page, and values() must equal the row, so a field
// left over from an earlier row also fails.
template <typename Page, typename Values> void agree(Page &page, const std::vector<Values> &rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        page.setValues(rows[i]);
        // EXPECT rather than ASSERT, so every row is tried and each failing row is reported by its
        // index.
        EXPECT_TRUE(page.values() == rows[i]) << "row " << i;
    }
}

} // namespace

TEST(PageValues, SetValuesAndValuesAgree)
{
    test::JobPagesFixture window({{"/media/ann/STICK", "STICK"}},
                                 {BurnerDevice("Writer", "/dev/sr0")});
    agree(window.name, std::vector<NameValues>{
                           {"Docs", "Letters"},
                           {"", ""},
                           {"Long", QString(60, QLatin1Char('d'))}, // a stored long description
                       });
    agree(window.source, std::vector<SourceValues>{
                             {{"/A/* /SUBDIR", "/B/* /EXCLUDE"}, false},
                             {{"/A/x.txt", "relative"}, true},
                             {{}, false},
                         });
    // Starts from the page's own values, so any field not set here keeps the page's default. Each
    // later row copies the one before and changes only what follows, so FTP, split and CD fields
    // ride along into the rows after them.
    DestinationValues folder = window.destination.values();
    folder.DestFolder = "/backup";
    folder.splitFolder = {true, false, SplitCode::Other, "100", SplitMetric::MB};
    DestinationValues ftp = folder;
    ftp.kind = DestinationKind::FtpServer;
    // The FTP password has blanks at both ends, so values() must return it untrimmed.
    ftp.ftp = {"ftp.example.net", "2121", "ann", " pw ", "backups/"};
    DestinationValues cd = ftp;
    cd.kind = DestinationKind::CdDvd;
    // A CD split with an empty size, and six CD flags; the removable row below keeps all of them.
    cd.splitCD = {true, true, SplitCode::Cd700, "", SplitMetric::Bytes};
    cd.cd = {true, false, true, false, true, true};
    DestinationValues removable = cd;
    removable.kind = DestinationKind::RemovableDisk;
    agree(window.destination, std::vector<DestinationValues>{folder, ftp, cd, removable});

    MethodValues method;
    method.Method = BackupMethod::Copy;
    method.ShadowCopy = true;
    method.level = CompressionLevel::StoreOnly;
    method.timeStamp = {TimeStampMode::KeepVersions, 5, 2};
    MethodValues incremental = method;
    incremental.Method = BackupMethod::Incremental;
    incremental.VerifyBackup = incremental.SelfRestore = true;
    incremental.timeStamp = {TimeStampMode::KeepDays, 5, 7};
    agree(window.method, std::vector<MethodValues>{method, incremental});

    // Passwords with blanks and passwords that differ: the page gives back both boxes as they were
    // set.
    agree(window.encryption, std::vector<EncryptionValues>{
                                 {EncryptionMethod::Aes256, " two words ", " two words "},
                                 {EncryptionMethod::ZipCrypto, "a", "b"},
                             });

    ScheduleValues weekly;
    weekly.OnDemand = false;
    weekly.type = ScheduleType::Weekly;
    weekly.StartTime = QTime(21, 5);
    weekly.DateRunAtOnce = QDate(2026, 3, 5);
    weekly.DayOfMonth = 31;
    weekly.weekdays = {true, false, false, false, true, false, true};
    ScheduleValues once = weekly;
    once.type = ScheduleType::Once;
    // whenChanged is set in the row, so setValues must take it from the row rather than clear it.
    once.whenChanged = true;
    agree(window.schedule, std::vector<ScheduleValues>{weekly, once});

    agree(window.report, std::vector<ReportValues>{{true, false, true, false, true},
                                                   {false, true, false, true, false}});
}
