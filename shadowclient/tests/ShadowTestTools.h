#pragma once
// What the shadow-copy tests share: the engine's endpoint played by the test, a quick clock
// that remembers its waits, and process and record look-ups.

#include "ipc/InterProc.h"
#include "shadow/ShadowReadySource.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"

#include <QString>

#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

// Readable texts in the tests' failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorin::shadow::test {

// "QuorinBackupServer" as the engine's endpoint window keeps it: "ready" from
// "QuorinShadowClient" (whole text) sets the flag.
class TestEngineEndpoint : public ShadowReadySource
{
public:
    TestEngineEndpoint();
    void resetReady() override { m_senders.clear(); }
    QList<qint64> readySenders() const override { return m_senders; }
    int readyCount() const { return m_readyCount; }
    void sendBackupDone();
    bool listening() const;

private:
    InterProc m_interProc;
    QList<qint64> m_senders;
    int m_readyCount = 0;
};

// Spends three tenths of each wait in real time (the other side is a real process, slow to
// start on a busy machine), and remembers every wait.
class QuickWait : public quorin::test::SteppingClock
{
public:
    QuickWait() : SteppingClock(QDateTime::currentDateTime(), 0.3) {}
};

// The scripted helper's settings for one test (FAKE_SHADOW_STORE, FAKE_SHADOW_MODES): its
// store folder in the tree and its modes, both unset again at the end.
class FakeHelperSetup
{
public:
    FakeHelperSetup(const quorin::test::TempTree &tree, const QByteArray &modes);
    ~FakeHelperSetup();
    FakeHelperSetup(const FakeHelperSetup &) = delete;
    FakeHelperSetup &operator=(const FakeHelperSetup &) = delete;
    QString store;
};

// Lets events through until the condition holds or the time is up; returns the condition.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10000);
// True for a live process (a zombie counts as ended).
bool processAlive(qint64 pid);
// "key=value" lines of a test helper's record.
QString recordValue(const QString &recordPath, const QString &key);
// Sends one text from an endpoint of the given name.
void sendAs(const QString &sender, const QString &target, const QString &text);

} // namespace quorin::shadow::test
