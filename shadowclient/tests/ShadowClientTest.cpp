// The shadow-copy client as a real process: it says "ready" once and ends only on the bare
// "backupdone" from the engine's endpoint.
#include "testsupport/ProcessEnd.h"
#include "shadowclient/tests/ShadowTestTools.h"
#include "testsupport/TempTree.h"

#include "ipc/IpcEndpoints.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::shadow::test;

namespace {

// One row of the table: the client gets text as if it came from sender, and ends says whether that
// message alone must make it exit.
struct ClientCase
{
    const char *name;
    QString sender;
    QString text;
    bool ends;
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter, so a failing
// row shows its readable name.
void PrintTo(const ClientCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShadowClientMessages : public ::testing::TestWithParam<ClientCase>
{
};

TEST_P(ShadowClientMessages, EndsOnlyOnTheBareWordFromTheEngine)
{
    const ClientCase &c = GetParam();
    quorin::test::TempTree tree;
    TestEngineEndpoint engine;
    ASSERT_TRUE(engine.listening());

    QProcess client;
    client.start(QStringLiteral(QORCOPY_PATH), {});
    ASSERT_TRUE(client.waitForStarted());
    // The message is sent only after the client announced itself, so it cannot arrive before the
    // client is listening.
    ASSERT_TRUE(waitUntil([&] { return engine.readyCount() == 1; }))
        << "the client never said ready";

    // The text goes to the client's endpoint under the sender's name, so the right word from the
    // wrong endpoint is tested as well as wrong words from the engine.
    sendAs(c.sender, IpcEndpoints::ShadowClient, c.text);
    if (c.ends) {
        EXPECT_TRUE(quorin::test::ended(client, 10000));
        EXPECT_EQ(client.exitCode(), 0);
    } else {
        // 400 ms is short: a client that wrongly exits on this message would be gone within it,
        // while a correct one keeps waiting.
        EXPECT_FALSE(quorin::test::ended(client, 400)) << "the client ended on " << c.name;
        // Still listening: the engine's word ends it.
        engine.sendBackupDone();
        EXPECT_TRUE(quorin::test::ended(client, 10000));
    }
    // The pass here is waitUntil giving up after 200 ms with the count still at 1.
    EXPECT_FALSE(waitUntil([&] { return engine.readyCount() > 1; }, 200))
        << "\"ready\" is sent exactly once";
}

// Only the first row ends the client; each other row differs from it in one point: fields, a
// trailing bar, capitals, a trailing blank, another word, or another sender.
INSTANTIATE_TEST_SUITE_P(
    Table, ShadowClientMessages,
    ::testing::Values(
        ClientCase{"bare word from the engine", IpcEndpoints::Engine, QStringLiteral("backupdone"),
                   true},
        ClientCase{"main window's form with fields", IpcEndpoints::Engine,
                   QStringLiteral("backupdone|Job|0"), false},
        ClientCase{"word with a trailing bar", IpcEndpoints::Engine, QStringLiteral("backupdone|"),
                   false},
        ClientCase{"word in capitals", IpcEndpoints::Engine, QStringLiteral("BACKUPDONE"), false},
        ClientCase{"word with a blank", IpcEndpoints::Engine, QStringLiteral("backupdone "), false},
        ClientCase{"another word from the engine", IpcEndpoints::Engine, QStringLiteral("ready"),
                   false},
        ClientCase{"word from the main window", IpcEndpoints::MainWindow,
                   QStringLiteral("backupdone"), false},
        ClientCase{"word from the scheduler", IpcEndpoints::Scheduler, QStringLiteral("backupdone"),
                   false},
        ClientCase{"word from an unknown sender", QStringLiteral("QuorinBackupServer2"),
                   QStringLiteral("backupdone"), false}),
    [](const ::testing::TestParamInfo<ClientCase> &info) {
        // gtest names allow only letters, digits and underscores, so every other character becomes
        // '_', e.g. "word in capitals" becomes "word_in_capitals".
        std::string name = info.param.name;
        for (char &ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

// A second client cannot hear "backupdone" (the first holds the endpoint): it ends at once
// without claiming that the snapshots are ready.
TEST(ShadowClient, SecondCopyEndsWithoutReady)
{
    quorin::test::TempTree tree;
    TestEngineEndpoint engine;
    QProcess first;
    first.start(QStringLiteral(QORCOPY_PATH), {});
    ASSERT_TRUE(waitUntil([&] { return engine.readyCount() == 1; }));

    QProcess second;
    // The second copy starts while the first still holds the client's endpoint.
    second.start(QStringLiteral(QORCOPY_PATH), {});
    ASSERT_TRUE(quorin::test::ended(second, 10000));
    // Only a nonzero exit is required; its exact value is not checked.
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_FALSE(waitUntil([&] { return engine.readyCount() > 1; }, 300));

    engine.sendBackupDone();
    EXPECT_TRUE(quorin::test::ended(first, 10000));
}

} // namespace
