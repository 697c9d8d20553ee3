/*
 * Checks the endpoint table: names() must list four endpoint names in a fixed order, and
 * accepts(receiver, sender) must be true exactly for the senders in each receiver's row.
 */
#include "ipc/IpcEndpoints.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(IpcEndpoints, NamesAreTheFourEndpoints)
{
    // QStringList equality compares element by element, so the order of the names is part of what
    // is checked.
    EXPECT_EQ(IpcEndpoints::names(), QStringList({"Quorin Ferrovale", "QuorinBackupServer",
                                                  "QuorinSchedulerServer", "QuorinShadowClient"}));
}

// Every receiver against every sender, plus names that only look like ours.
TEST(IpcEndpoints, AcceptsOnlyTheSendersOfTheTable)
{
    const QString main = IpcEndpoints::MainWindow, engine = IpcEndpoints::Engine,
                  scheduler = IpcEndpoints::Scheduler, client = IpcEndpoints::ShadowClient;
    // The last five senders are unknown, empty, or differ from a real name only by case or
    // spacing, so a match must be exact.
    const QStringList senders = {main,
                                 engine,
                                 scheduler,
                                 client,
                                 "Intruder",
                                 "",
                                 "quorinbackupserver",
                                 "Quorin Ferrovale ",
                                 "QuorinFerrovale"};
    struct Row
    {
        QString receiver;
        QStringList acceptsFrom;
    };
    // A receiver with no row of its own, whether a made-up name or empty, accepts nobody.
    const Row rows[] = {
        {main, {engine, scheduler}}, {engine, {main, client}}, {scheduler, {main}},
        {client, {engine}},          {"Intruder", {}},         {"", {}},
    };
    for (const Row &r : rows) {
        for (const QString &sender : senders) {
            EXPECT_EQ(IpcEndpoints::accepts(r.receiver, sender), r.acceptsFrom.contains(sender))
                << r.receiver.toStdString() << " <- " << sender.toStdString();
        }
    }
}
