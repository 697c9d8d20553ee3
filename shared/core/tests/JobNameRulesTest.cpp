/*
 * Checks the job-name rules from tables. It covers which names isValid() accepts, that each
 * refused name comes with a problem text, that fileName() joins a name and a suffix only when
 * neither can climb folders, and which characters withoutRefusedCharacters() drops.
 */
#include "core/JobNameRules.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorin;

TEST(JobNameRules, AcceptsAndRefusesByTable)
{
    struct Case
    {
        QString name;
        bool ok;
    };
    // The 100- and 101-character names set the length limit at exactly 100. Dots, slashes,
    // backslashes, pipes, wildcards, control characters, DEL, an empty name and a leading or
    // trailing blank are each refused, while non-ASCII letters and dashes pass.
    const Case cases[] = {
        {QStringLiteral("Documents"), true},
        {QStringLiteral("My backup 2"), true},
        {QStringLiteral("Büro – Ärzte"), true},
        {QString(100, QLatin1Char('a')), true},
        {QString(101, QLatin1Char('a')), false},
        {QString(), false},
        {QStringLiteral(" lead"), false},
        {QStringLiteral("trail "), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("a*b"), false},
        {QStringLiteral("a?b"), false},
        {QStringLiteral("a.b"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\tb"), false},
        {QString::fromUtf8("a\x7f"
                           "b"),
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JobNameRules::isValid(c.name), c.ok) << c.name.toStdString();
        if (!c.ok) {
            // problem() is dereferenced here, so for every refused name it must hold a text, and
            // that text must not be empty.
            EXPECT_FALSE(JobNameRules::problem(c.name)->isEmpty());
        }
    }
}

TEST(JobNameRules, FileNameOnlyFromSafeNames)
{
    EXPECT_EQ(JobNameRules::fileName(QStringLiteral("Docs"), QStringLiteral(".20260101.FULL.cat")),
              QStringLiteral("Docs.20260101.FULL.cat"));
    // The bad part may be in the name or in the suffix; either one throws std::invalid_argument
    // instead of giving a file name.
    EXPECT_THROW(JobNameRules::fileName(QStringLiteral("../etc"), QStringLiteral(".x")),
                 std::invalid_argument);
    EXPECT_THROW(JobNameRules::fileName(QStringLiteral("Docs"), QStringLiteral("/../x")),
                 std::invalid_argument);
}

TEST(JobNameRules, RefusedCharactersAreDroppedAndBlanksKept)
{
    // Each refused character is removed without a replacement, and the blanks inside and at the
    // end stay as they are.
    EXPECT_EQ(
        JobNameRules::withoutRefusedCharacters(QString::fromUtf8("My.back|up*1?/2\\3\n4\x7f 5 ")),
        QStringLiteral("Mybackup1234 5 "));
}
