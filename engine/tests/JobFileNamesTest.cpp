// The files the suite names after a job, each made by the code that names it, for a job name of
// exactly the byte budget of a new job name, with the largest numbers each name can carry: none
// is longer than the 255 bytes a file name may take.
#include "engine/ArchiveParts.h"

#include "catalog/cCatalog.h"
#include "core/JobNameRules.h"
#include "core/ValueCodes.h"
#include "job/JobNameBudget.h"
#include "job/cBackupJob.h"
#include "job/cBackupReport.h"
#include "job/cProgramSettings.h"
#include "zip/ZipSink.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace quorin;
using namespace quorin::engine;

namespace {

// The kernel never gives a process a larger id (pid_max is at most 2^22).
constexpr qint64 LargestProcessId = 4194304;
// The parts of a set are counted in 32 bits; the last one is numbered 2^32 - 1.
constexpr std::uint32_t LastPartIndex = std::numeric_limits<std::uint32_t>::max() - 1;

// Four-byte, three-byte and one-byte letters filling the budget exactly.
QString longestJobName()
{
    QString name;
    for (int i = 0; i < 2; ++i)
        name += QString::fromUcs4(U"\U0001F600");
    name += QString(60, QChar(0x6587));
    name += QString(JobNameBudget::MaxNameBytes - name.toUtf8().size(), QLatin1Char('a'));
    return name;
}

} // namespace

TEST(JobNameBudget, EveryFileNamedAfterTheLongestJobNameFits)
{
    const QString name = longestJobName();
    ASSERT_EQ(name.toUtf8().size(), JobNameBudget::MaxNameBytes);
    ASSERT_FALSE(JobNameRules::problem(name).has_value());
    ASSERT_FALSE(JobNameBudget::problem(name).has_value());

    cProgramSettings settings;
    int longest = 0;
    for (const BackupMethod method : ValidCodes<BackupMethod>::values) {
        for (const std::uint8_t selfRestore : {0, 1}) {
            cBackupJob job;
            job.setJobName(name);
            job.setMethod(method);
            job.setSelfRestore(selfRestore);
            job.setTimeStampMode(TimeStampMode::KeepAll);
            job.setDestinationKind(DestinationKind::Folder);
            job.setDestinationPath(QStringLiteral("/backups"));
            job.setBackupDate(QStringLiteral("20261231"));
            job.setBackupTime(QStringLiteral("235959"));

            const QString archive = job.ArchiveFileName(settings);
            ASSERT_TRUE(archive.contains(job.TimeStamp())) << archive.toStdString();
            // Written under the staging name, or under the final name when spanned over media.
            const QString staged = ArchiveParts::stagingPath(archive, LargestProcessId);
            QStringList paths = {
                cBackupReport::ReportFileName(name, job.TimeStamp(),
                                              cBackupReport::LastReportNumber),
                cCatalog::CatalogFileName(name, job.TimeStamp(), job.MethodWord()),
            };
            for (const QString &written : {archive, staged}) {
                paths << written << zip::ZipSink::partPath(written, LastPartIndex)
                      << zip::ZipSink::hiddenPartPath(written, LastPartIndex, LargestProcessId);
            }
            // The new set takes the final names through spare links.
            for (const QString &target : {archive, zip::ZipSink::partPath(archive, LastPartIndex)})
                paths << ArchiveParts::spareLinkPath(target, LargestProcessId);

            for (const QString &path : paths) {
                const int bytes = static_cast<int>(QFileInfo(path).fileName().toUtf8().size());
                EXPECT_LE(bytes, 255) << path.toStdString();
                longest = std::max(longest, bytes);
            }
        }
    }
    // The budget leaves no byte unused: the longest name is exactly as long as a file name may be.
    EXPECT_EQ(longest, 255);
}
