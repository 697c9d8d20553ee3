// The self-restoring stub: the real qorsfx32.bin with an archive appended, run as a
// process without windows; and its windows driven on the offscreen platform.

#include "core/QuorinPaths.h"
#include "zip/sfx/SfxFolderDialog.h"
#include "zip/sfx/SfxPasswordDialog.h"
#include "zip/sfx/SfxProgressDialog.h"
#include "zip/sfx/SfxRestorer.h"
#include "zip/SfxTexts.h"
#include "zip/sfx/SfxWindowPrompts.h"
#include "testsupport/TempTree.h"
#include "zip/tests/ZipTestTools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorin::zip;
using namespace quorin::zip::sfx;
using namespace quorin::zip::test;
using quorin::test::TempTree;

namespace {

// Password for the encrypted archives; the stub cases type "stub pw 1" literally, which must equal
// this.
const QString Password = QStringLiteral("stub pw 1");

// Sample names in sampleFiles() order, passed to 7zz so the archive holds exactly those files.
QStringList sampleNames()
{
    QStringList names;
    for (const SampleFile &f : sampleFiles())
        names.append(f.name);
    return names;
}

// Writes the samples under src and archives them into a.zip with the extra switches; it runs from
// src so entry names are relative, and returns the archive's path.
QString sevenZip(const TempTree &tree, const QStringList &switches)
{
    writeSamples(tree.path(QStringLiteral("src")), sampleFiles());
    const QString archive = tree.path(QStringLiteral("a.zip"));
    EXPECT_EQ(run(QStringLiteral("7zz"),
                  QStringList{QStringLiteral("a"), QStringLiteral("-tzip"), archive} + switches +
                      sampleNames(),
                  tree.path(QStringLiteral("src"))),
              0);
    return archive;
}

// Gives an archive without a comment the stub's texts as its comment.
QByteArray withComment(QByteArray zip, const QByteArray &comment)
{
    // Assumes the archive has no comment, so its end-of-central-directory record is the last 22
    // bytes; the comment length sits at offset 20 of it, and the comment bytes are appended after.
    const qsizetype end = zip.size() - 22;
    EXPECT_EQ(qFromLittleEndian<quint32>(zip.constData() + end), 0x06054b50U);
    qToLittleEndian<quint16>(static_cast<quint16>(comment.size()), zip.data() + end + 20);
    return zip + comment;
}

// stub + archive: offsets relative to the zip data, or adjusted to the whole file.
QString selfRestoring(const TempTree &tree, const QByteArray &zip, bool adjustOffsets)
{
    // The installed stub is written first and the zip after it, so without adjusting, the offsets
    // inside the zip still count from the zip's own start.
    const QString stub =
        QDir(quorin::QuorinPaths::installFolder()).filePath(QStringLiteral("qorsfx32.bin"));
    EXPECT_TRUE(QFileInfo::exists(stub)) << stub.toStdString();
    const QString path = tree.path(QStringLiteral("backup.run"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(TempTree::read(stub));
    out.write(zip);
    out.close();
    // Owner-executable, so that run() can start the file as a program.
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    // zip -A rewrites the offsets to count from the start of the whole file, giving the second
    // layout a stub must read.
    if (adjustOffsets) {
        EXPECT_EQ(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-A"), path},
                      tree.root()),
                  0);
    }
    return path;
}

// Compares each sample's contents and its modification time, to the second.
void expectSamples(const QString &root)
{
    for (const SampleFile &f : sampleFiles()) {
        const QString path = QDir(root).filePath(f.name);
        EXPECT_EQ(TempTree::read(path), f.contents) << f.name.toStdString();
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), f.modified.toSecsSinceEpoch())
            << f.name.toStdString();
    }
}

} // namespace

TEST(SfxTexts, CommentCarriesTheTextsUnderEitherKeyStyle)
{
    const SfxTexts defaults;
    EXPECT_EQ(defaults.title, QStringLiteral("Quorin Ferrovale Self-Restorer"));
    EXPECT_EQ(defaults.progress, QStringLiteral("Restoring file:"));

    SfxTexts custom;
    // A non-Latin title and a text with a newline and a backslash must both survive the toComment
    // and fromComment round trip.
    custom.title = QString::fromUtf8("Wiederherstellung – Ä");
    custom.welcome = QStringLiteral("Two\nlines with a \\ backslash");
    EXPECT_EQ(SfxTexts::fromComment(custom.toComment()).title, custom.title);
    EXPECT_EQ(SfxTexts::fromComment(custom.toComment()).welcome, custom.welcome);

    // The other key style: a tag line, then button and message slot keys; keys this test does not
    // check, such as defaultpassword, must not disturb the rest, and the missing title keeps its
    // default.
    const SfxTexts slotTexts = SfxTexts::fromComment(
        "qorsfx-texts\nbutton0=Ja\nbutton1=Nein\nmessage9=Really?\nmessage6=PW:\n"
        "defaultpassword=\niconfile=");
    EXPECT_EQ(slotTexts.ok, QStringLiteral("Ja"));
    EXPECT_EQ(slotTexts.cancel, QStringLiteral("Nein"));
    EXPECT_EQ(slotTexts.abortQuestion, QStringLiteral("Really?"));
    EXPECT_EQ(slotTexts.password, QStringLiteral("PW:"));
    EXPECT_EQ(slotTexts.title, defaults.title);

    EXPECT_EQ(SfxTexts::fromComment("title=not ours").title, defaults.title)
        << "a comment without the tag is not read";
}

TEST(SfxStub, RestoresItsOwnArchiveWithoutWindows)
{
    struct Case
    {
        const char *label;
        QStringList switches;
        bool adjust;
        const char *password;
        int exitCode;
    };
    // Both offset layouts, two compressions and both kinds of encryption must exit 0; a wrong or
    // missing password must exit 1 and leave nothing behind.
    const Case cases[] = {
        {"deflate, offsets from the zip start", {QStringLiteral("-mm=Deflate")}, false, nullptr, 0},
        {"bzip2, adjusted offsets", {QStringLiteral("-mm=BZip2")}, true, nullptr, 0},
        {"traditional encryption",
         {QStringLiteral("-mem=ZipCrypto"), QStringLiteral("-p") + Password},
         true,
         "stub pw 1",
         0},
        {"AES-256",
         {QStringLiteral("-mem=AES256"), QStringLiteral("-p") + Password},
         false,
         "stub pw 1",
         0},
        {"wrong password",
         {QStringLiteral("-mem=AES256"), QStringLiteral("-p") + Password},
         false,
         "stub pw 2",
         1},
        {"no password",
         {QStringLiteral("-mem=AES256"), QStringLiteral("-p") + Password},
         false,
         nullptr,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        const QString runFile =
            selfRestoring(tree, TempTree::read(sevenZip(tree, c.switches)), c.adjust);
        // A folder name with a space checks that the argument arrives whole.
        const QString out = tree.path(QStringLiteral("restored here"));
        QStringList args{QStringLiteral("--extract-to"), out};
        if (c.password)
            args << QStringLiteral("--password-stdin");
        // The password goes to stdin followed by a newline, as the one-line read expects; without
        // --password-stdin the stub answers no password, so the "no password" case fails.
        EXPECT_EQ(run(runFile, args, tree.root(),
                      c.password ? QByteArray(c.password) + '\n' : QByteArray()),
                  c.exitCode);
        if (c.exitCode == 0)
            expectSamples(out);
        else
            EXPECT_TRUE(filesUnder(out).isEmpty()) << filesUnder(out).join(u' ').toStdString();
    }
}

TEST(SfxStub, DamagedSelfRestoringFileRestoresNothingBad)
{
    TempTree tree;
    const QString runFile =
        selfRestoring(tree, TempTree::read(sevenZip(tree, {QStringLiteral("-mm=Deflate")})), false);
    { // flip a byte inside the archive's first entry (a.txt, compressed text)
        QFile f(runFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 stubSize =
            QFileInfo(
                QDir(quorin::QuorinPaths::installFolder()).filePath(QStringLiteral("qorsfx32.bin")))
                .size();
        // Reads the byte and writes it back at the same place with several bits changed.
        f.seek(stubSize + 200);
        char c = 0;
        f.getChar(&c);
        f.seek(stubSize + 200);
        f.putChar(static_cast<char>(c ^ 0x55));
    }
    const QString out = tree.path(QStringLiteral("out"));
    // Exit 1 for the damaged entry, which must not be left behind, while the second sample still
    // restores intact: one bad entry does not stop the rest.
    EXPECT_EQ(run(runFile, {QStringLiteral("--extract-to"), out}, tree.root()), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("a.txt"))));
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("sub/b.bin"))),
              sampleFiles()[1].contents);
}

namespace {

// Answers the stub's windows as a user would, one step each time a modal window shows.
class WindowDriver
{
public:
    // Given the window currently shown; answering true records it in seen and keeps it from being
    // answered again.
    std::function<bool(QWidget *)> step; // true when it acted on the window
    QStringList seen;

    // Every 10 ms the timer takes the active modal widget, or else the active window; a dialog's
    // exec() runs a nested event loop, so the timer still fires while a dialog waits. A window is
    // answered once: m_last skips it until it closes or forget() is called, and seen records its
    // object name, or its class name when that is empty.
    WindowDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                w = QApplication::activeWindow();
            if (w && w != m_last && step && step(w)) {
                seen.append(w->objectName().isEmpty()
                                ? QString::fromLatin1(w->metaObject()->className())
                                : w->objectName());
                m_last = w;
            }
        });
        m_timer.start();
    }

    // Finds a button by its visible text, so tests can match the custom texts; null when no button
    // matches.
    static QPushButton *button(QWidget *w, const QString &text)
    {
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Lets the same window be acted on again (a dialog shown twice reuses no pointer, but be safe).
    void forget() { m_last = nullptr; }

private:
    QTimer m_timer;
    QPointer<QWidget>
        m_last; // clears itself when the window goes, so a new one at the same address counts
};

// A distinct text for every slot, so each window check can tell the archive's texts from the
// defaults.
QByteArray customTexts()
{
    SfxTexts t;
    t.title = QStringLiteral("Restorer X");
    t.welcome = QStringLiteral("Hello there");
    t.folderPrompt = QStringLiteral("Where to?");
    t.ok = QStringLiteral("Go");
    t.cancel = QStringLiteral("Stop");
    t.abortQuestion = QStringLiteral("Really stop?");
    t.password = QStringLiteral("Secret:");
    t.progress = QStringLiteral("Now restoring:");
    return t.toComment();
}

} // namespace

TEST(SfxWindows, WelcomeFolderAndPasswordWithTheArchiveTexts)
{
    TempTree tree;
    const QString archive = tree.path(QStringLiteral("x.zip"));
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An AES-256 archive with the custom texts as its comment, which open() then reads.
        f.write(withComment(TempTree::read(sevenZip(tree, {QStringLiteral("-mem=AES256"),
                                                           QStringLiteral("-p") + Password})),
                            customTexts()));
    }
    const QString out = tree.path(QStringLiteral("out"));
    SfxRestorer restorer(archive);
    ASSERT_EQ(restorer.open(), ZipResult::Success);
    ASSERT_EQ(restorer.texts().title, QStringLiteral("Restorer X"));

    int passwordsTyped = 0;
    QStringList problems;
    WindowDriver driver;
    // Welcome: check the texts and press Go. Folder: check the prompt, type out and press Go.
    // Password: check the masking, type a wrong password first and the right one second.
    driver.step = [&](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (box->text() != QLatin1String("Hello there") ||
                box->windowTitle() != QLatin1String("Restorer X"))
                problems << QStringLiteral("welcome box: ") + box->text();
            WindowDriver::button(box, QStringLiteral("Go"))->click();
            return true;
        }
        if (auto *folder = qobject_cast<SfxFolderDialog *>(w)) {
            if (folder->findChild<QLabel *>(QStringLiteral("prompt"))->text() !=
                QLatin1String("Where to?"))
                problems << QStringLiteral("folder prompt");
            folder->findChild<QLineEdit *>(QStringLiteral("folder"))->setText(out);
            WindowDriver::button(folder, QStringLiteral("Go"))->click();
            return true;
        }
        if (auto *pw = qobject_cast<SfxPasswordDialog *>(w)) {
            auto *edit = pw->findChild<QLineEdit *>(QStringLiteral("password"));
            if (edit->echoMode() != QLineEdit::Password)
                problems << QStringLiteral("password shown in clear");
            // The first answer is wrong so the reader asks again; if any later entry asked once
            // more, the count would go past 2.
            edit->setText(passwordsTyped++ == 0 ? QStringLiteral("not it") : Password);
            WindowDriver::button(pw, QStringLiteral("Go"))->click();
            return true;
        }
        return false;
    };
    SfxWindowPrompts prompts(restorer.texts());
    EXPECT_EQ(restorer.run(prompts), ZipResult::Success) << restorer.errorText().toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'|').toStdString();
    EXPECT_EQ(passwordsTyped, 2) << "asked again after the wrong password, then never again";
    expectSamples(out);
}

TEST(SfxWindows, CancelAsksTheAbortQuestionAndKeepsTheOldFile)
{
    TempTree tree;
    // Larger than a file restored from memory: it streams, with progress and Stop as it goes.
    tree.file(QStringLiteral("src/big.bin"), pseudoRandom(12 * 1024 * 1024, 5));
    const QString archive = tree.path(QStringLiteral("big.zip"));
    ASSERT_EQ(run(QStringLiteral("7zz"),
                  {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx1"), archive,
                   QStringLiteral("big.bin")},
                  tree.path(QStringLiteral("src"))),
              0);
    {
        // The custom texts name the buttons Stop and Go and give the abort question, which the
        // driver matches on.
        const QByteArray zip = withComment(TempTree::read(archive), customTexts());
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip);
    }
    const QString out = tree.folder(QStringLiteral("out"));
    // An existing file at the target: the aborted restore must leave it as it was.
    tree.file(QStringLiteral("out/big.bin"), "keep me");

    // The user presses Stop as the restore starts and declines; presses it again at the
    // first progress report and confirms. Clicks are posted, so they land in the window
    // events the restore lets through, as a real click would.
    struct ClickingPrompts : SfxWindowPrompts
    {
        using SfxWindowPrompts::SfxWindowPrompts;
        int questions = 0;
        bool clickedAgain = false;
        QString caption;
        // The queued click runs inside a later processEvents of the restore, not at once.
        void clickStop()
        {
            QPushButton *stop = WindowDriver::button(progressDialog(), QStringLiteral("Stop"));
            QMetaObject::invokeMethod(stop, &QPushButton::click, Qt::QueuedConnection);
        }
        void restoreStarted() override
        {
            SfxWindowPrompts::restoreStarted();
            caption = progressDialog()->findChild<QLabel *>(QStringLiteral("caption"))->text();
            clickStop();
        }
        void progress(const ZipProgress &p) override
        {
            // The second Stop comes only after the first question was declined and bytes have
            // moved, so the abort lands mid-stream.
            if (questions == 1 && !clickedAgain && p.bytesProcessed > 0) {
                clickedAgain = true;
                clickStop();
            }
            SfxWindowPrompts::progress(p);
        }
    };
    SfxRestorer restorer(archive);
    ASSERT_EQ(restorer.open(), ZipResult::Success);
    ClickingPrompts prompts(restorer.texts());
    WindowDriver driver;
    // The first question is answered with Stop (the cancel text, declining) and the second with Go
    // (confirming).
    driver.step = [&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || box->text() != QLatin1String("Really stop?"))
            return false;
        ++prompts.questions;
        WindowDriver::button(box,
                             prompts.questions == 1 ? QStringLiteral("Stop") : QStringLiteral("Go"))
            ->click();
        return true;
    };
    // Aborted because the second answer confirmed; big.bin keeps its old contents and no other
    // file is left.
    EXPECT_EQ(restorer.run(prompts, out), ZipResult::Aborted);
    EXPECT_EQ(prompts.caption, QStringLiteral("Now restoring:"));
    EXPECT_EQ(prompts.questions, 2);
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("big.bin"))), QByteArray("keep me"));
    EXPECT_EQ(filesUnder(out), QStringList{QStringLiteral("big.bin")});
}

// The stub restores a Linux tree whole: a link as the same link, a folder with its mode, an
// empty folder.
TEST(SfxStub, MakesLinksFolderModesAndEmptyFolders)
{
    TempTree tree;
    const QString zip = tree.path(QStringLiteral("t.zip"));
    // Each entry gets the Unix creator (3) and its mode in the high 16 bits of the external
    // attributes, with the folder flag 0x10 for names ending in '/'; the link's data is its target
    // path.
    const QString script = QStringLiteral(R"(
import sys, zipfile
def entry(name, mode, data=b''):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = (mode << 16) | (0x10 if name.endswith('/') else 0)
    z.writestr(info, data)
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    entry('top/', 0o40755)
    entry('top/private/', 0o40700)
    entry('top/private/p.txt', 0o100600, b'mine')
    entry('top/empty/', 0o40750)
    entry('top/link', 0o120777, b'private/p.txt')
)");
    ASSERT_EQ(
        run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, zip}, tree.root()),
        0);
    // Adjusted offsets, then a console run into out, which must succeed.
    const QString runFile = selfRestoring(tree, TempTree::read(zip), true);
    const QString out = tree.path(QStringLiteral("out"));
    ASSERT_EQ(run(runFile, {QStringLiteral("--extract-to"), out}, tree.root()), 0);
    // lstat, so the link itself is inspected rather than the file it points to.
    const auto modeOf = [&](const QString &name) {
        struct stat info
        {
        };
        EXPECT_EQ(::lstat(QFile::encodeName(QDir(out).filePath(name)).constData(), &info), 0);
        return info.st_mode;
    };
    // The exact modes show the folders got their stored permissions, 0700 and 0750; reading
    // through the link must reach p.txt's contents.
    EXPECT_EQ(modeOf(QStringLiteral("top/private")), mode_t(S_IFDIR | 0700));
    EXPECT_EQ(modeOf(QStringLiteral("top/empty")), mode_t(S_IFDIR | 0750));
    EXPECT_TRUE(S_ISLNK(modeOf(QStringLiteral("top/link"))));
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("top/link"))), QByteArray("mine"));
}
