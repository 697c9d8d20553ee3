/*
 * Runs a shadow copy through cShadowCopyStarter, which gets the helper chosen by the version code,
 * the client path and the volumes of the include entries. TimerReady lets the starter read and
 * reset the endpoint's ready senders. pShadowCopyDone lets the starter finish and keeps each
 * distinct trimmed line of its messages as a warning.
 */
#include "engine/HelperShadowCopy.h"

#include "engine/RunContext.h"
#include "engine/frmTimer.h"

#include "core/QuorinPaths.h"

#include <QDir>

namespace quorin::engine {

// The endpoint's "ready" flag as the start sees it.
class HelperShadowCopy::TimerReady : public shadow::ShadowReadySource
{
public:
    explicit TimerReady(frmTimer &timer) : m_timer(timer) {}
    void resetReady() override { m_timer.resetShadowCopyReady(); }
    QList<qint64> readySenders() const override { return m_timer.ShadowCopyReadyFrom; }

private:
    frmTimer &m_timer;
};

HelperShadowCopy::HelperShadowCopy(Settings settings) : m_settings(std::move(settings))
{}

HelperShadowCopy::~HelperShadowCopy() = default;

bool HelperShadowCopy::pStartShadowCopy(RunContext &run, frmTimer &endpoint,
                                        WindowsVersionCode version,
                                        const QStringList &includeEntries, QStringList &drives,
                                        QStringList &devices)
{
    // Everything from an earlier start is dropped first, so a start that returns false early
    // leaves no stale drives, devices, starter or warnings.
    drives.clear();
    devices.clear();
    m_starter.reset();
    m_warnings.clear();
    const QString helperName = shadow::cShadowCopyStarter::helperNameFor(static_cast<int>(version));
    // A version code with no helper name fails the start before anything is launched.
    if (helperName.isEmpty())
        return false;

    const QString folder = m_settings.programFolder.isEmpty() ? QuorinPaths::installFolder()
                                                              : m_settings.programFolder;
    shadow::cShadowCopyStarter::Settings settings;
    settings.helperPath = QDir(folder).filePath(helperName);
    settings.clientPath = QDir(folder).filePath(QStringLiteral("qorCopy"));
    settings.volumes = m_settings.volumesOf ? m_settings.volumesOf(includeEntries)
                                            : shadow::cShadowCopyStarter::volumesOf(includeEntries);

    // The old starter was reset above, before its ready source is replaced here, so a starter
    // never outlives the source it refers to.
    m_ready = std::make_unique<TimerReady>(endpoint);
    m_starter = std::make_unique<shadow::cShadowCopyStarter>(settings, *m_ready, run.clock());
    const bool ready = m_starter->start();
    drives = m_starter->drives();
    // Drives are passed on either way; devices only when the helper reported ready.
    devices = ready ? m_starter->devices() : QStringList{};
    return ready;
}

void HelperShadowCopy::pShadowCopyDone()
{
    if (!m_starter)
        return;
    m_starter->finish();
    const QStringList lines =
        m_starter->helperMessages().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString text = line.trimmed();
        if (!text.isEmpty() && !m_warnings.contains(text))
            m_warnings << text;
    }
}

QStringList HelperShadowCopy::pShadowCopyWarnings() const
{
    return m_warnings;
}

int HelperShadowCopy::triesMade() const
{
    return m_starter ? m_starter->triesMade() : 0;
}

QStringList HelperShadowCopy::devices() const
{
    return m_starter ? m_starter->devices() : QStringList{};
}

} // namespace quorin::engine
