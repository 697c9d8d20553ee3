#include "shadow/cShadowCopyStarter.h"

#include "core/QuorinPaths.h"
#include "core/SelectionEntry.h"
#include "shadow/ShadowScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

namespace quorin::shadow {

namespace {
// The nearest folder of a path that exists (a path may end in a pattern or a missing name).
QString nearestExisting(QString path)
{
    path = QDir::cleanPath(path);
    while (!path.isEmpty() && path != QLatin1String("/") && !QFileInfo::exists(path))
        path = QFileInfo(path).path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}
} // namespace

cShadowCopyStarter::cShadowCopyStarter(Settings settings, ShadowReadySource &ready, Clock &clock)
    : m_settings(std::move(settings)), m_ready(ready), m_clock(clock)
{}

cShadowCopyStarter::~cShadowCopyStarter()
{
    endHelper();
    if (!m_runFolder.isEmpty()) {
        QFile::remove(m_scriptPath);
        QDir().rmdir(m_runFolder);
    }
}

QStringList cShadowCopyStarter::volumesOf(const QStringList &includeEntries)
{
    QStringList volumes;
    for (const QString &line : includeEntries) {
        const SelectionEntry entry = SelectionEntry::parse(line);
        if (entry.exclude || !QDir::isAbsolutePath(entry.path))
            continue;
        const QStorageInfo storage(nearestExisting(entry.path));
        const QString volume =
            storage.isValid() ? QDir::cleanPath(storage.rootPath()) : QStringLiteral("/");
        if (!volumes.contains(volume))
            volumes << volume;
    }
    return volumes;
}

QString cShadowCopyStarter::helperNameFor(int windowsVersionCode)
{
    if (windowsVersionCode == 8)
        return QStringLiteral("qorvscxp");
    if (windowsVersionCode == 9)
        return QStringLiteral("qorvscadv");
    return {};
}

bool cShadowCopyStarter::makeRunFolder()
{
    const QString parent = m_settings.runParent.isEmpty()
                               ? QuorinPaths::dataSubFolder(QStringLiteral("shadow"))
                               : m_settings.runParent;
    if (parent.isEmpty() || !QDir().mkpath(parent))
        return false;
    // mkdtemp makes a fresh folder with mode 0700 and a name nobody could have chosen for us.
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QStringLiteral("run-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    m_runFolder = QFile::decodeName(pattern);
    m_scriptPath = QDir(m_runFolder).filePath(QStringLiteral("script"));
    m_runToken = ShadowScript::runTokenOf(m_scriptPath);
    return !m_runToken.isEmpty();
}

bool cShadowCopyStarter::start()
{
    m_drives = m_settings.volumes;
    m_devices.clear();
    m_triesMade = 0;
    if (m_settings.volumes.isEmpty() || (m_runFolder.isEmpty() && !makeRunFolder()))
        return false;

    for (int attempt = 0; attempt < m_settings.tries; ++attempt) {
        ++m_triesMade;
        const TryResult result = runTry();
        if (result == TryResult::Ready) {
            readDevices();
            return true;
        }
        if (result == TryResult::Hopeless)
            return false;
        // A helper that could not be started costs no pause: the next try follows at once.
        if (result == TryResult::Failed)
            m_clock.sleep(m_settings.pauseBetweenTries);
    }
    return false;
}

cShadowCopyStarter::TryResult cShadowCopyStarter::runTry()
{
    // A script left by an earlier try or run must never be read as this try's.
    QFile::remove(m_scriptPath);
    if (QFileInfo::exists(m_scriptPath))
        return TryResult::NotStarted;

    // The processes of an earlier try are gone by now: whatever they said has arrived. It is
    // taken in and forgotten before this try begins.
    letEventsThrough();
    m_ready.resetReady();
    m_helper = std::make_unique<QProcess>();
    m_helper->setProgram(m_settings.helperPath);
    m_helper->setArguments(QStringList{QStringLiteral("-script=") + m_scriptPath,
                                       QStringLiteral("-runprog=") + m_settings.clientPath} +
                           m_settings.volumes);
    m_helper->setStandardOutputFile(QProcess::nullDevice());
    // A process group of its own: ending a failed try reaches the helper's client too. Should
    // the engine die, the helper is told to end, so it releases its snapshots.
    m_helper->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_helper->start();
    if (!m_helper->waitForStarted(5000)) {
        m_helperMessages += m_settings.helperPath + QStringLiteral(": ") + m_helper->errorString() +
                            QLatin1Char('\n');
        m_helper.reset();
        return TryResult::NotStarted;
    }
    m_helperGroup = m_helper->processId();

    int polls = 0;
    bool running = true;
    do {
        running = helperRunning();
        m_clock.sleep(m_settings.pollStep);
        ++polls;
    } while (polls < m_settings.pollsPerTry && running && !readyFromThisTry());

    if (helperRunning() && readyFromThisTry())
        return TryResult::Ready;
    // The helper found no volume on a filesystem that can hold a snapshot: so would every try.
    const bool hopeless = !helperRunning() && m_helper->exitStatus() == QProcess::NormalExit &&
                          m_helper->exitCode() == ShadowScript::NoSnapshotPossibleExitCode;
    endHelper();
    return hopeless ? TryResult::Hopeless : TryResult::Failed;
}

bool cShadowCopyStarter::readyFromThisTry() const
{
    // This try's client runs in the process group of this try's helper; a "ready" from any
    // other process (an earlier try's client, a stray program) says nothing about this try.
    if (m_helperGroup <= 0)
        return false;
    const QList<qint64> senders = m_ready.readySenders();
    return std::any_of(senders.begin(), senders.end(), [this](qint64 pid) {
        return pid > 0 && ::getpgid(static_cast<pid_t>(pid)) == static_cast<pid_t>(m_helperGroup);
    });
}

bool cShadowCopyStarter::groupGone(qint64 group)
{
    return ::kill(-static_cast<pid_t>(group), 0) != 0 && errno == ESRCH;
}

void cShadowCopyStarter::endGroup(qint64 group)
{
    // A client the helper started may outlive it in its group: every process of the group is
    // ended and waited for, so none of them can speak for a later try.
    SystemClock realTime;
    ::kill(-static_cast<pid_t>(group), SIGTERM);
    if (realTime.waitUntil([group] { return groupGone(group); }, m_settings.stopGrace))
        return;
    ::kill(-static_cast<pid_t>(group), SIGKILL);
    realTime.waitUntil([group] { return groupGone(group); }, std::chrono::milliseconds(5000));
}

bool cShadowCopyStarter::helperRunning()
{
    if (!m_helper || m_helper->state() == QProcess::NotRunning)
        return false;
    m_helper->waitForFinished(0); // picks up an end that no event has reported yet
    return m_helper->state() != QProcess::NotRunning;
}

void cShadowCopyStarter::endHelper()
{
    if (!m_helper)
        return;
    const auto group = static_cast<pid_t>(m_helperGroup);
    if (helperRunning() && group > 0) {
        ::kill(-group, SIGTERM);
        if (!m_helper->waitForFinished(static_cast<int>(m_settings.stopGrace.count()))) {
            ::kill(-group, SIGKILL);
            m_helper->waitForFinished(5000);
        }
    }
    if (group > 0)
        endGroup(group);
    m_helperGroup = 0;
    collectMessages();
    m_helper.reset();
}

void cShadowCopyStarter::collectMessages()
{
    if (m_helper)
        m_helperMessages += QString::fromLocal8Bit(m_helper->readAllStandardError());
}

void cShadowCopyStarter::readDevices()
{
    m_drives = m_settings.volumes;
    m_devices = m_settings.volumes; // read live unless a device of this run is named for it
    QList<bool> named(m_devices.size(), false);
    for (const auto &line : ShadowScript::readDeviceLines(m_scriptPath)) {
        const auto index = ShadowScript::indexOfSymbol(line.symbol);
        if (!index || *index >= m_devices.size() || named[*index])
            continue;
        if (!ShadowScript::isRunDevice(line.path, m_runToken, line.symbol))
            continue;
        m_devices[*index] = line.path;
        named[*index] = true;
    }
}

void cShadowCopyStarter::finish(std::chrono::milliseconds wait)
{
    const auto step = std::chrono::milliseconds(100);
    for (auto waited = std::chrono::milliseconds(0); waited < wait && helperRunning();
         waited += step)
        m_clock.sleep(step);
    endHelper();
}

} // namespace quorin::shadow
