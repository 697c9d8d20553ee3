// The FTP folder browser of the destination page against a real FTP server on 127.0.0.1:
// folder names with blanks, "#" and "%", going down and up, choosing; a refused login, a server
// that vanishes, an empty host.

#include "jobeditor/tests/JobPagesFixture.h"

#include "jobeditor/dialogs/frmSelectFTPFolder.h"

#include "testsupport/FtpTestServer.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WaitFor.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// Points a destination page at the test server with the given password, then drives its FTP folder
// browser through clicks, row picks and double clicks.
struct Browsing
{
    explicit Browsing(const test::FtpTestServer &server, const QString &password)
    {
        // Starts from the page's current values, so only the kind and the FTP fields change.
        DestinationValues values = page.values();
        values.kind = DestinationKind::FtpServer;
        values.ftp = {server.host(), server.portText(), server.user(), password, QString()};
        page.setValues(values);
        page.show();
    }
    // Opens the browser and waits for its first listing or failure.
    bool open()
    {
        QTest::mouseClick(page.findChild<QPushButton *>("cmdChooseFTPFolder"), Qt::LeftButton);
        browser = page.FtpBrowser();
        // The browser is read from the page after the click; open is false if there is none, or if
        // it is still busy after 30000 ms of polling.
        return browser && test::waitFor([this] { return !browser->Busy(); }, 30000);
    }
    QTreeWidget &list() { return *browser->findChild<QTreeWidget *>("ListView1"); }
    void pick(const QString &name)
    {
        const auto rows = list().findItems(name, Qt::MatchExactly);
        // Exactly one row must carry the name, so a duplicate or missing row fails here instead of
        // picking the wrong one.
        ASSERT_EQ(rows.size(), 1) << name.toStdString();
        list().setCurrentItem(rows[0]);
    }
    // Goes into the row's folder and waits for the listing.
    bool enter(const QString &name)
    {
        pick(name);
        // The signal is emitted directly, so entering does not depend on where the row is drawn.
        emit list().itemDoubleClicked(list().currentItem(), 0);
        return test::waitFor([this] { return !browser->Busy(); }, 30000);
    }
    void select()
    {
        QTest::mouseClick(browser->findChild<QPushButton *>("cmdSelect"), Qt::LeftButton);
    }

    // Declared before page, which binds to a member of it; in the reverse order page would bind to
    // an object not yet built.
    test::JobPagesFixture window;
    ctrlBackupDestination &page = window.destination;
    // Stays null until open runs.
    frmSelectFTPFolder *browser = nullptr;
};

} // namespace

TEST(FtpBrowser, WalksFoldersWithAwkwardNamesAndChoosesOne)
{
    test::FtpTestServer server;
    server.folder(QStringLiteral("with blank/daily"));
    server.folder(QStringLiteral("a#b/c%20d"));
    server.file(QStringLiteral("readme.TXT"), "hello");
    Browsing b(server, server.password());
    ASSERT_TRUE(b.open());
    EXPECT_EQ(b.browser->Status(), QStringLiteral("Connected to 127.0.0.1"));
    // The listing puts ".." first, then the folders by name, then the files.
    EXPECT_EQ(b.browser->Rows(), (QStringList{"..", "a#b", "with blank", "readme.TXT"}));

    // A file cannot be chosen or opened.
    b.pick(QStringLiteral("readme.TXT"));
    // Choosing a file is refused with a prompt.
    b.select();
    EXPECT_EQ(b.window.prompts.told().back().text, QStringLiteral("Please select a folder"));
    ASSERT_TRUE(b.enter(QStringLiteral("a#b")));
    EXPECT_EQ(b.browser->Rows(), (QStringList{"..", "c%20d"}));
    ASSERT_TRUE(b.enter(QStringLiteral("c%20d")));
    // The current folder is written from the root without a leading separator, and "%20" stays
    // literal in the name.
    EXPECT_EQ(b.browser->CurrentFolder().text(), QStringLiteral("a#b/c%20d"));
    EXPECT_EQ(b.browser->Rows(), QStringList{".."});
    ASSERT_TRUE(b.enter(QStringLiteral("..")));
    EXPECT_EQ(b.browser->CurrentFolder().text(), QStringLiteral("a#b")); // the parent, one up
    ASSERT_TRUE(b.enter(QStringLiteral("..")));
    EXPECT_TRUE(b.browser->CurrentFolder().isRoot());
    ASSERT_TRUE(b.enter(QStringLiteral("with blank")));
    b.pick(QStringLiteral("daily"));
    b.select();
    EXPECT_FALSE(b.browser->isVisible());
    // Choosing a folder closes the browser and writes it to the page with a trailing separator.
    EXPECT_EQ(b.page.values().ftp.FTPFolder, QStringLiteral("with blank/daily/"));

    // ".." chooses the folder the browser stands in; at the root that is the root itself.
    ASSERT_TRUE(b.open());
    b.pick(QStringLiteral(".."));
    b.select();
    // Choosing ".." at the root gives "/".
    EXPECT_EQ(b.page.values().ftp.FTPFolder, QStringLiteral("/"));
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(b.enter(QStringLiteral("with blank")));
    b.pick(QStringLiteral(".."));
    b.select();
    // Inside "with blank", choosing ".." gives that folder itself, not its parent.
    EXPECT_EQ(b.page.values().ftp.FTPFolder, QStringLiteral("with blank/"));
}

// File sizes show with the user's digit grouping.
TEST(FtpBrowser, SizesAreGroupedAsTheUserReadsNumbers)
{
    // The default locale is saved here and restored at the end, since the size text follows it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::FtpTestServer server;
    server.file(QStringLiteral("big.bin"), QByteArray(1234567, 'x'));
    Browsing b(server, server.password());
    ASSERT_TRUE(b.open());
    const auto rows = b.list().findItems(QStringLiteral("big.bin"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    // With the United States locale, the size column shows 1234567 as "1,234,567".
    EXPECT_EQ(rows[0]->text(1), QStringLiteral("1,234,567"));
    QLocale::setDefault(before);
}

// The browser starts in the folder the login puts the user in, as the server reports it (PWD),
// and the folder chosen there is given from the server's root.
TEST(FtpBrowser, StartsInTheLoginFolderTheServerReports)
{
    test::FtpTestServer server(test::FtpTestServer::Behaviour::LoginFolder);
    server.folder(QStringLiteral("home/quorin/backups"));
    server.folder(QStringLiteral("elsewhere"));
    Browsing b(server, server.password());
    ASSERT_TRUE(b.open());
    // The login folder is the starting point, written without a leading separator.
    EXPECT_EQ(b.browser->CurrentFolder().text(), QStringLiteral("home/quorin"));
    EXPECT_EQ(b.browser->Rows(), (QStringList{"..", "backups"}));
    b.pick(QStringLiteral("backups"));
    b.select();
    // The chosen folder is the full path from the server's root, not from the login folder.
    EXPECT_EQ(b.page.FTPFolder(), QStringLiteral("home/quorin/backups/"));

    // ".." still leads up from there to the root.
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(b.enter(QStringLiteral("..")));
    EXPECT_EQ(b.browser->CurrentFolder().text(), QStringLiteral("home"));
    ASSERT_TRUE(b.enter(QStringLiteral("..")));
    EXPECT_TRUE(b.browser->CurrentFolder().isRoot());
    // At the root both folders are listed, sorted by name.
    EXPECT_EQ(b.browser->Rows(), (QStringList{"..", "elsewhere", "home"}));
}

TEST(FtpBrowser, AFailedConnectionReturnsNoFolder)
{
    test::FtpTestServer server;
    server.folder(QStringLiteral("kept"));
    Browsing b(server, server.password());
    ASSERT_TRUE(b.open());
    b.pick(QStringLiteral("kept"));
    b.select();
    // A first successful choice gives the page a folder.
    ASSERT_EQ(b.page.values().ftp.FTPFolder, QStringLiteral("kept/"));

    // The user edits the box; a refused login then leaves it as it is (no earlier choice).
    DestinationValues values = b.page.values();
    values.ftp.FTPFolder = QStringLiteral("typed");
    values.ftp.FTPPassword = QStringLiteral("wrong");
    b.page.setValues(values);
    // The spy is attached before the browser opens again and still counts this open's failure, so
    // the page keeps the same browser object across opens.
    QSignalSpy failed(b.page.FtpBrowser(), &frmSelectFTPFolder::failed);
    ASSERT_TRUE(b.open());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(b.browser->isVisible());
    // The typed text stays and only gains a trailing separator; the earlier choice "kept/" does
    // not come back.
    EXPECT_EQ(b.page.values().ftp.FTPFolder, QStringLiteral("typed/"));
    EXPECT_TRUE(b.window.prompts.told().back().text.startsWith(
        QStringLiteral("Fail to connect to the FTP server")));
    // The failure message never repeats the password.
    EXPECT_FALSE(b.window.prompts.told().back().text.contains(QStringLiteral("wrong")));

    // An empty host is never "connected".
    values.ftp.FTPHost = QStringLiteral("  ");
    b.page.setValues(values);
    // open still returns true because the browser is not busy: a host made of blanks is refused
    // with a prompt before any connection.
    ASSERT_TRUE(b.open());
    EXPECT_EQ(b.window.prompts.told().back().text,
              QStringLiteral("Please specify the FTP server to connect to."));
    EXPECT_EQ(b.page.values().ftp.FTPFolder, QStringLiteral("typed/"));
}

TEST(FtpBrowser, AServerThatVanishesIsToldAndTheBrowserStays)
{
    auto server = std::make_unique<test::FtpTestServer>();
    server->folder(QStringLiteral("gone"));
    Browsing b(*server, server->password());
    ASSERT_TRUE(b.open());
    // Destroys the server while the browser stands at the root.
    server.reset();
    QSignalSpy failed(b.browser, &frmSelectFTPFolder::failed);
    // enter returns true once the browser is no longer busy, even though the listing failed.
    ASSERT_TRUE(b.enter(QStringLiteral("gone")));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(b.browser->isVisible());
    // A failed listing leaves the browser in the folder it stood in.
    EXPECT_TRUE(b.browser->CurrentFolder().isRoot());
    EXPECT_TRUE(b.window.prompts.told().back().text.startsWith(
        QStringLiteral("The folder /gone could not be listed.")));
    QTest::mouseClick(b.browser->findChild<QPushButton *>("cmdClose"), Qt::LeftButton);
    // Closing after the failure leaves the page with "/".
    EXPECT_EQ(b.page.values().ftp.FTPFolder, QStringLiteral("/"));
}

TEST(FtpBrowser, FolderPathsRefuseNamesThatLeadElsewhere)
{
    // Empty names, dot names, either separator and control characters are all refused as folder
    // names.
    for (const QString &name :
         {QStringLiteral(""), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("a\nb"), QStringLiteral("a\x01")})
        EXPECT_TRUE(FtpFolderPath::nameProblem(name).has_value()) << name.toStdString();
    // child ignores a refused name, so ".." and "/x" leave the path as it was and only "a b" is
    // added.
    EXPECT_EQ(FtpFolderPath().child("..").child("a b").child("/x").text(), QStringLiteral("a b"));
    EXPECT_TRUE(FtpFolderPath().parent().isRoot());
    const std::pair<const char *, int> icons[] = {
        {"readme.TXT", 3}, {"data.bin", 4}, {"ends.", 3}, {"noextension", 4}, {"site.HTML", 3}};
    for (const auto &[name, icon] : icons)
        EXPECT_EQ(ftpFileIconNumber(name), icon) << name;
    // An empty folder becomes "/", and a separator is added only when one is missing.
    EXPECT_EQ(withFolderSeparator(QString()), QStringLiteral("/"));
    EXPECT_EQ(withFolderSeparator(QStringLiteral("a/")), QStringLiteral("a/"));
    EXPECT_EQ(withFolderSeparator(QStringLiteral("a")), QStringLiteral("a/"));
}

TEST(FtpBrowser, AnAnswerAfterCancelIsDropped)
{
    test::JobPagesFixture window;
    ctrlBackupDestination &page = window.destination;
    DestinationValues values = page.values();
    values.kind = DestinationKind::FtpServer;
    values.ftp.FTPHost = QStringLiteral("127.0.0.1");
    // A port where nothing listens, so the connection is refused instead of answered.
    values.ftp.FTPPortNum = QString::number(test::FtpTestServer::closedPort());
    values.ftp.FTPFolder = QStringLiteral("mine");
    page.setValues(values);
    page.show();
    QTest::mouseClick(page.findChild<QPushButton *>("cmdChooseFTPFolder"), Qt::LeftButton);
    frmSelectFTPFolder *browser = page.FtpBrowser();
    // The connection is still pending right after the click.
    ASSERT_TRUE(browser->Busy());
    // Cancelled before the refused connection is reported (no events ran in between).
    QTest::mouseClick(browser->findChild<QPushButton *>("cmdClose"), Qt::LeftButton);
    // Closing at once already writes the page's folder with its separator.
    EXPECT_EQ(page.values().ftp.FTPFolder, QStringLiteral("mine/"));
    ASSERT_TRUE(test::waitFor([browser] { return !browser->Busy(); }, 30000));
    // The refusal that arrives after the close shows no prompt and leaves the folder as it was.
    EXPECT_TRUE(window.prompts.told().empty());
    EXPECT_EQ(page.values().ftp.FTPFolder, QStringLiteral("mine/"));
}
