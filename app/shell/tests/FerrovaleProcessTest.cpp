// The program Ferrovale as a process.

#include "testsupport/ProcessEnd.h"

#include <gtest/gtest.h>

#include <QProcess>

TEST(FerrovaleProcess, StartsAndEnds)
{
    QProcess program;
    program.start(QStringLiteral(FERROVALE_PATH), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(quorin::test::ended(program, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}
