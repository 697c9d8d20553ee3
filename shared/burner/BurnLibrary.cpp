/*
 * Starts the disc libraries once per process and hands out shared ownership of them. A weak
 * pointer lets shared() reuse a running instance, and the destructor shuts the libraries when the
 * last share is gone, so a later call starts them afresh. collect() drains libburn's message queue
 * into codes, kept errors and a count of write-thread ends; takeMessages() drains, then hands over
 * and clears what was kept.
 */
#include "burner/BurnLibrary.h"

#include "burner/BurnApi.h"

#include <QStringList>

#include <mutex>

using namespace burn;

namespace quorin {

namespace {
// Guards g_library and g_startError, so two first callers cannot both start the libraries.
std::mutex g_mutex;
// Weak, so this global does not keep the libraries alive by itself.
std::weak_ptr<BurnLibrary> g_library;
QString g_startError;
} // namespace

std::shared_ptr<BurnLibrary> BurnLibrary::shared()
{
    std::lock_guard lock(g_mutex);
    if (auto running = g_library.lock())
        return running;
    // Zeroed, so a failure that writes no text gives an empty string and the fallback reason.
    char message[1024] = {};
    if (isoburn_initialize(message, 0) <= 0) {
        g_startError = QString::fromLocal8Bit(message).trimmed();
        if (g_startError.isEmpty())
            g_startError = QStringLiteral("The disc libraries cannot start.");
        return nullptr;
    }
    if (!isoburn_is_compatible(isoburn_header_version_major, isoburn_header_version_minor,
                               isoburn_header_version_micro, 0)) {
        // The start succeeded before the version check failed, so it has to be undone here.
        isoburn_finish();
        g_startError =
            QStringLiteral("The installed disc library is older than this program needs.");
        return nullptr;
    }
    // Queue everything (the burner reads the end marks of write threads); print nothing.
    char queue[] = "ALL", print[] = "NEVER", prefix[] = "quorin : ";
    burn_msgs_set_severities(queue, print, prefix);
    // Clears the reason left by an earlier failed attempt.
    g_startError.clear();
    // Plain new, because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<BurnLibrary> library(new BurnLibrary);
    g_library = library;
    return library;
}

QString BurnLibrary::startError()
{
    std::lock_guard lock(g_mutex);
    return g_startError;
}

BurnLibrary::~BurnLibrary()
{
    isoburn_finish();
}

QList<int> BurnLibrary::collect()
{
    // libburn's message code for "Write thread on drive N ended".
    constexpr int kWriteThreadEnded = 0x00020178;
    // Only these severities become error lines; every other message adds just its code.
    static const QStringList errorSeverities{QStringLiteral("ABORT"), QStringLiteral("FATAL"),
                                             QStringLiteral("FAILURE"), QStringLiteral("SORRY")};
    QList<int> codes;
    char minimum[] = "ALL";
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    int code = 0;
    int osErrno = 0;
    // Held for the whole drain, so concurrent collects neither interleave nor double-count.
    std::lock_guard lock(m_mutex);
    while (burn_msgs_obtain(minimum, &code, text, &osErrno, severity) == 1) {
        codes.append(code);
        m_codes.append(code);
        if (code == kWriteThreadEnded)
            ++m_writeThreadsEnded;
        if (!errorSeverities.contains(QString::fromLatin1(severity)))
            continue;
        QString line = QString::fromLocal8Bit(text).trimmed();
        if (osErrno != 0)
            line += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(strerror(osErrno)));
        if (!line.isEmpty())
            m_errors << line;
    }
    return codes;
}

QString BurnLibrary::takeMessages(QList<int> *codes)
{
    // Called before locking: collect takes m_mutex itself, and std::mutex is not recursive.
    collect();
    std::lock_guard lock(m_mutex);
    if (codes)
        *codes = m_codes;
    m_codes.clear();
    const QString text = m_errors.join(QLatin1Char('\n'));
    m_errors.clear();
    return text;
}

int BurnLibrary::writeThreadsEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_writeThreadsEnded;
}

} // namespace quorin
