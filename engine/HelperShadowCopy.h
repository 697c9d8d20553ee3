#pragma once
// The shadow copy through the snapshot helper: starts "qorvscxp" (version code 8) or
// "qorvscadv" (code 9) from the program folder with the run's script, the client "qorCopy"
// and the volumes of the job's include entries, waits for the client's "ready" through the
// engine's endpoint and the run's clock, and reads where each volume's snapshot is.
//
// The helper stays for the run; pShadowCopyDone (after "backupdone" went to the client) lets
// it end and release its snapshots, and ends it when it does not. Destroying the object ends
// a helper still running.

#include "engine/ShadowCopy.h"

#include "shadow/cShadowCopyStarter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quorin::engine {

class HelperShadowCopy : public ShadowCopy
{
public:
    struct Settings
    {
        // Where the helper and the client are; empty: the program folder.
        QString programFolder;
        // The volumes to snapshot for the include entries; empty: the mount points that hold them.
        std::function<QStringList(const QStringList &includeEntries)> volumesOf;
    };

    explicit HelperShadowCopy(Settings settings = {});
    ~HelperShadowCopy() override;
    HelperShadowCopy(const HelperShadowCopy &) = delete;
    HelperShadowCopy &operator=(const HelperShadowCopy &) = delete;

    bool pStartShadowCopy(RunContext &run, frmTimer &endpoint, WindowsVersionCode version,
                          const QStringList &includeEntries, QStringList &drives,
                          QStringList &devices) override;
    void pShadowCopyDone() override;
    QStringList pShadowCopyWarnings() const override;

private:
    friend struct EngineTestAccess;

    // Of the last start: how many helpers were started, and where each volume is read.
    int triesMade() const;
    QStringList devices() const;
    class TimerReady;

    Settings m_settings;
    std::unique_ptr<TimerReady> m_ready;
    // After the one above: it uses it until it is gone.
    std::unique_ptr<shadow::cShadowCopyStarter> m_starter;
    QStringList m_warnings;
};

} // namespace quorin::engine
