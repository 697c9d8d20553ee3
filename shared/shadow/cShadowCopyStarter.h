#pragma once
// The engine's side of the shadow copy: starts the snapshot helper, waits for the client's
// "ready", and reads where each volume's snapshot is.
//
//  1. The volumes of the job's include entries, each once, in the order of first appearance.
//  2. A private folder for the run (mode 0700) under the data folder's "shadow/"; the script
//     is "script" inside it. Its name is the run token that the helper's folders carry.
//  3. Up to three tries. Each removes any script left behind, takes in and clears every
//     "ready" that came before it, starts the helper (an argument list: "-script=<script>",
//     "-runprog=<client>", the volumes) in a process group of its own, and polls every 100 ms,
//     up to 300 polls, while the helper runs and its client has not said "ready". The try
//     succeeds when the helper still runs and a process of its group (the client it started)
//     said "ready"; a "ready" from any other process counts for nothing. A failed try's helper
//     and every process of its group are ended and waited for before the 2-second pause. A
//     helper that ends with exit code 5 (no volume's filesystem can hold a snapshot) ends the
//     tries at once.
//  4. On success the device lines are read; a device is used only for the volume its symbol
//     names and only when it is a folder made for this run (ShadowScript::isRunDevice).
//     Every other volume is read live: its "device" is the volume itself.
//
// Keep the object for the whole run. Once "backupdone" has been sent to the client, call
// finish(): the helper ends with its client and releases its snapshots; one that does not
// is ended. The destructor does the same and removes the run's folder.

#include "shadow/ShadowPathMap.h"
#include "shadow/ShadowReadySource.h"

#include "core/Clock.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QProcess;

namespace quorin::shadow {

class cShadowCopyStarter
{
public:
    struct Settings
    {
        QString helperPath;
        QString clientPath;
        QStringList volumes;
        // The folder in which the run's private folder is made; empty: the data folder's "shadow/".
        QString runParent;
        int tries = 3;
        int pollsPerTry = 300;
        std::chrono::milliseconds pollStep{100};
        std::chrono::milliseconds pauseBetweenTries{2000};
        // How long a helper may take to end (and release its snapshots) after SIGTERM.
        std::chrono::milliseconds stopGrace{10000};
    };

    cShadowCopyStarter(Settings settings, ShadowReadySource &ready, Clock &clock);
    ~cShadowCopyStarter();
    cShadowCopyStarter(const cShadowCopyStarter &) = delete;
    cShadowCopyStarter &operator=(const cShadowCopyStarter &) = delete;

    // Runs the tries. True when a helper reported ready (through its client) and still runs.
    bool start();

    // The volumes and, at the same positions, where each is read (snapshot or the volume).
    const QStringList &drives() const { return m_drives; }
    const QStringList &devices() const { return m_devices; }
    ShadowPathMap pathMap() const { return ShadowPathMap(m_drives, m_devices); }

    int triesMade() const { return m_triesMade; }
    QString scriptPath() const { return m_scriptPath; }
    // What the helpers wrote to their error output, for the run's report.
    QString helperMessages() const { return m_helperMessages; }

    // After "backupdone": gives the helper up to `wait` to end on its own, then ends it.
    void finish(std::chrono::milliseconds wait = std::chrono::milliseconds(10000));

    // The volume (mount point) of each include entry's path, each once, in order.
    static QStringList volumesOf(const QStringList &includeEntries);
    // "qorvscxp" for version code 8, "qorvscadv" for 9, else empty.
    static QString helperNameFor(int windowsVersionCode);

private:
    // Hopeless: the helper ended saying that no volume's filesystem can hold a snapshot.
    enum class TryResult { Ready, Failed, NotStarted, Hopeless };

    bool makeRunFolder();
    TryResult runTry();
    bool readyFromThisTry() const;
    static bool groupGone(qint64 group);
    void endGroup(qint64 group);
    bool helperRunning();
    void endHelper();
    void collectMessages();
    void readDevices();

    Settings m_settings;
    ShadowReadySource &m_ready;
    Clock &m_clock;
    QString m_runFolder;
    QString m_runToken;
    QString m_scriptPath;
    std::unique_ptr<QProcess> m_helper;
    qint64 m_helperGroup = 0;
    QStringList m_drives;
    QStringList m_devices;
    int m_triesMade = 0;
    QString m_helperMessages;
};

} // namespace quorin::shadow
