#pragma once
// The snapshot helper, started by the engine as
//   qorvscxp -script=<script path> -runprog=<client path> [-maxlife=<seconds>] <volume>...
// (an argument list; qorvscadv is the same program under its second name). It
//  1. snapshots each volume it can; a volume it cannot snapshot is named on the error
//     output and left out. With no snapshot at all it ends at once with exit code 2, so the
//     engine reads the files live within moments. When the type of every volume's filesystem
//     rules snapshots out (one look each), it says so once and ends with exit code 5: the
//     engine makes no further try;
//  2. writes one "SET SHADOW_DEVICE_<symbol>=<folder>" line per snapshot into the script
//     (the symbol names the volume, see ShadowScript);
//  3. starts the client (no shell) and keeps the snapshots while the client runs;
//  4. releases the snapshots when the client ends, when it is told to end (SIGTERM, SIGINT,
//     SIGHUP: the client is ended too) and when the maximum lifetime has passed. Told to end
//     before the client runs, it writes no script and starts no client.

#include "shadow/ShadowScript.h"
#include "shadowclient/VolumeSnapshotter.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace quorin::shadow {

class cShadowHelper
{
public:
    enum class Exit {
        ClientEnded = 0, // the client ended; the snapshots are released
        BadCommandLine = 1,
        NoSnapshot = 2,  // nothing could be snapshotted: the engine reads live files
        CannotStart = 3, // the script could not be written or the client not started
        Stopped = 4,     // ended by a signal or by the maximum lifetime
        // No volume is on a filesystem that can hold a snapshot: no later try can do better.
        NoSnapshotPossible = ShadowScript::NoSnapshotPossibleExitCode,
    };

    struct Options
    {
        QString scriptPath;
        QString clientPath;
        QStringList volumes;
        std::chrono::seconds maxLifetime{std::chrono::hours(12)};
    };

    // The arguments after the program name. Nothing, with the reason in `error`, when they
    // do not make a command line.
    static std::optional<Options> parse(const QStringList &arguments, QString &error);

    cShadowHelper(Options options, VolumeSnapshotter &snapshotter, QString programName);

    // Runs to the end (needs a QCoreApplication). The exit code of the program.
    Exit run();

private:
    struct Made
    {
        QChar symbol;
        QString path;
    };
    void say(const QString &text) const;
    bool writeScript() const;
    void releaseAll();
    Exit stoppedBeforeTheClient();
    // When the filesystem of every volume rules snapshots out: what to say, one line for
    // each reason.
    std::optional<QStringList> noVolumeCanHoldSnapshots() const;

    Options m_options;
    VolumeSnapshotter &m_snapshotter;
    QString m_programName;
    std::vector<Made> m_made;
};

} // namespace quorin::shadow
