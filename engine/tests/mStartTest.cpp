/*
 * Checks mStart::Check against a table of command lines, each paired with the outcome and job name
 * it must give for the token QuorinRun01.
 */
#include "engine/mStart.h"

#include <gtest/gtest.h>

using namespace quorin::engine;
using Outcome = mStart::CommandLine::Outcome;

namespace {

struct CommandLineCase
{
    const char *text;
    Outcome outcome;
    const char *jobName;
};

const QString Token = QStringLiteral("QuorinRun01");

} // namespace

TEST(mStartTest, CommandLineChecks)
{
    // The table expects these rules: an empty line is Empty, and a leading quote is dropped with
    // or without its closing one. The token must match, letter case included, right before the
    // first "*". Everything after that star, later stars and spaces included, is the job name.
    const CommandLineCase cases[] = {
        {"", Outcome::Empty, ""},
        {"\"\"", Outcome::Refused, ""}, // nothing left after the quotes: no "*"
        {"QuorinRun01*Daily", Outcome::Run, "Daily"},
        {"\"QuorinRun01*Daily\"", Outcome::Run, "Daily"},
        {"\"QuorinRun01*Daily", Outcome::Run, "Daily"},
        {"quorinrun01*Daily", Outcome::Refused, ""}, // letter case counts
        {"QuorinRun01Daily", Outcome::Refused, ""},
        {"QuorinRun0*Daily", Outcome::Refused, ""},
        {"QuorinRun01*Two*Stars", Outcome::Run, "Two*Stars"},
        {"QuorinRun01* spaced ", Outcome::Run, " spaced "}, // used unchanged
        {"QuorinRun01*", Outcome::Run, ""},
    };
    for (const auto &c : cases) {
        const auto checked = mStart::Check(QString::fromUtf8(c.text), Token);
        EXPECT_EQ(checked.outcome, c.outcome) << c.text;
        EXPECT_EQ(checked.jobName, QString::fromUtf8(c.jobName)) << c.text;
    }
}
