// The byte budget of a new job name: a name of exactly the budget is taken, one byte more is
// refused with the limit. That every file named after such a name fits is checked where the
// code that makes the names meets (engine/tests/JobFileNamesTest.cpp).

#include "job/JobNameBudget.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(JobNameBudget, TheLongestNameIsTakenAndOneByteMoreIsRefused)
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
    const auto problem = JobNameBudget::problem(name + QLatin1Char('a'));
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(QStringLiteral("at most 191 bytes"))) << problem->toStdString();
}
