// The byte budget of a new job name: a name of exactly the budget makes file names of at most
// 255 bytes for every kind of file the suite names after a job, one byte more is refused.

#include "job/JobNameBudget.h"
#include "job/cBackupJob.h"

#include "core/JobNameRules.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(JobNameBudget, TheLongestNamesFitAndOneByteMoreIsRefused)
{
    // Four-byte, three-byte and one-byte letters, filled up to the budget exactly (and within
    // the 100 characters of the name rule).
    QString name;
    for (int i = 0; i < 2; ++i)
        name += QString::fromUcs4(U"\U0001F600");
    name += QString(60, QChar(0x6587));
    name += QString(JobNameBudget::MaxNameBytes - name.toUtf8().size(), QLatin1Char('a'));
    ASSERT_EQ(name.toUtf8().size(), JobNameBudget::MaxNameBytes);
    EXPECT_FALSE(JobNameBudget::problem(name).has_value());
    EXPECT_TRUE(JobNameBudget::problem(name + QLatin1Char('a')).has_value());
    EXPECT_TRUE(JobNameBudget::problem(name + QLatin1Char('a'))
                    ->contains(QStringLiteral("at most 191 bytes")));

    const QString stamp = QStringLiteral("20261231235959");
    const QString pid = QStringLiteral("4194304");
    QString longestWord;
    for (const BackupMethod method : ValidCodes<BackupMethod>::values)
        if (cBackupJob::MethodWord(method).size() > longestWord.size())
            longestWord = cBackupJob::MethodWord(method);
    const QString archive = name + "." + stamp + "." + longestWord + ".zip";
    const QString staged = name + "." + stamp + "." + longestWord + ".new-" + pid + ".run";
    const QString names[] = {
        JobNameRules::fileName(name, "." + stamp + "_999.txt"),                 // report
        JobNameRules::fileName(name, "." + stamp + "." + longestWord + ".cat"), // catalog
        archive,
        name + "." + stamp + "." + longestWord + ".z999", // a split part
        staged,
        "." + staged + ".part4294967296-" + pid + ".tmp", // the writer's hidden part file
        "." + archive + ".link-" + pid,                   // the placement's spare link
    };
    for (const QString &file : names)
        EXPECT_LE(file.toUtf8().size(), 255) << file.toStdString();
}
