/*
 * Test helpers around the shadow client's messaging and processes. TestEngineEndpoint takes the
 * engine's endpoint name, counts each "ready" from the shadow client and records the sending pids;
 * sendBackupDone answers the client. FakeHelperSetup exports the scripted helper's store folder
 * and modes for as long as it lives. processAlive, recordValue and sendAs each inspect or act
 * once, with no shared state.
 */
#include "shadowclient/tests/ShadowTestTools.h"

#include "testsupport/WaitFor.h"

#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"

#include <QFile>

#include <csignal>

namespace quorin::shadow::test {

TestEngineEndpoint::TestEngineEndpoint() : m_interProc(IpcEndpoints::Engine)
{
    QObject::connect(&m_interProc, &InterProc::MessageReceived,
                     [this](const QString &sender, const QString &text, qint64 pid) {
                         // All three conditions must hold: the endpoint accepts the sender, the
                         // sender is exactly the shadow client, and the whole text is the "ready"
                         // word.
                         if (IpcEndpoints::accepts(IpcEndpoints::Engine, sender) &&
                             sender == IpcEndpoints::ShadowClient &&
                             IpcMessage::wholeWord(text, IpcWords::EngineWords) ==
                                 IpcWords::Ready) {
                             m_senders << pid;
                             // resetReady clears only the pid list, so this count keeps the total
                             // since construction.
                             ++m_readyCount;
                         }
                     });
}

void TestEngineEndpoint::sendBackupDone()
{
    m_interProc.setMessageText(IpcWords::BackupDone);
    m_interProc.setTargetName(IpcEndpoints::ShadowClient);
    m_interProc.Send();
}

bool TestEngineEndpoint::listening() const
{
    return m_interProc.listenResult() == InterProc::ListenResult::Listening;
}

FakeHelperSetup::FakeHelperSetup(const quorin::test::TempTree &tree, const QByteArray &modes)
    : store(tree.folder(QStringLiteral("store")))
{
    // Set here and unset in the destructor. Copying is deleted so the unset happens exactly once.
    qputenv("FAKE_SHADOW_STORE", QFile::encodeName(store));
    qputenv("FAKE_SHADOW_MODES", modes);
}

FakeHelperSetup::~FakeHelperSetup()
{
    qunsetenv("FAKE_SHADOW_STORE");
    qunsetenv("FAKE_SHADOW_MODES");
}

bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    return quorin::test::waitFor(condition, milliseconds);
}

bool processAlive(qint64 pid)
{
    // Signal 0 only checks that the pid exists and can be signalled; nothing is delivered.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state letter sits two bytes after the last ')', because the command name in parentheses
    // may itself hold ')' or blanks. Stat text with no ')' counts as alive.
    const auto close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

QString recordValue(const QString &recordPath, const QString &key)
{
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The first line starting with "key=" wins. The rest of the line, including any trailing
        // "\r", is the value.
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

void sendAs(const QString &sender, const QString &target, const QString &text)
{
    // A short-lived endpoint, created only to send this one message.
    InterProc endpoint(sender);
    endpoint.setMessageText(text);
    endpoint.setTargetName(target);
    endpoint.Send();
}

} // namespace quorin::shadow::test
