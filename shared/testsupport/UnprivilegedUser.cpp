#include "testsupport/UnprivilegedUser.h"

#include "core/QuorinPaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorin::test {

namespace {

// Set in the environment of the program started as the other user: that user's uid.
constexpr char ChildVariable[] = "QUORIN_TEST_UNPRIVILEGED";
// Begins each line of the child's output that carries one of its failures.
constexpr char FailureMark[] = "@@quorin-unprivileged-failure@@";
// The child's exit code when it could not take the user's ids.
constexpr int DropFailed = 125;

struct User
{
    uid_t uid = 65534;
    gid_t gid = 65534;
    QString name = QStringLiteral("nobody");
    QString home = QStringLiteral("/nonexistent");
};

User unprivilegedUser()
{
    User user;
    struct passwd entry
    {
    };
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwnam_r("nobody", &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_uid != 0) {
        user.uid = found->pw_uid;
        user.gid = found->pw_gid;
        user.home = QFile::decodeName(found->pw_dir);
    }
    return user;
}

QString describe(const User &user)
{
    return QStringLiteral("user %1 (uid %2)").arg(user.name).arg(user.uid);
}

// What the user cannot reach of what every such test needs: the build's programs and the
// temporary folder its tree goes in. Empty when it reaches both.
QString unreachable()
{
    const auto check = [](const QString &what, const QString &path, int mode) {
        if (::access(QFile::encodeName(path).constData(), mode) == 0)
            return QString();
        return QStringLiteral("%1 %2 cannot be reached (%3)")
            .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
    };
    QString why =
        check(QStringLiteral("the build's programs in"), QuorinPaths::installFolder(), X_OK);
    if (why.isEmpty())
        why = check(QStringLiteral("the temporary folder"), QDir::tempPath(), W_OK | X_OK);
    return why;
}

// In the child: every failure of the test so far, one line each, for the parent to read.
void tellFailures()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return;
    const ::testing::TestResult &result = *info->result();
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult &part = result.GetTestPartResult(i);
        if (!part.failed())
            continue;
        std::printf("%s %s %d %s\n", FailureMark,
                    QByteArray(part.file_name() ? part.file_name() : "").toBase64().constData(),
                    part.line_number(), QByteArray(part.message()).toBase64().constData());
    }
    std::fflush(stdout);
}

void runBody(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "exception: " << error.what();
    }
}

// The last part of a long output, for a failure message.
std::string tail(const QByteArray &text)
{
    constexpr qsizetype Kept = 6000;
    return (text.size() > Kept ? "..." + text.right(Kept) : text).toStdString();
}

void runInChild(const std::function<void()> &, std::chrono::milliseconds timeout)
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(info, nullptr);
    const QString testName = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                             QString::fromUtf8(info->name());
    const User user = unprivilegedUser();
    const QString program = QCoreApplication::applicationFilePath();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs exactly this one test, writes no result file of the parent's and finds
    // nothing of root's (its runtime folder, its home).
    for (const char *name :
         {"GTEST_OUTPUT", "GTEST_FILTER", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
          "GTEST_SHARD_STATUS_FILE", "GTEST_REPEAT", "GTEST_BREAK_ON_FAILURE",
          "GTEST_ALSO_RUN_DISABLED_TESTS", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("GTEST_COLOR"), QStringLiteral("no"));
    environment.insert(QStringLiteral("HOME"), user.home);
    environment.insert(QStringLiteral("USER"), user.name);
    environment.insert(QStringLiteral("LOGNAME"), user.name);
    environment.insert(QString::fromLatin1(ChildVariable), QString::number(user.uid));

    QProcess child;
    child.setProcessEnvironment(environment);
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    // Runs between fork and exec, in a copy of a process with threads: raw system calls only
    // (the C library's setuid() would try to reach threads that are not in the copy). The
    // groups first, the user last: after it nothing more could be dropped.
    child.setChildProcessModifier([uid, gid] {
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setgid, gid) != 0 ||
            ::syscall(SYS_setuid, uid) != 0) {
            static const char text[] = "cannot take the unprivileged user's ids\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
            ::_exit(DropFailed);
        }
        // The child goes with this process (a killed test leaves no engine behind).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    child.start(program, {QStringLiteral("--gtest_filter=") + testName});
    if (!child.waitForStarted(30000)) {
        ADD_FAILURE() << "The test program " << program.toStdString() << " cannot be started as "
                      << describe(user).toStdString() << ": " << child.errorString().toStdString()
                      << ". Every folder down to the build's programs must be searchable by "
                         "that user.";
        return;
    }
    const bool ended = child.waitForFinished(static_cast<int>(timeout.count()));
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    // Everything the child printed, for the log of this test.
    std::printf("---- %s as %s ----\n%s---- end of %s as %s ----\n", qPrintable(testName),
                qPrintable(describe(user)), out.constData(), qPrintable(testName),
                qPrintable(describe(user)));
    std::fflush(stdout);
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);

    int failures = 0;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.startsWith(FailureMark))
            continue;
        const QList<QByteArray> fields = line.mid(qstrlen(FailureMark)).trimmed().split(' ');
        const std::string file = QByteArray::fromBase64(fields.value(0)).toStdString();
        const std::string message = QByteArray::fromBase64(fields.value(2)).toStdString();
        ++failures;
        ADD_FAILURE_AT(file.empty() ? "unknown file" : file.c_str(), fields.value(1).toInt())
            << "as " << describe(user).toStdString() << ":\n"
            << message;
    }
    if (!ended) {
        ADD_FAILURE() << testName.toStdString() << " as " << describe(user).toStdString()
                      << " did not end within " << timeout.count() << " ms:\n"
                      << tail(out) << tail(err);
        return;
    }
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        out.contains("[  PASSED  ] 1 test.");
    if (!passed && failures == 0) {
        const std::string how =
            child.exitStatus() != QProcess::NormalExit
                ? "crashed"
                : (child.exitCode() == DropFailed ? "could not take that user's ids, exit code "
                                                  : "ended with exit code ") +
                      std::to_string(child.exitCode());
        ADD_FAILURE() << testName.toStdString() << " as " << describe(user).toStdString()
                      << " did not pass (" << how << "):\n"
                      << tail(out) << tail(err);
    }
}

} // namespace

bool isUnprivilegedChild()
{
    return qEnvironmentVariableIsSet(ChildVariable);
}

void runAsUnprivilegedUser(const std::function<void()> &body, std::chrono::milliseconds timeout)
{
    if (::geteuid() != 0) {
        if (!isUnprivilegedChild()) {
            runBody(body);
            return;
        }
        if (const QString why = unreachable(); !why.isEmpty())
            ADD_FAILURE() << "As user uid " << ::geteuid() << ", " << why.toStdString()
                          << ". Every folder down to them must be searchable by that user.";
        else
            runBody(body);
        tellFailures();
        return;
    }
    if (isUnprivilegedChild()) {
        ADD_FAILURE() << "The test's program for the unprivileged user still runs as root.";
        return;
    }
    runInChild(body, timeout);
}

} // namespace quorin::test
