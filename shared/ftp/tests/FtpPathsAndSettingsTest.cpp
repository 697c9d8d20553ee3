/*
 * Tests for two input checks of the FTP client: FtpSettings, whose parsePort and problem judge the
 * fields a user types, and FtpRemotePath, which turns a job's folder and file text into a
 * percent-encoded URL path and a display path or refuses it with a problem text. Each test walks a
 * table of cases and compares the result of one call per case.
 */
#include "ftp/FtpRemotePath.h"
#include "ftp/FtpSettings.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quorin;

// Only plain ASCII digits naming 1 to 65535 pass, and an empty text means 21; leading zeros pass
// in "00021" but not in "000021", and signs, blanks and other digit scripts are refused.
TEST(FtpSettings, PortTextMustBeANumberFrom1To65535)
{
    const struct
    {
        const char *text;
        // nullopt: the text must be refused.
        std::optional<quint16> port;
    } cases[] = {
        {"21", 21},
        {"1", 1},
        {"65535", 65535},
        {"00021", 21},
        {"", 21},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"abc", std::nullopt},
        {"-1", std::nullopt},
        {" 21", std::nullopt},
        {"2 1", std::nullopt},
        {"000021", std::nullopt},
        {"21a", std::nullopt},
        {"\xd9\xa2\xd9\xa1", std::nullopt}, // Arabic-Indic digits are no port
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FtpSettings::parsePort(QString::fromUtf8(c.text)), c.port) << c.text;
    }
}

// Whatever field is wrong, the problem text must name it, and no case may echo the password's
// text.
TEST(FtpSettings, ProblemNamesTheFieldButNeverThePassword)
{
    // Holds a newline, so its case fails, and a marker word the problem text is then searched for.
    const QString password = QStringLiteral("Secret\nPw");
    const struct
    {
        const char *why;
        // Aggregate order is host, port text, user, password.
        FtpSettings settings;
        const char *expected; // part of the problem text; empty: no problem
    } cases[] = {
        {"good",
         {QStringLiteral("ftp.example.org"), QStringLiteral("2121"), QStringLiteral("ann"),
          QStringLiteral("pw")},
         ""},
        {"empty host",
         {QStringLiteral("  "), QStringLiteral("21"), QStringLiteral("ann"), QStringLiteral("pw")},
         "No FTP server"},
        {"control in host",
         {QStringLiteral("ftp.example.org\r\n"), QStringLiteral("21"), {}, {}},
         "server name contains a control"},
        {"port 0",
         {QStringLiteral("h"), QStringLiteral("0"), {}, {}},
         "\"0\" is not a number from 1 to 65535"},
        {"port 65536",
         {QStringLiteral("h"), QStringLiteral("65536"), {}, {}},
         "\"65536\" is not a number"},
        {"port abc",
         {QStringLiteral("h"), QStringLiteral("abc"), {}, {}},
         "\"abc\" is not a number"},
        {"control in user",
         {QStringLiteral("h"), QStringLiteral("21"), QStringLiteral("ann\r\nDELE x"), {}},
         "user name contains a control"},
        {"control in password",
         {QStringLiteral("h"), QStringLiteral("21"), QStringLiteral("ann"), password},
         "password contains a control"},
    };
    for (const auto &c : cases) {
        const QString problem = c.settings.problem();
        if (*c.expected == '\0')
            EXPECT_TRUE(problem.isEmpty()) << c.why << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.expected)))
                << c.why << ": " << problem.toStdString();
        // Checked for every case, the good one included, so no message can carry the password.
        EXPECT_FALSE(problem.contains(QStringLiteral("Secret"))) << c.why;
    }
}

// Both slash kinds separate segments and repeats collapse; every accepted URL path starts with
// "/%2F" and percent-encodes each segment (blank as %20, "#" as %23, "%" as %25, non-ASCII as
// UTF-8 bytes), a folder's URL path ends in "/" while its display does not, and "." or ".."
// segments, control characters or a file text ending in a separator are refused.
TEST(FtpRemotePath, SplitsEncodesAndRefuses)
{
    const struct
    {
        const char *text;
        bool isFile;
        const char *urlPath; // empty: refused
        const char *display;
    } cases[] = {
        // A job's folder text followed directly by its file name.
        {"backup\\daily\\set.zip", true, "/%2Fbackup/daily/set.zip", "/backup/daily/set.zip"},
        {"\\set.zip", true, "/%2Fset.zip", "/set.zip"},
        {"/backup/set.zip", true, "/%2Fbackup/set.zip", "/backup/set.zip"},
        {"backupset.zip", true, "/%2Fbackupset.zip",
         "/backupset.zip"}, // folder without its separator
        {"a//b\\\\c/f", true, "/%2Fa/b/c/f", "/a/b/c/f"},
        {"my backups/#1 100%/set 1.zip", true, "/%2Fmy%20backups/%231%20100%25/set%201.zip",
         "/my backups/#1 100%/set 1.zip"},
        {"Grüße/ñ?.zip", true, "/%2FGr%C3%BC%C3%9Fe/%C3%B1%3F.zip", "/Grüße/ñ?.zip"},
        {"a%2Fb/c", true, "/%2Fa%252Fb/c", "/a%2Fb/c"}, // a "%" is a plain character
        {"", false, "/%2F", "/"},
        {"\\", false, "/%2F", "/"},
        {"backup\\", false, "/%2Fbackup/", "/backup"},
        {"with blank/#x", false, "/%2Fwith%20blank/%23x/", "/with blank/#x"},
        // refused
        {"backup/", true, "", ""},
        {"", true, "", ""},
        {"a/../b.zip", true, "", ""},
        {"./b.zip", true, "", ""},
        {"..", false, "", ""},
        {"a\r\nDELE b/set.zip", true, "", ""},
        {"tab\there", false, "", ""},
        {"nul\x01", true, "", ""},
        {"del\x7f", false, "", ""},
        {"c1\xc2\x85x", false, "", ""}, // U+0085, a C1 control character
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // A file needs a name after the last separator, so "backup/" and "" fail as files while ""
        // as a folder is the root.
        const FtpRemotePath path =
            c.isFile ? FtpRemotePath::file(text) : FtpRemotePath::folder(text);
        if (*c.urlPath == '\0') {
            EXPECT_FALSE(path.isValid()) << c.text;
            EXPECT_FALSE(path.problem().isEmpty()) << c.text;
            continue;
        }
        // The problem text is printed so that a wrongly refused case shows why.
        ASSERT_TRUE(path.isValid()) << c.text << ": " << path.problem().toStdString();
        EXPECT_EQ(path.urlPath(), QString::fromUtf8(c.urlPath)) << c.text;
        EXPECT_EQ(path.display(), QString::fromUtf8(c.display)) << c.text;
    }
    // The two-argument form joins a folder text, with or without its trailing separator, and a
    // file name into one path.
    EXPECT_EQ(FtpRemotePath::file(QStringLiteral("backup\\"), QStringLiteral("set.zip")).display(),
              QStringLiteral("/backup/set.zip"));
    // A control character in the folder part refuses the joined path too, and the problem says so.
    EXPECT_TRUE(FtpRemotePath::file(QStringLiteral("x\ny/"), QStringLiteral("set.zip"))
                    .problem()
                    .contains(QStringLiteral("control character")));
}
