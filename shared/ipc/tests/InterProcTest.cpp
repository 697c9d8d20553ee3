#include "testsupport/ProcessEnd.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"
#include "core/QuorinPaths.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace quorin;

namespace {

constexpr int WaitMs = 15000;

struct Received
{
    QString sender;
    QString text;
    qint64 pid = 0;
};

// Collects what an endpoint receives.
class Inbox
{
public:
    explicit Inbox(InterProc &endpoint)
    {
        QObject::connect(&endpoint, &InterProc::MessageReceived, &endpoint,
                         [this](const QString &sender, const QString &text, qint64 pid) {
                             messages.push_back({sender, text, pid});
                         });
    }
    bool waitForCount(size_t count) const
    {
        return QTest::qWaitFor([&] { return messages.size() >= count; }, WaitMs);
    }
    std::vector<Received> messages;
};

void send(InterProc &from, const QString &target, const QString &text)
{
    from.setMessageText(text);
    from.setTargetName(target);
    from.setSendOption(0);
    from.Send();
}

// Leaves a socket file behind the way a crashed endpoint does: bound, then closed, never removed.
void leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_LT(size_t(encoded.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

class InterProcTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto &p : m_peers) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess &startPeer(const QStringList &args)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORIN_HOME"), QuorinPaths::dataFolder());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(IPC_TEST_PEER), args);
        EXPECT_TRUE(process->waitForStarted(WaitMs));
        m_peers.push_back(std::move(process));
        return *m_peers.back();
    }

    // Starts an echoing peer and waits until its endpoint is open.
    QProcess &startEcho(const QString &name)
    {
        QProcess &p = startPeer({QStringLiteral("echo"), name});
        EXPECT_EQ(firstLine(p), QByteArray("listening"));
        return p;
    }

    static QByteArray firstLine(QProcess &p)
    {
        while (!p.canReadLine() && p.waitForReadyRead(WaitMs)) {
        }
        return p.readLine().trimmed();
    }

    test::TempTree m_tree;
    std::vector<std::unique_ptr<QProcess>> m_peers;
};

} // namespace

TEST_F(InterProcTest, DeliversBetweenTwoProcessesBothWays)
{
    InterProc main(IpcEndpoints::MainWindow);
    ASSERT_EQ(main.listenResult(), InterProc::ListenResult::Listening);
    Inbox inbox(main);
    const QProcess &echo = startEcho(IpcEndpoints::Engine);

    send(main, IpcEndpoints::Engine, QStringLiteral("abortbackup"));
    send(main, IpcEndpoints::Engine, QStringLiteral("probretry"));
    ASSERT_TRUE(inbox.waitForCount(2));
    EXPECT_EQ(inbox.messages[0].sender, IpcEndpoints::Engine);
    EXPECT_EQ(inbox.messages[0].text, QStringLiteral("abortbackup"));
    EXPECT_EQ(inbox.messages[1].text, QStringLiteral("probretry"));
    // Each message names the process that sent it, whatever endpoint name it carries.
    EXPECT_EQ(inbox.messages[0].pid, echo.processId());
    EXPECT_EQ(inbox.messages[1].pid, echo.processId());
    EXPECT_EQ(main.SendOption(), 0);

    // The endpoints sit in a private folder of the data folder.
    const QString socket = InterProc::socketPath(IpcEndpoints::MainWindow);
    EXPECT_EQ(QFileInfo(socket).absolutePath(), QuorinPaths::dataPath(QStringLiteral("run")));
    EXPECT_EQ(QFile::permissions(QFileInfo(socket).absolutePath()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                   QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

TEST_F(InterProcTest, KeepsOrderOfManyMessagesFromProcessThatEndsAtOnce)
{
    InterProc main(IpcEndpoints::MainWindow);
    Inbox inbox(main);
    // The peer sends 200 messages and ends without any clean-up. It is gone before this
    // process reads a single byte, so every message must already sit in the socket.
    QProcess &peer = startPeer({QStringLiteral("send"), IpcEndpoints::Engine,
                                IpcEndpoints::MainWindow, QStringLiteral("200")});
    ASSERT_TRUE(quorin::test::ended(peer, WaitMs));
    EXPECT_EQ(peer.exitCode(), 0);
    ASSERT_TRUE(inbox.waitForCount(200));
    QTest::qWait(50);
    ASSERT_EQ(inbox.messages.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(inbox.messages[size_t(i)].sender, IpcEndpoints::Engine);
        EXPECT_EQ(inbox.messages[size_t(i)].text, QStringLiteral("seq|%1").arg(i));
    }
}

TEST_F(InterProcTest, TextArrivesUnchanged)
{
    QString text =
        QString::fromUtf8("curroperation|Büro – 日本語 😀|line one\nline two\r\n\ttab|||end");
    text += QChar(0);
    while (text.size() < 64 * 1024)
        text += QString::fromUtf8("ä|ö\n€😀x");
    text.truncate(64 * 1024); // may split a surrogate pair: use whole characters only
    if (text.back().isHighSurrogate())
        text.back() = QLatin1Char('z');
    ASSERT_EQ(text.size(), 64 * 1024);

    InterProc main(IpcEndpoints::MainWindow);
    Inbox inbox(main);
    startEcho(IpcEndpoints::Engine);
    // There and back through the echoing peer...
    send(main, IpcEndpoints::Engine, text);
    // ...and from a process that reads it from a file and ends right after sending.
    const QString file = m_tree.file(QStringLiteral("message.txt"), text.toUtf8());
    startPeer(
        {QStringLiteral("sendfile"), IpcEndpoints::ShadowClient, IpcEndpoints::MainWindow, file});

    ASSERT_TRUE(inbox.waitForCount(2));
    for (const Received &r : inbox.messages) {
        EXPECT_TRUE(r.text == text)
            << r.sender.toStdString() << " got " << r.text.size() << " characters";
        EXPECT_TRUE(r.sender == IpcEndpoints::Engine || r.sender == IpcEndpoints::ShadowClient);
    }
    EXPECT_NE(inbox.messages[0].sender, inbox.messages[1].sender);
}

// The engine waits for answers in a polling loop inside a message handler; the answer must
// come through while that loop runs.
TEST_F(InterProcTest, DeliversWhileReceiverRunsNestedEventLoop)
{
    InterProc engine(IpcEndpoints::Engine);
    startEcho(IpcEndpoints::MainWindow);

    QStringList seen;
    bool answeredInsideLoop = false;
    bool inLoop = false;
    QObject::connect(&engine, &InterProc::MessageReceived, &engine,
                     [&](const QString &, const QString &text) {
                         seen << text;
                         if (inLoop && text == IpcWords::ProbRetry)
                             answeredInsideLoop = true;
                         if (text != QLatin1String("destprob|Docs|E:|0|-1|True"))
                             return;
                         QEventLoop loop;
                         QTimer giveUp;
                         giveUp.setSingleShot(true);
                         QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
                         QObject::connect(&engine, &InterProc::MessageReceived, &loop,
                                          [&](const QString &, const QString &t) {
                                              if (t == IpcWords::ProbRetry)
                                                  loop.quit();
                                          });
                         send(engine, IpcEndpoints::MainWindow, IpcWords::ProbRetry);
                         giveUp.start(WaitMs);
                         inLoop = true;
                         loop.exec();
                         inLoop = false;
                     });

    send(engine, IpcEndpoints::MainWindow, QStringLiteral("destprob|Docs|E:|0|-1|True"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, WaitMs));
    EXPECT_TRUE(answeredInsideLoop);
    EXPECT_EQ(seen, QStringList({"destprob|Docs|E:|0|-1|True", "probretry"}));
}

TEST_F(InterProcTest, SendToEndpointThatIsNotRunningIsLostQuietly)
{
    InterProc main(IpcEndpoints::MainWindow);
    Inbox inbox(main);
    leaveStaleSocket(InterProc::socketPath(IpcEndpoints::Engine));
    const QStringList targets = {IpcEndpoints::Scheduler, // no socket file
                                 IpcEndpoints::Engine,    // socket file of a crashed process
                                 QString(), QStringLiteral("../run/x"), QStringLiteral("..")};
    for (const QString &target : targets) {
        QElapsedTimer clock;
        clock.start();
        send(main, target, IpcWords::Reload);
        // Generous: only a send that hangs fails here.
        EXPECT_LT(clock.elapsed(), 5000) << target.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QuorinPaths::dataPath(QStringLiteral("x"))));

    // The endpoint goes on working.
    startEcho(IpcEndpoints::Scheduler);
    send(main, IpcEndpoints::Scheduler, QStringLiteral("startondemand|Docs"));
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(inbox.messages[0].text, QStringLiteral("startondemand|Docs"));
}

TEST_F(InterProcTest, StaleSocketFileDoesNotBlockNewEndpoint)
{
    const QString path = InterProc::socketPath(IpcEndpoints::Scheduler);
    leaveStaleSocket(path);
    EXPECT_FALSE(InterProc::isRunning(IpcEndpoints::Scheduler));

    InterProc scheduler(IpcEndpoints::Scheduler);
    ASSERT_EQ(scheduler.listenResult(), InterProc::ListenResult::Listening);
    EXPECT_FALSE(scheduler.anotherCopyRuns());
    EXPECT_TRUE(InterProc::isRunning(IpcEndpoints::Scheduler));

    Inbox inbox(scheduler);
    QProcess &peer = startPeer({QStringLiteral("send"), IpcEndpoints::MainWindow,
                                IpcEndpoints::Scheduler, QStringLiteral("1")});
    ASSERT_TRUE(quorin::test::ended(peer, WaitMs));
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(inbox.messages[0].sender, IpcEndpoints::MainWindow);
    EXPECT_EQ(inbox.messages[0].text, QStringLiteral("seq|0"));
}

TEST_F(InterProcTest, LiveNameMeansAnotherCopyRuns)
{
    EXPECT_FALSE(InterProc::isRunning(IpcEndpoints::MainWindow));
    InterProc first(IpcEndpoints::MainWindow);
    ASSERT_EQ(first.listenResult(), InterProc::ListenResult::Listening);
    EXPECT_TRUE(InterProc::isRunning(IpcEndpoints::MainWindow));
    Inbox inbox(first);

    {
        // A second copy in this process and one in another process both find the name taken.
        InterProc second(IpcEndpoints::MainWindow);
        EXPECT_EQ(second.listenResult(), InterProc::ListenResult::NameTaken);
        EXPECT_TRUE(second.anotherCopyRuns());
        QProcess &other = startPeer({QStringLiteral("echo"), IpcEndpoints::MainWindow});
        EXPECT_EQ(firstLine(other), QByteArray("taken"));
        ASSERT_TRUE(quorin::test::ended(other, WaitMs));
        EXPECT_EQ(other.exitCode(), 3);
    }

    // Neither took the name away from the first copy.
    EXPECT_TRUE(InterProc::isRunning(IpcEndpoints::MainWindow));
    QProcess &peer = startPeer({QStringLiteral("send"), IpcEndpoints::Engine,
                                IpcEndpoints::MainWindow, QStringLiteral("1")});
    ASSERT_TRUE(quorin::test::ended(peer, WaitMs));
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(inbox.messages[0].text, QStringLiteral("seq|0"));
}

// Copies that start at the same moment, with a stale socket file in the way: exactly one
// gets the name.
TEST_F(InterProcTest, OnlyOneOfCopiesStartingTogetherGetsTheName)
{
    leaveStaleSocket(InterProc::socketPath(IpcEndpoints::Scheduler));
    std::vector<QProcess *> copies;
    for (int i = 0; i < 6; ++i)
        copies.push_back(&startPeer({QStringLiteral("echo"), IpcEndpoints::Scheduler}));
    int listening = 0;
    int taken = 0;
    for (QProcess *p : copies) {
        const QByteArray line = firstLine(*p);
        listening += line == "listening";
        taken += line == "taken";
    }
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(taken, 5);
    EXPECT_TRUE(InterProc::isRunning(IpcEndpoints::Scheduler));
}

TEST_F(InterProcTest, EndpointClosedOnDestructionCanBeOpenedAgain)
{
    {
        InterProc first(IpcEndpoints::ShadowClient);
        ASSERT_EQ(first.listenResult(), InterProc::ListenResult::Listening);
    }
    EXPECT_FALSE(InterProc::isRunning(IpcEndpoints::ShadowClient));
    InterProc again(IpcEndpoints::ShadowClient);
    EXPECT_EQ(again.listenResult(), InterProc::ListenResult::Listening);
}

// One connection per target is kept; when the receiver ends and starts again, the next
// message must reach the new process instead of vanishing into the old connection.
TEST_F(InterProcTest, ReachesReceiverThatStartedAgain)
{
    InterProc engine(IpcEndpoints::Engine);
    Inbox inbox(engine);
    QProcess &firstClient = startEcho(IpcEndpoints::ShadowClient);
    send(engine, IpcEndpoints::ShadowClient, QStringLiteral("one"));
    ASSERT_TRUE(inbox.waitForCount(1));
    send(engine, IpcEndpoints::ShadowClient, QStringLiteral("quit"));
    ASSERT_TRUE(quorin::test::ended(firstClient, WaitMs));

    startEcho(IpcEndpoints::ShadowClient);
    send(engine, IpcEndpoints::ShadowClient, QStringLiteral("two"));
    ASSERT_TRUE(inbox.waitForCount(2));
    EXPECT_EQ(inbox.messages[1].text, QStringLiteral("two"));
}

// A receiver that stops reading (hung, or stopped in a debugger) costs the sender one bounded
// wait, not one per message; once it reads again, new messages reach it.
TEST_F(InterProcTest, ReceiverThatStopsReadingDoesNotHoldUpSender)
{
    InterProc engine(IpcEndpoints::Engine);
    Inbox inbox(engine);
    QProcess &main = startEcho(IpcEndpoints::MainWindow);
    const qint64 pid = main.processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);

    // Each wait long enough that the rest of the loop, however loaded the machine, stays far
    // below half of the waits a sender that waited for every message would take.
    constexpr int Messages = 40;
    constexpr std::chrono::milliseconds Wait{3000};
    engine.setSendWait(Wait);
    const QString big(512 * 1024, QLatin1Char('b'));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Messages; ++i)
        send(engine, IpcEndpoints::MainWindow, big);
    EXPECT_LT(clock.elapsed(), Messages / 2 * Wait.count());

    ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);
    send(engine, IpcEndpoints::MainWindow, QStringLiteral("after"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(inbox.messages.begin(), inbox.messages.end(),
                               [](const Received &r) { return r.text == QLatin1String("after"); });
        },
        WaitMs));
}

TEST_F(InterProcTest, BrokenConnectionDoesNotStopTheEndpoint)
{
    InterProc main(IpcEndpoints::MainWindow);
    Inbox inbox(main);
    QLocalSocket junk;
    junk.connectToServer(InterProc::socketPath(IpcEndpoints::MainWindow));
    ASSERT_TRUE(junk.waitForConnected(WaitMs));
    junk.write(QByteArray("\xff\xff\xff\xff\xff\xff\xff\xffnot a message", 21));
    junk.flush();
    // A message cut off in the middle by its sender's end is dropped, not half-delivered.
    QLocalSocket cut;
    cut.connectToServer(InterProc::socketPath(IpcEndpoints::MainWindow));
    ASSERT_TRUE(cut.waitForConnected(WaitMs));
    cut.write(QByteArray("\0\0\0\1\0\0\0\x10"
                         "Xhalf",
                         13));
    cut.flush();
    cut.disconnectFromServer();

    QProcess &peer = startPeer({QStringLiteral("send"), IpcEndpoints::Engine,
                                IpcEndpoints::MainWindow, QStringLiteral("1")});
    ASSERT_TRUE(quorin::test::ended(peer, WaitMs));
    ASSERT_TRUE(inbox.waitForCount(1));
    QTest::qWait(50);
    ASSERT_EQ(inbox.messages.size(), 1u);
    EXPECT_EQ(inbox.messages[0].text, QStringLiteral("seq|0"));
}

// The rule of every wait: a message whose bytes are in the socket when the wait ends has
// reached its handler, also on a connection opened just before (accepted, read, delivered by
// a queued call), whichever clock waits and however short the wait.
TEST_F(InterProcTest, AWaitDeliversWhatHasArrivedBeforeItEnds)
{
    SystemClock system;
    test::SteppingClock stepping;
    for (Clock *clock : {static_cast<Clock *>(&system), static_cast<Clock *>(&stepping)}) {
        InterProc engine(IpcEndpoints::Engine);
        ASSERT_EQ(engine.listenResult(), InterProc::ListenResult::Listening);
        Inbox inbox(engine);
        {
            InterProc client(IpcEndpoints::ShadowClient);
            send(client, IpcEndpoints::Engine, QStringLiteral("ready"));
        }
        EXPECT_TRUE(clock->waitUntil([&] { return inbox.messages.size() == 1; },
                                     std::chrono::milliseconds(0)));
        EXPECT_EQ(inbox.messages.size(), 1u);
    }
}

TEST(InterProcPeer, OnlyOwnUserIsAccepted)
{
    struct Case
    {
        uid_t peer;
        uid_t own;
        bool accepted;
    };
    const Case cases[] = {
        {1000, 1000, true},       {0, 0, true},
        {0, 1000, false}, // not even root is let in to someone else's endpoint
        {1001, 1000, false},      {1000, 0, false},
        {uid_t(-1), 1000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InterProc::acceptsPeerUid(c.peer, c.own), c.accepted)
            << c.peer << " -> " << c.own;
}

TEST(InterProcPeer, ReadsPeerUserOfRealConnection)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::optional<uid_t> uid = InterProc::peerUid(fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(uid.has_value());
    EXPECT_EQ(*uid, ::geteuid());
    EXPECT_FALSE(InterProc::peerUid(-1).has_value());
}
