// The libcurl client against a real FTP server (pyftpdlib on 127.0.0.1) and against
// servers that misbehave on purpose.
#include "ftp/CurlFtpClient.h"
#include "testsupport/FtpTestServer.h"
#include "testsupport/TempTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

using namespace quorin;
using test::FtpTestServer;
using namespace std::chrono_literals;

namespace {

// The seed is fixed, so every call with the same size yields the same bytes. Uploaded and
// downloaded copies are then compared byte for byte.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(4711);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// The statuses are compared as their numbers in text, so a failing comparison prints a readable
// status number.
std::string statusName(FtpStatus status)
{
    return std::to_string(int(status));
}

// Every result passes through check(): no text may hold a password used in the test.
class FtpClientTest : public ::testing::Test
{
protected:
    // Five-second limits keep the failing cases quick. The tests that measure time limits or
    // aborts set their own limits.
    FtpSettings settingsFor(const FtpTestServer &server) const
    {
        FtpSettings settings;
        settings.host = server.host();
        settings.port = server.portText();
        settings.user = server.user();
        settings.password = server.password();
        settings.connectTimeout = 5s;
        settings.stallTimeout = 5s;
        return settings;
    }

    // Stores each result text and the password that was in use, for TearDown to check. Every
    // failure must also come with a readable text.
    FtpResult check(const FtpResult &result, const QString &password)
    {
        m_texts.push_back(result.text);
        m_passwords.insert(password);
        if (!result.ok()) {
            EXPECT_FALSE(result.text.isEmpty()) << "a failure needs a readable text";
        }
        return result;
    }

    // Checks every text against every password collected, so a text from one client is also
    // checked against the passwords of the other cases. Empty passwords are skipped, because every
    // text contains the empty string.
    void TearDown() override
    {
        for (const QString &text : m_texts) {
            for (const QString &password : m_passwords) {
                if (!password.isEmpty()) {
                    EXPECT_FALSE(text.contains(password)) << "password in: " << text.toStdString();
                }
            }
        }
    }

    test::TempTree m_tree;
    std::vector<QString> m_texts;
    QSet<QString> m_passwords;
};

} // namespace

TEST_F(FtpClientTest, UploadStoresTheSameBytesAndConfirmsTheSize)
{
    FtpTestServer server;
    // The folder name needs percent-encoding: it holds a blank, "#" and "%". The existing
    // 700000-byte file is larger than the 300000-byte upload.
    server.folder(QStringLiteral("my backups/#1 100%"));
    server.file(QStringLiteral("my backups/#1 100%/set 1.zip"),
                QByteArray(700000, 'x')); // replaced, not appended
    const QByteArray data = randomBytes(300000);
    const QString local = m_tree.file(QStringLiteral("out/set 1.zip"), data);

    CurlFtpClient client(settingsFor(server));
    std::vector<std::pair<qint64, qint64>> progress;
    FtpTransferControl control;
    control.progress = [&](qint64 done, qint64 total) {
        progress.emplace_back(done, total);
    };

    // The folder text as the job stores it, with the file name right behind it.
    const FtpResult result = check(
        client.upload(local, QStringLiteral("my backups\\#1 100%\\") + QStringLiteral("set 1.zip"),
                      control),
        server.password());
    ASSERT_TRUE(result.ok()) << result.text.toStdString();
    EXPECT_EQ(test::TempTree::read(server.path(QStringLiteral("my backups/#1 100%/set 1.zip"))),
              data);

    ASSERT_FALSE(progress.empty());
    // The last progress call must report all bytes as done, with the local file's size as the
    // total.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(data.size()), qint64(data.size())));
    // The bytes done never decrease from one progress call to the next.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);

    qint64 size = -1;
    // A leading "/" and "/" separators name the same file that was uploaded with "\" separators.
    ASSERT_TRUE(check(client.remoteFileSize(QStringLiteral("/my backups/#1 100%/set 1.zip"), size),
                      server.password())
                    .ok());
    EXPECT_EQ(size, data.size());

    // Root folder, as the job editor stores it ("\"), and an empty file.
    const QString empty = m_tree.file(QStringLiteral("out/empty.zip"), QByteArray());
    // A lone "\" before the name means the root. An empty file is confirmed too, because both
    // sizes are 0.
    ASSERT_TRUE(check(client.upload(empty, QStringLiteral("\\empty.zip")), server.password()).ok());
    EXPECT_TRUE(QFile::exists(server.path(QStringLiteral("empty.zip"))));
}

TEST_F(FtpClientTest, UploadIsNotConfirmedWhenTheServerHoldsFewerBytes)
{
    FtpTestServer server(FtpTestServer::Behaviour::TruncateUploads);
    // The copy from an earlier run stays untouched: the broken upload never takes its name.
    const QString earlier = server.file(QStringLiteral("set.zip"), "earlier good archive");
    const QString local = m_tree.file(QStringLiteral("set.zip"), randomBytes(5000));
    CurlFtpClient client(settingsFor(server));
    const FtpResult result =
        check(client.upload(local, QStringLiteral("set.zip")), server.password());
    EXPECT_EQ(result.status, FtpStatus::SizeMismatch) << result.text.toStdString();
    // The text must carry 4999, the number this test expects from the truncating server for the
    // 5000 local bytes.
    EXPECT_TRUE(result.text.contains(QStringLiteral("4999"))) << result.text.toStdString();
    EXPECT_EQ(test::TempTree::read(earlier), QByteArray("earlier good archive"));
}

TEST_F(FtpClientTest, DownloadRoundTripReplacesTheLocalFileOnlyWhenComplete)
{
    FtpTestServer server;
    const QByteArray data = randomBytes(250000);
    // The folder names hold non-ASCII letters, a blank and "#", all of which must survive the
    // encoding.
    server.file(QStringLiteral("stored sets/Grüße #1/set.zip"), data);
    const QString local = m_tree.file(QStringLiteral("backup/set.zip"), "older copy");

    CurlFtpClient client(settingsFor(server));
    qint64 lastDone = -1, lastTotal = -1;
    FtpTransferControl control;
    control.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    };
    FtpResult result =
        check(client.download(QStringLiteral("stored sets\\Grüße #1\\set.zip"), local, control),
              server.password());
    ASSERT_TRUE(result.ok()) << result.text.toStdString();
    EXPECT_EQ(test::TempTree::read(local), data);
    EXPECT_EQ(lastDone, data.size());
    EXPECT_EQ(lastTotal, data.size());

    // A failed download leaves the earlier copy as it was and no temporary file behind.
    m_tree.file(QStringLiteral("backup/set.zip"), "older copy");
    result =
        check(client.download(QStringLiteral("stored sets/missing.zip"), local), server.password());
    EXPECT_EQ(result.status, FtpStatus::RemoteFileMissing) << result.text.toStdString();
    // The message shows the path in display() form, with a leading "/" and "/" separators instead
    // of "\".
    EXPECT_TRUE(result.text.contains(QStringLiteral("/stored sets/missing.zip")))
        << result.text.toStdString();
    EXPECT_EQ(test::TempTree::read(local), QByteArray("older copy"));
    // Only set.zip is left in the folder, so the failed download left no temporary file behind.
    EXPECT_EQ(QDir(m_tree.path(QStringLiteral("backup"))).entryList(QDir::Files),
              QStringList{QStringLiteral("set.zip")});

    // Round trip: what was uploaded comes back byte for byte.
    const QString upload = m_tree.file(QStringLiteral("up.bin"), randomBytes(70000));
    ASSERT_TRUE(
        check(client.upload(upload, QStringLiteral("stored sets/up.bin")), server.password()).ok());
    const QString back = m_tree.path(QStringLiteral("backup/up.bin"));
    ASSERT_TRUE(
        check(client.download(QStringLiteral("stored sets/up.bin"), back), server.password()).ok());
    EXPECT_EQ(test::TempTree::read(back), test::TempTree::read(upload));
}

TEST_F(FtpClientTest, ListsFoldersWithOddNamesWithMlsdAndWithList)
{
    const QStringList folders = {QStringLiteral("plain"),     QStringLiteral("with blank"),
                                 QStringLiteral("hash#name"), QStringLiteral("per%cent"),
                                 QStringLiteral("Grüße ñ"),   QStringLiteral(" lead")};
    // The same checks run twice: once with MLSD, and once against a server without MLSD, which
    // forces the LIST fallback.
    for (const auto behaviour :
         {FtpTestServer::Behaviour::Normal, FtpTestServer::Behaviour::NoMlsd}) {
        SCOPED_TRACE(behaviour == FtpTestServer::Behaviour::Normal ? "MLSD" : "LIST");
        FtpTestServer server(behaviour);
        for (const QString &folder : folders)
            server.folder(folder);
        server.file(QStringLiteral("readme.txt"), "hello");
        server.file(QStringLiteral("with blank/#inner %/a.zip"), "zip");

        CurlFtpClient client(settingsFor(server));
        QString home;
        ASSERT_TRUE(check(client.testConnection(&home), server.password()).ok());
        EXPECT_EQ(home, QStringLiteral("/"));

        QList<FtpEntry> entries;
        FtpResult result =
            check(client.listFolder(QStringLiteral("\\"), entries), server.password());
        ASSERT_TRUE(result.ok()) << result.text.toStdString();
        QSet<QString> seenFolders;
        for (const FtpEntry &entry : entries) {
            if (entry.isFolderLike())
                seenFolders.insert(entry.name);
            else {
                EXPECT_EQ(entry.name, QStringLiteral("readme.txt"));
                EXPECT_EQ(entry.size, 5);
                EXPECT_TRUE(entry.modified.isValid());
            }
        }
        EXPECT_EQ(seenFolders, QSet<QString>(folders.begin(), folders.end()));
        // One entry per folder plus readme.txt, so "." and ".." were left out and nothing appears
        // twice.
        EXPECT_EQ(entries.size(), folders.size() + 1);

        // Walking down through names that need encoding.
        result = check(client.listFolder(QStringLiteral("with blank/#inner %"), entries),
                       server.password());
        ASSERT_TRUE(result.ok()) << result.text.toStdString();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].name, QStringLiteral("a.zip"));
        EXPECT_EQ(entries[0].size, 3);
    }
}

TEST_F(FtpClientTest, FailuresAreTellingAndDistinct)
{
    FtpTestServer server;
    server.folder(QStringLiteral("existing"));
    const QString local = m_tree.file(QStringLiteral("set.zip"), "data");
    const QString wrongPassword = QStringLiteral("Wrong-Pw#42");
    // A port on which no server listens, used for the CannotConnect cases.
    const quint16 closedPort = FtpTestServer::closedPort();

    enum class Op { Test, List, Upload, Download, Size };
    // Each case may change the settings through `adjust`; nullptr leaves the server's own settings
    // as they are. The status and a part of the text are then checked for the chosen operation.
    const struct
    {
        const char *why;
        Op op;
        const char *remote;
        void (*adjust)(FtpSettings &, const QString &wrongPassword, quint16 closedPort);
        FtpStatus status;
        const char *textPart;
    } cases[] = {
        {"wrong password", Op::Test, "",
         [](FtpSettings &s, const QString &w, quint16) { s.password = w; }, FtpStatus::LoginRefused,
         "refused the login of user \"quorin\""},
        {"wrong password on upload", Op::Upload, "set.zip",
         [](FtpSettings &s, const QString &w, quint16) { s.password = w; }, FtpStatus::LoginRefused,
         "refused the login"},
        {"unknown user", Op::List, "",
         [](FtpSettings &s, const QString &, quint16) { s.user = QStringLiteral("nobody"); },
         FtpStatus::LoginRefused, "\"nobody\""},
        {"no user name: anonymous, the password is not sent", Op::Test, "",
         [](FtpSettings &s, const QString &, quint16) { s.user.clear(); }, FtpStatus::LoginRefused,
         "\"anonymous\""},
        {"closed port", Op::Test, "",
         [](FtpSettings &s, const QString &, quint16 p) { s.port = QString::number(p); },
         FtpStatus::CannotConnect, "Cannot connect to the FTP server 127.0.0.1 on port"},
        {"closed port on upload", Op::Upload, "set.zip",
         [](FtpSettings &s, const QString &, quint16 p) { s.port = QString::number(p); },
         FtpStatus::CannotConnect, "Cannot connect"},
        {"missing folder on upload", Op::Upload, "missing folder/set.zip", nullptr,
         FtpStatus::RemoteFolderMissing, "\"/missing folder\" does not exist"},
        {"missing sub-folder on upload", Op::Upload, "existing\\gone\\set.zip", nullptr,
         FtpStatus::RemoteFolderMissing, "\"/existing/gone\""},
        {"missing folder on listing", Op::List, "existing/gone", nullptr,
         FtpStatus::RemoteFolderMissing, "\"/existing/gone\""},
        {"missing file on download", Op::Download, "existing/none.zip", nullptr,
         FtpStatus::RemoteFileMissing, "\"/existing/none.zip\""},
        {"missing file size", Op::Size, "existing/none.zip", nullptr, FtpStatus::RemoteFileMissing,
         "none.zip"},
        {"port 0", Op::Test, "",
         [](FtpSettings &s, const QString &, quint16) { s.port = QStringLiteral("0"); },
         FtpStatus::InvalidSettings, "\"0\" is not a number from 1 to 65535"},
        {"port 65536", Op::Upload, "set.zip",
         [](FtpSettings &s, const QString &, quint16) { s.port = QStringLiteral("65536"); },
         FtpStatus::InvalidSettings, "\"65536\""},
        {"port abc", Op::List, "",
         [](FtpSettings &s, const QString &, quint16) { s.port = QStringLiteral("abc"); },
         FtpStatus::InvalidSettings, "\"abc\""},
        {"host with a path", Op::Test, "",
         [](FtpSettings &s, const QString &, quint16) { s.host = QStringLiteral("127.0.0.1/x@y"); },
         FtpStatus::InvalidSettings, "not a valid FTP server name"},
        {"password with a line break", Op::Test, "",
         [](FtpSettings &s, const QString &, quint16) {
             // A CR LF followed by an FTP command must be refused as InvalidSettings before
             // anything is sent to the server.
             s.password += QStringLiteral("\r\nDELE x");
         },
         FtpStatus::InvalidSettings, "password contains a control character"},
        {"control character in upload path", Op::Upload, "existing/a\r\nDELE victim.txt", nullptr,
         FtpStatus::InvalidPath, "control character"},
        {"control character in folder", Op::List, "exist\ting", nullptr, FtpStatus::InvalidPath,
         "control character"},
        {"control character in download path", Op::Download, "x\x01.zip", nullptr,
         FtpStatus::InvalidPath, "control character"},
        {"parent folder in path", Op::Upload, "existing/../set.zip", nullptr,
         FtpStatus::InvalidPath, "\"..\""},
        {"no file name", Op::Upload, "existing/", nullptr, FtpStatus::InvalidPath, "names no file"},
    };
    // The injected DELE commands in the cases name this file. Its unchanged content at the end
    // shows that no such command took effect.
    server.file(QStringLiteral("victim.txt"), "keep me");

    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FtpSettings settings = settingsFor(server);
        if (c.adjust)
            c.adjust(settings, wrongPassword, closedPort);
        // Each case gets a fresh client, so a changed setting cannot carry over into the next
        // case.
        CurlFtpClient client(settings);
        const QString remote = QString::fromUtf8(c.remote);
        FtpResult result;
        QList<FtpEntry> entries;
        qint64 size = 0;
        switch (c.op) {
        case Op::Test:
            result = client.testConnection();
            break;
        case Op::List:
            result = client.listFolder(remote, entries);
            break;
        case Op::Upload:
            result = client.upload(local, remote);
            break;
        case Op::Download:
            result = client.download(remote, m_tree.path(QStringLiteral("down.zip")));
            break;
        case Op::Size:
            result = client.remoteFileSize(remote, size);
            break;
        }
        // The password actually used, including the wrong one, is collected for TearDown's check.
        check(result, settings.password);
        EXPECT_EQ(statusName(result.status), statusName(c.status)) << result.text.toStdString();
        EXPECT_TRUE(result.text.contains(QString::fromUtf8(c.textPart)))
            << result.text.toStdString();
        EXPECT_FALSE(result.text.contains(server.password())) << result.text.toStdString();
        EXPECT_FALSE(result.text.contains(wrongPassword)) << result.text.toStdString();
    }
    EXPECT_EQ(test::TempTree::read(server.path(QStringLiteral("victim.txt"))),
              QByteArray("keep me"));
    // No download case created down.zip, neither whole nor partly written.
    EXPECT_FALSE(QFile::exists(m_tree.path(QStringLiteral("down.zip"))));
    // The root keeps only victim.txt as a file, so no failing upload stored anything there;
    // "existing" is a folder and is not listed.
    EXPECT_EQ(QDir(server.root()).entryList(QDir::Files),
              QStringList{QStringLiteral("victim.txt")});
}

TEST_F(FtpClientTest, AbortEndsAnUploadAsFailed)
{
    FtpTestServer server;
    // 16 MiB is large enough that the transfer cannot finish before the abort takes effect.
    const QString local = m_tree.file(QStringLiteral("big.zip"), randomBytes(16 * 1024 * 1024));
    CurlFtpClient client(settingsFor(server));

    std::atomic_bool abort = false;
    qint64 lastDone = 0;
    FtpTransferControl control;
    control.abort = &abort;
    control.progress = [&](qint64 done, qint64) {
        lastDone = done;
        // The abort is raised from inside the first progress call that reports bytes done, that
        // is, during the transfer.
        if (done > 0)
            abort = true;
    };
    const FtpResult result =
        check(client.upload(local, QStringLiteral("big.zip"), control), server.password());
    EXPECT_EQ(statusName(result.status), statusName(FtpStatus::Aborted))
        << result.text.toStdString();
    // Fewer bytes than the whole file were reported, so the abort stopped the transfer before it
    // was complete.
    EXPECT_LT(lastDone, 16 * 1024 * 1024);

    // Raised before the start, nothing is confirmed either.
    abort = true;
    EXPECT_EQ(
        check(client.upload(local, QStringLiteral("big2.zip"), control), server.password()).status,
        FtpStatus::Aborted);
}

// An abort ends a request that waits for the server: for its greeting, for the answers of the
// login or for the answer of a command. The time limits are a minute, so only the abort can end
// the request in the time the test waits.
TEST_F(FtpClientTest, AbortEndsARequestThatWaitsForTheServer)
{
    enum class Op { Size, Download, Upload };
    for (const auto behaviour :
         {FtpTestServer::Behaviour::Silent, FtpTestServer::Behaviour::MuteAfterLogin}) {
        FtpTestServer server(behaviour);
        FtpSettings settings = settingsFor(server);
        // With one-minute limits, only the abort can end the request within the 20 seconds the
        // test waits.
        settings.connectTimeout = 60s;
        settings.stallTimeout = 60s;
        const QString local = m_tree.file(QStringLiteral("set.zip"), "data");
        // Each request opens one new connection to the same server, so the expected count grows by
        // one per request.
        int connections = 0;
        for (const Op op : {Op::Size, Op::Download, Op::Upload}) {
            SCOPED_TRACE(
                std::string(behaviour == FtpTestServer::Behaviour::Silent ? "silent" : "mute") +
                " server, request " + std::to_string(int(op)));
            CurlFtpClient client(settings);
            std::atomic_bool abort = false;
            FtpTransferControl control;
            control.abort = &abort;
            // The request runs on another thread so that this thread can raise the abort while the
            // request waits.
            auto request = std::async(std::launch::async, [&] {
                qint64 size = -1;
                switch (op) {
                case Op::Size:
                    return client.remoteFileSize(QStringLiteral("set.zip"), size, &abort);
                case Op::Download:
                    return client.download(QStringLiteral("set.zip"), local, control);
                case Op::Upload:
                    return client.upload(local, QStringLiteral("set.zip"), control);
                }
                return FtpResult();
            });
            // Waiting until the server has seen the connection makes the abort arrive while the
            // request waits for the server, not before the request starts.
            ASSERT_TRUE(server.waitForConnections(++connections))
                << "the request never reached the server";
            abort = true;
            ASSERT_EQ(request.wait_for(20s), std::future_status::ready)
                << "the time limits are 60 s";
            const FtpResult result = check(request.get(), settings.password);
            EXPECT_EQ(statusName(result.status), statusName(FtpStatus::Aborted))
                << result.text.toStdString();
            // Neither an aborted download nor an aborted upload may change the local file.
            EXPECT_EQ(test::TempTree::read(local), QByteArray("data"));
        }
    }
}

TEST_F(FtpClientTest, ServersThatStopAnsweringHitTheTimeLimits)
{
    enum class Op { Upload, List, Download };
    // Each case injects its own connect and stall limits for one misbehaving server, together with
    // the operations to run against it.
    const struct
    {
        const char *why;
        FtpTestServer::Behaviour behaviour;
        std::chrono::milliseconds connect;
        std::chrono::milliseconds stall;
        std::vector<Op> ops;
    } cases[] = {
        {"never greets", FtpTestServer::Behaviour::Silent, 300ms, 30s, {Op::Upload, Op::List}},
        {"falls silent after the login",
         FtpTestServer::Behaviour::MuteAfterLogin,
         30s,
         1s,
         {Op::Upload, Op::List}},
        {"stops sending in the middle of a download",
         FtpTestServer::Behaviour::StallDownloads,
         30s,
         1s,
         {Op::Download}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FtpTestServer server(c.behaviour);
        // A 1 MiB file, so the stalling server has something to stop sending in the middle of.
        server.file(QStringLiteral("big.zip"), randomBytes(1024 * 1024));
        FtpSettings settings = settingsFor(server);
        settings.connectTimeout = c.connect;
        settings.stallTimeout = c.stall;
        CurlFtpClient client(settings);
        const QString local = m_tree.file(QStringLiteral("set.zip"), "data");

        // The timer covers all the operations of a case. Each operation opens its own connection
        // and must hit the short limit again.
        QElapsedTimer timer;
        timer.start();
        for (const Op op : c.ops) {
            FtpResult result;
            QList<FtpEntry> entries;
            switch (op) {
            case Op::Upload:
                result = client.upload(local, QStringLiteral("set.zip"));
                break;
            case Op::List:
                result = client.listFolder(QString(), entries);
                break;
            case Op::Download:
                result = client.download(QStringLiteral("big.zip"), local);
                break;
            }
            check(result, settings.password);
            EXPECT_EQ(statusName(result.status), statusName(FtpStatus::TimedOut))
                << result.text.toStdString();
            // All the time-limit failures share this wording, whichever limit was hit.
            EXPECT_TRUE(result.text.contains(QStringLiteral("did not answer in time")))
                << result.text.toStdString();
        }
        // The injected limits are used, not the defaults of half a minute and more.
        EXPECT_LT(timer.elapsed(), 15000);
        EXPECT_EQ(test::TempTree::read(local), QByteArray("data"))
            << "a stalled download keeps the local file";
    }
}
