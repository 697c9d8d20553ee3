/*
 * Runs the snapshot helper's command line from start to end. parse turns the arguments into
 * Options. run then checks the script's folder and sets up the stop-signal pipe, and ends at once
 * if every filesystem rules snapshots out. Otherwise it snapshots each volume that has a symbol
 * into m_made, writes the script from m_made, starts the client and waits for whichever comes
 * first: the client's end, a stop signal or the lifetime. m_made is shared by writeScript and
 * releaseAll. The signal pipe is shared by the handler, stopRequested and the loop's notifier.
 */
#include "shadowclient/cShadowHelper.h"

#include "shadow/ShadowScript.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::shadow {

namespace {

// This is the upper bound for -maxlife=: 24 × 7 hours, which is 604800 seconds.
constexpr std::chrono::seconds LongestLifetime = std::chrono::hours(24 * 7);

// Self-pipe: the handler writes a byte into [1], and [0] is read by stopRequested and by the
// notifier in run(). Both ends stay -1 until installStopSignals makes the pipe.
int g_signalPipe[2] = {-1, -1};

// The handler only calls write() and saves errno, so the interrupted code gets its own errno back.
// If the nonblocking pipe is full the byte is dropped, but a byte already waiting still marks the
// stop.
extern "C" void onStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool installStopSignals()
{
    // The pipe is made on the first call only. O_CLOEXEC keeps it out of the client, and
    // O_NONBLOCK means the handler's write cannot block.
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    // With SA_RESTART, interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // This stops at the first signal that cannot be set up; the signals set before it keep the
    // handler.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

// A stop signal has come (its byte waits in the pipe; it is left there for the wait below).
bool stopRequested()
{
    pollfd p{};
    p.fd = g_signalPipe[0];
    p.events = POLLIN;
    // With a zero timeout, poll only looks and does not wait. The byte is not read, so a later
    // check or the notifier in run() sees it too.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// The script's folder must be private to this user: the engine makes it so.
bool isPrivateFolder(const QString &folder)
{
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    // The 0077 mask tests the group and other bits: mode 0700 passes and 0750 fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

} // namespace

// Arguments may come in any order. A repeated -script= or -runprog= keeps the last value. Missing
// or relative paths are only checked after the loop.
std::optional<cShadowHelper::Options> cShadowHelper::parse(const QStringList &arguments,
                                                           QString &error)
{
    Options options;
    bool haveScript = false;
    bool haveClient = false;
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("-script="))) {
            // 8 is the length of "-script=".
            options.scriptPath = argument.mid(8);
            haveScript = true;
        } else if (argument.startsWith(QLatin1String("-runprog="))) {
            options.clientPath = argument.mid(9);
            haveClient = true;
        } else if (argument.startsWith(QLatin1String("-maxlife="))) {
            bool ok = false;
            // 9 is the length of "-maxlife=". Inputs like "-maxlife=abc", 0 or 604801 are all
            // refused.
            const qlonglong seconds = argument.mid(9).toLongLong(&ok);
            if (!ok || seconds <= 0 || seconds > LongestLifetime.count()) {
                error = QStringLiteral("-maxlife= takes a number of seconds from 1 to ") +
                        QString::number(LongestLifetime.count());
                return std::nullopt;
            }
            options.maxLifetime = std::chrono::seconds(seconds);
        } else if (QDir::isAbsolutePath(argument)) {
            // Cleaning before the duplicate check makes "/data/" and "/data" count as one volume.
            const QString volume = QDir::cleanPath(argument);
            if (!options.volumes.contains(volume))
                options.volumes << volume;
        } else {
            error = QStringLiteral("unknown argument: ") + argument;
            return std::nullopt;
        }
    }
    if (!haveScript || !QDir::isAbsolutePath(options.scriptPath)) {
        error = QStringLiteral("-script= must give the absolute path of the script");
        return std::nullopt;
    }
    if (!haveClient || !QDir::isAbsolutePath(options.clientPath)) {
        error = QStringLiteral("-runprog= must give the absolute path of the program to run");
        return std::nullopt;
    }
    if (options.volumes.isEmpty()) {
        error = QStringLiteral("no volume to snapshot");
        return std::nullopt;
    }
    return options;
}

// The snapshotter is held by reference, so it must outlive the helper.
cShadowHelper::cShadowHelper(Options options, VolumeSnapshotter &snapshotter, QString programName)
    : m_options(std::move(options)), m_snapshotter(snapshotter),
      m_programName(std::move(programName))
{}

void cShadowHelper::say(const QString &text) const
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(m_programName), qPrintable(text));
    std::fflush(stderr);
}

bool cShadowHelper::writeScript() const
{
    // QSaveFile writes to a temporary file and replaces the script only on commit, so the script
    // never appears half written.
    QSaveFile script(m_options.scriptPath);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // Permissions are set to owner read and write only (0600).
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const Made &made : m_made)
        script.write(
            (ShadowScript::deviceLine(made.symbol, made.path) + QLatin1Char('\n')).toUtf8());
    return script.commit();
}

void cShadowHelper::releaseAll()
{
    // Every snapshot is tried, even after a failure; failures are only reported. m_made is emptied
    // either way, so a second call releases nothing.
    for (const Made &made : m_made) {
        QString why;
        if (!m_snapshotter.release(made.path, why))
            say(QStringLiteral("could not release the snapshot ") + made.path +
                QStringLiteral(": ") + why);
    }
    m_made.clear();
}

std::optional<QStringList> cShadowHelper::noVolumeCanHoldSnapshots() const
{
    // Only the volumes that could have a symbol count: any further one is read live anyway.
    // The volumes are named together, one line for each reason.
    QStringList reasons;
    QList<QStringList> volumesOf;
    // The loop stops at the first index that has no symbol.
    for (int i = 0; i < m_options.volumes.size() && ShadowScript::symbolFor(i); ++i) {
        const auto why = m_snapshotter.filesystemRefuses(m_options.volumes[i]);
        if (!why)
            return std::nullopt; // a volume worth a try
        // Volumes are grouped by identical reason text. For example, /a and /c with one reason and
        // /b with another give two lines: "/a, /c: …" and "/b: …".
        qsizetype at = reasons.indexOf(*why);
        if (at < 0) {
            at = reasons.size();
            reasons << *why;
            volumesOf.append(QStringList{});
        }
        volumesOf[at] << m_options.volumes[i];
    }
    // This list is empty only when the loop looked at no volume at all.
    if (reasons.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (qsizetype i = 0; i < reasons.size(); ++i)
        lines << volumesOf[i].join(QStringLiteral(", ")) + QStringLiteral(": no snapshot: ") +
                     reasons[i] + QStringLiteral("; the backup reads the files as they are");
    return lines;
}

cShadowHelper::Exit cShadowHelper::stoppedBeforeTheClient()
{
    say(QStringLiteral("told to end: releasing the snapshots"));
    releaseAll();
    return Exit::Stopped;
}

cShadowHelper::Exit cShadowHelper::run()
{
    // Either an empty token from ShadowScript or a folder that fails isPrivateFolder counts as a
    // bad command line.
    const QString token = ShadowScript::runTokenOf(m_options.scriptPath);
    const QString scriptFolder = QFileInfo(m_options.scriptPath).absolutePath();
    if (token.isEmpty() || !isPrivateFolder(scriptFolder)) {
        say(QStringLiteral(
                "the script's folder must be a private folder of this user with a plain name: ") +
            scriptFolder);
        return Exit::BadCommandLine;
    }
    // The stop signals are set up before any snapshot, so a stop that comes while snapshots are
    // being made is noticed.
    if (!installStopSignals()) {
        say(QStringLiteral("cannot watch for the signal to end"));
        return Exit::CannotStart;
    }

    if (const auto lines = noVolumeCanHoldSnapshots()) {
        for (const QString &line : *lines)
            say(line);
        return Exit::NoSnapshotPossible;
    }
    // Index i gets symbol i, so the symbols follow the command-line order.
    for (int i = 0; i < m_options.volumes.size(); ++i) {
        const QString &volume = m_options.volumes[i];
        const auto symbol = ShadowScript::symbolFor(i);
        if (!symbol) {
            say(volume +
                QStringLiteral(": no snapshot (too many volumes); its files are read live"));
            continue;
        }
        QString why;
        const auto path =
            m_snapshotter.snapshot(volume, ShadowScript::deviceFolderName(token, *symbol), why);
        if (path)
            m_made.push_back({*symbol, *path});
        else
            say(volume + QStringLiteral(": no snapshot: ") + why);
        // The stop is checked after each volume, so the snapshots made so far are released before
        // the next one is started.
        if (stopRequested())
            return stoppedBeforeTheClient();
    }
    if (m_made.empty()) {
        say(QStringLiteral("no snapshot could be made; the backup reads the files as they are"));
        return Exit::NoSnapshot;
    }
    // Told to end while it made the snapshots: the engine has given this try up, so no
    // script is written and no client is started that could answer a later try.
    if (stopRequested())
        return stoppedBeforeTheClient();
    // If the script cannot be written, the snapshots are released, since no client could learn of
    // them.
    if (!writeScript()) {
        say(QStringLiteral("cannot write the script ") + m_options.scriptPath);
        releaseAll();
        return Exit::CannotStart;
    }

    QProcess client;
    client.setProgram(m_options.clientPath);
    client.setArguments({});
    // The client's output and input go straight to this program's own streams.
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.setInputChannelMode(QProcess::ForwardedInputChannel);

    QEventLoop loop;
    // result stays Stopped unless the client's finished signal sets ClientEnded; the stop and
    // lifetime handlers only quit the loop.
    Exit result = Exit::Stopped;
    QObject::connect(&client, &QProcess::finished, &loop, [&] {
        result = Exit::ClientEnded;
        loop.quit();
    });
    // The notifier fires while a byte waits in the pipe, so a signal that arrives after the last
    // check still ends the loop.
    QSocketNotifier stopSignal(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, &loop, [&] {
        say(QStringLiteral("told to end: releasing the snapshots"));
        loop.quit();
    });
    QTimer lifetime;
    lifetime.setSingleShot(true);
    QObject::connect(&lifetime, &QTimer::timeout, &loop, [&] {
        say(QStringLiteral("the longest time to keep the snapshots has passed: releasing them"));
        loop.quit();
    });
    // With the default lifetime of 12 hours, the timer is set to 43,200,000 ms.
    lifetime.start(std::chrono::duration_cast<std::chrono::milliseconds>(m_options.maxLifetime));

    client.start();
    // The client gets 10 s to start. If it does not, the loop never runs, and the snapshots are
    // released.
    if (!client.waitForStarted(10000)) {
        say(QStringLiteral("cannot start ") + m_options.clientPath + QStringLiteral(": ") +
            client.errorString());
        releaseAll();
        return Exit::CannotStart;
    }
    loop.exec();
    QObject::disconnect(&client, nullptr, &loop,
                        nullptr); // ending the client below is no end of its own

    // The client is ended only when the loop ended for a signal or for the lifetime. It gets 3 s
    // after terminate, then it is killed and waited on for another 3 s.
    if (result != Exit::ClientEnded && client.state() != QProcess::NotRunning) {
        client.terminate();
        if (!client.waitForFinished(3000)) {
            client.kill();
            client.waitForFinished(3000);
        }
    }
    // The release comes only after the client has ended or has been waited on.
    releaseAll();
    return result;
}

} // namespace quorin::shadow
