// The writer's behaviour around the bytes: events and skipped files, refused settings,
// abort, a full disk, spanned media, and output that does not depend on the thread count.

#include "zip/tests/ZipWriterTestTools.h"

#include "testsupport/ZoneFor.h"
#include "testsupport/TempTree.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"
#include "zip/ZipSourceFile.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTimeZone>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::zip {
namespace {

using namespace writertest;

// count small files, 500 to a folder ("many/<folder>/f<i>.txt"), with the contents given for each.
std::vector<FixtureFile> manyFiles(int count, const std::function<QByteArray(int)> &contents)
{
    const QDateTime modified = fixtureFiles()[1].modified;
    std::vector<FixtureFile> files;
    files.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        files.push_back(
            {QStringLiteral("many/%1/f%2.txt").arg(i / 500).arg(i), contents(i), modified});
    return files;
}

// A one-byte file src/<name> modified at the given moment; empty when its time cannot be set.
QString datedFile(test::TempTree &tree, const char *name, const QDateTime &modified)
{
    const QString path = tree.file(QStringLiteral("src/") + QString::fromLatin1(name), "x");
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return {};
    return path;
}

// Opens real files, but refuses some and fails reading others from a given offset on.
class FailingOpener : public ZipSourceOpener
{
public:
    QSet<QString> refuse;
    QHash<QString, std::int64_t> failFrom;

    std::unique_ptr<ZipSourceFile> open(const QString &path) override
    {
        if (refuse.contains(QFileInfo(path).fileName()))
            return nullptr;
        auto file = PosixSourceOpener().open(path);
        if (!file || !failFrom.contains(QFileInfo(path).fileName()))
            return file;
        return std::make_unique<Failing>(std::move(file),
                                         failFrom.value(QFileInfo(path).fileName()));
    }

private:
    class Failing : public ZipSourceFile
    {
    public:
        Failing(std::unique_ptr<ZipSourceFile> inner, std::int64_t from)
            : m_inner(std::move(inner)), m_from(from)
        {}
        std::int64_t readAt(std::int64_t offset, char *data, std::int64_t size) override
        {
            if (offset + size > m_from)
                return -1;
            return m_inner->readAt(offset, data, size);
        }

    private:
        std::unique_ptr<ZipSourceFile> m_inner;
        std::int64_t m_from;
    };
};

// Real files that report a full disk once the archive as a whole passes a limit; with a gate,
// every write first waits (bounded) until it opens.
class FullDiskFactory : public ZipOutputFileFactory
{
public:
    explicit FullDiskFactory(std::int64_t limit, std::shared_ptr<std::atomic<bool>> gate = nullptr)
        : m_limit(std::make_shared<std::int64_t>(limit)), m_gate(std::move(gate))
    {}

    std::unique_ptr<ZipOutputFile> create(const QString &path) override
    {
        return wrap(m_real.create(path));
    }
    std::unique_ptr<ZipOutputFile> reopen(const QString &path) override
    {
        return wrap(m_real.reopen(path));
    }

private:
    class Limited : public ZipOutputFile
    {
    public:
        Limited(std::unique_ptr<ZipOutputFile> inner, std::shared_ptr<std::int64_t> left,
                std::shared_ptr<std::atomic<bool>> gate)
            : m_inner(std::move(inner)), m_left(std::move(left)), m_gate(std::move(gate))
        {}
        bool write(const char *data, std::int64_t size) override
        {
            for (QDeadlineTimer deadline(60'000); m_gate && !*m_gate && !deadline.hasExpired();)
                QThread::msleep(1);
            if (size > *m_left) {
                m_inner->write(data, *m_left); // a short write, as a full disk leaves it
                *m_left = 0;
                m_error = ENOSPC;
                return false;
            }
            *m_left -= size;
            return m_inner->write(data, size);
        }
        bool writeAt(std::int64_t offset, const char *data, std::int64_t size) override
        {
            return m_inner->writeAt(offset, data, size);
        }
        bool truncate(std::int64_t size) override { return m_inner->truncate(size); }
        bool close(bool sync) override { return m_inner->close(sync); }
        int error() const override { return m_error ? m_error : m_inner->error(); }

    private:
        std::unique_ptr<ZipOutputFile> m_inner;
        std::shared_ptr<std::int64_t> m_left;
        std::shared_ptr<std::atomic<bool>> m_gate;
        int m_error = 0;
    };

    std::unique_ptr<ZipOutputFile> wrap(std::unique_ptr<ZipOutputFile> file)
    {
        if (!file)
            return nullptr;
        return std::make_unique<Limited>(std::move(file), m_limit, m_gate);
    }

    PosixOutputFileFactory m_real;
    std::shared_ptr<std::int64_t> m_limit;
    std::shared_ptr<std::atomic<bool>> m_gate;
};

struct Workspace
{
    test::TempTree tree;
    std::vector<FixtureFile> files = fixtureFiles();
    QString source;
    QString out;
    QString archive;

    Workspace()
    {
        source = tree.folder(QStringLiteral("source"));
        writeFixture(source, files);
        out = tree.folder(QStringLiteral("out"));
        archive = QDir(out).filePath(QStringLiteral("backup.zip"));
    }

    ZipWriterSettings settings() const
    {
        ZipWriterSettings s;
        s.archivePath = archive;
        return s;
    }
};

void seeded(ZipWriterSettings &settings, unsigned seed)
{
    auto state = std::make_shared<std::uint32_t>(seed);
    settings.randomBytes = [state](std::span<std::uint8_t> bytes) {
        for (auto &b : bytes) {
            *state = *state * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(*state >> 24);
        }
    };
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ZipWriterEvents, SkipsWhatItCannotTakeAndKeepsTheArchiveValid)
{
    Workspace w;
    const QString excluded = w.tree.file(QStringLiteral("source/skip/cache.tmp"), "temporary");
    const QString noArchiveBit =
        w.tree.file(QStringLiteral("source/attr/unchanged.txt"), "unchanged");
    const QString unreadable = w.tree.file(QStringLiteral("source/gone/locked.txt"), "locked");
    const QString failsLate =
        w.tree.file(QStringLiteral("source/late/fails-late.bin"), noise(2'500'000, 5));
    const QString newerNoise =
        w.tree.file(QStringLiteral("source/newer/noise.bin"), noise(1000, 6));

    auto opener = std::make_shared<FailingOpener>();
    opener->refuse << QStringLiteral("locked.txt");
    opener->failFrom.insert(QStringLiteral("fails-late.bin"), 1'500'000);

    ZipWriterSettings settings = w.settings();
    settings.method = ZipMethod::Store; // the failed file's bytes would show in the archive
    settings.excludes = {WildcardPattern(QStringLiteral("*.tmp"))};
    settings.requiredAttributes = 32;
    settings.hasAttributes = [](const QString &path, int required) {
        return required == 32 && !path.endsWith(QStringLiteral("unchanged.txt"));
    };
    settings.sourceOpener = opener;
    ZipWriter writer(settings);
    RecordingEvents events;
    events.keepsNames = false;
    events.onPreprocess = [](QString &name, const QString &, bool &) {
        if (name == QStringLiteral("data/a/b/c/deep.txt"))
            name = QStringLiteral("renamed/deep.txt");
    };
    writer.setEvents(&events);
    addFixture(writer, w.source, w.files);
    writer.addFile(excluded, QStringLiteral("skip/cache.tmp"));
    writer.addFile(noArchiveBit, QStringLiteral("attr/unchanged.txt"));
    writer.addFile(unreadable, QStringLiteral("gone/locked.txt"));
    writer.addFile(failsLate, QStringLiteral("late/fails-late.bin"));
    writer.addFile(newerNoise, QStringLiteral("data/noise.bin"));

    ASSERT_EQ(writer.run(), ZipResult::FilesSkipped);

    const QStringList expected{
        QStringLiteral("preprocess data/empty.txt"),
        QStringLiteral("preprocess data/text.txt"),
        QStringLiteral("preprocess data/noise.bin"),
        QStringLiteral("preprocess data/big-noise.bin"),
        QString::fromUtf8("preprocess data/Größe ünïcødé €.txt"),
        QStringLiteral("preprocess renamed/deep.txt"),
        QStringLiteral("preprocess skip/cache.tmp excluded"),
        QStringLiteral("skipping cache.tmp 1 in the excluded list"),
        QStringLiteral("preprocess attr/unchanged.txt"),
        QStringLiteral("skipping unchanged.txt 6 required attribute is not set"),
        QStringLiteral("preprocess gone/locked.txt"),
        QStringLiteral("preprocess late/fails-late.bin"),
        QStringLiteral("preprocess data/noise.bin"),
        QStringLiteral("file data/empty.txt"),
        QStringLiteral("file data/text.txt"),
        QStringLiteral("file data/big-noise.bin"),
        QString::fromUtf8("file data/Größe ünïcødé €.txt"),
        QStringLiteral("file renamed/deep.txt"),
        QStringLiteral("skipping locked.txt 104 cannot read from this file"),
        QStringLiteral("skipping fails-late.bin 104 cannot read from this file"),
        QStringLiteral("replacing data/noise.bin"),
        QStringLiteral("file data/noise.bin"),
    };
    EXPECT_EQ(events.lines, expected);

    ASSERT_FALSE(events.progress.empty());
    const ZipGlobalStatus last = events.progress.back();
    EXPECT_EQ(last.filesProcessed, last.filesTotal);
    EXPECT_EQ(last.bytesProcessed, last.bytesTotal);
    EXPECT_EQ(last.filesTotal, 8u);
    for (std::size_t i = 1; i < events.progress.size(); ++i)
        EXPECT_GE(events.progress[i].bytesProcessed, events.progress[i - 1].bytesProcessed);

    const ZipFileStatus &text = events.finished[1];
    EXPECT_EQ(text.size, 2'600'000u);
    EXPECT_EQ(text.ratio, 0); // stored
    EXPECT_EQ(text.crc, static_cast<std::uint32_t>(crc32(
                            0, reinterpret_cast<const Bytef *>(w.files[1].contents.constData()),
                            static_cast<uInt>(w.files[1].contents.size()))));

    // The file that failed half-way was taken out again: none of its bytes remain.
    const QByteArray archive = readAll(w.archive);
    EXPECT_FALSE(archive.contains(noise(2'500'000, 5).mid(1000, 64)));
    const ToolRun test =
        runTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p-"), w.archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), w.archive}).exitCode, 0);

    ZipReader reader;
    ASSERT_EQ(reader.open(w.archive), ZipResult::Success);
    EXPECT_EQ(reader.entryNames(),
              (QStringList{QStringLiteral("data/empty.txt"), QStringLiteral("data/text.txt"),
                           QStringLiteral("data/big-noise.bin"),
                           QString::fromUtf8("data/Größe ünïcødé €.txt"),
                           QStringLiteral("renamed/deep.txt"), QStringLiteral("data/noise.bin")}));
    ASSERT_EQ(reader.test(), ZipResult::Success);
}

// Every event about a file carries its input, the file's place in the list given to the
// writer: a file listed twice is told of under the input that stands, an excluded or unreadable
// one under its own. Alike when everything is planned first (a handler that renames) and when
// entries are written while later ones are planned (their events told once it is over).
TEST(ZipWriterEvents, EveryEventAboutAFileCarriesItsInput)
{
    struct Case
    {
        bool renames;
        QStringList expected;
    };
    const Case cases[] = {
        {true,
         {QStringLiteral("looked 0 a.txt"), QStringLiteral("preprocess 0 a.txt"),
          QStringLiteral("preprocess 1 x.tmp"), QStringLiteral("skipping 1 x.tmp"),
          QStringLiteral("looked 2 locked.txt"), QStringLiteral("preprocess 2 locked.txt"),
          QStringLiteral("looked 4 b.txt"), QStringLiteral("preprocess 4 b.txt"),
          QStringLiteral("looked 5 a.txt"), QStringLiteral("preprocess 5 a.txt"),
          QStringLiteral("skipping 2 locked.txt"), QStringLiteral("file 4 b.txt"),
          QStringLiteral("replacing 5 a.txt"), QStringLiteral("file 5 a.txt")}},
        {false,
         {QStringLiteral("looked 0 a.txt"), QStringLiteral("preprocess 0 a.txt"),
          QStringLiteral("preprocess 1 x.tmp"), QStringLiteral("skipping 1 x.tmp"),
          QStringLiteral("looked 2 locked.txt"), QStringLiteral("preprocess 2 locked.txt"),
          QStringLiteral("looked 4 b.txt"), QStringLiteral("preprocess 4 b.txt"),
          QStringLiteral("file 0 a.txt"), QStringLiteral("skipping 2 locked.txt"),
          QStringLiteral("file 4 b.txt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.renames ? "planned first" : "written while planned");
        test::TempTree tree;
        const QString a = tree.file(QStringLiteral("src/a.txt"), "a");
        const QString excluded = tree.file(QStringLiteral("src/x.tmp"), "x");
        const QString locked = tree.file(QStringLiteral("src/locked.txt"), "locked");
        const QString b = tree.file(QStringLiteral("src/b.txt"), "b");
        auto opener = std::make_shared<FailingOpener>();
        opener->refuse << QStringLiteral("locked.txt");
        ZipWriterSettings settings;
        settings.archivePath = tree.path(QStringLiteral("x.zip"));
        settings.excludes = {WildcardPattern(QStringLiteral("*.tmp"))};
        settings.sourceOpener = opener;
        ZipWriter writer(settings);
        RecordingEvents events;
        events.keepsNames = !c.renames;
        writer.setEvents(&events);
        writer.addFile(a, QStringLiteral("a.txt"));
        writer.addFile(excluded, QStringLiteral("x.tmp"));
        writer.addFile(locked, QStringLiteral("locked.txt"));
        writer.addFile(tree.path(QStringLiteral("src/")), QStringLiteral("src"));
        writer.addFile(b, QStringLiteral("b.txt"));
        if (c.renames)
            writer.addFile(a, QStringLiteral("a.txt")); // listed twice: the later one stands
        ASSERT_EQ(writer.run(), ZipResult::FilesSkipped);
        EXPECT_EQ(events.inputs, c.expected);
    }
}

TEST(ZipWriterEvents, ExclusionsMatchNamesEverywhereOrFilesBelowAFolder)
{
    test::TempTree tree;
    const QStringList names{QStringLiteral("one/a.log"),     QStringLiteral("two/b.log"),
                            QStringLiteral("two/sub/c.log"), QStringLiteral("two/keep.txt"),
                            QStringLiteral("three/d.~tmp"),  QStringLiteral("twofold/e.log"),
                            QStringLiteral("one/f.txt"),     QStringLiteral("one/sub/f.txt")};
    for (const QString &name : names)
        tree.file(QStringLiteral("src/") + name, "x");
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("x.zip"));
    // A path without wildcards names one file: the f.txt one folder down stays.
    settings.excludes = {WildcardPattern(tree.path(QStringLiteral("src/two/*.log"))),
                         WildcardPattern(QStringLiteral("*.~*")),
                         WildcardPattern(tree.path(QStringLiteral("src/one/f.txt")))};
    ZipWriter writer(settings);
    RecordingEvents events;
    writer.setEvents(&events);
    for (const QString &name : names)
        writer.addFile(tree.path(QStringLiteral("src/") + name), name);
    ASSERT_EQ(writer.run(), ZipResult::FilesSkipped);
    EXPECT_EQ(events.lines.filter(QStringLiteral("skipping")),
              (QStringList{QStringLiteral("skipping b.log 1 in the excluded list"),
                           QStringLiteral("skipping c.log 1 in the excluded list"),
                           QStringLiteral("skipping d.~tmp 1 in the excluded list"),
                           QStringLiteral("skipping f.txt 1 in the excluded list")}));
    EXPECT_EQ(
        events.lines.filter(QStringLiteral("file ")),
        (QStringList{QStringLiteral("file one/a.log"), QStringLiteral("file two/keep.txt"),
                     QStringLiteral("file twofold/e.log"), QStringLiteral("file one/sub/f.txt")}));
}

TEST(ZipWriterEvents, DeflateRatioAndPermissionsTravel)
{
    Workspace w;
    QFile::setPermissions(QDir(w.source).filePath(QStringLiteral("data/a/b/c/deep.txt")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup);
    ZipWriter writer(w.settings());
    RecordingEvents events;
    writer.setEvents(&events);
    addFixture(writer, w.source, w.files);
    ASSERT_EQ(writer.run(), ZipResult::Success);
    ASSERT_EQ(events.finished.size(), w.files.size());
    EXPECT_GT(events.finished[1].ratio, 50); // text
    EXPECT_EQ(events.finished[2].ratio, 0);  // noise

    ZipReader reader;
    ASSERT_EQ(reader.open(w.archive), ZipResult::Success);
    const auto &entries = reader.entries();
    ASSERT_EQ(entries.size(), w.files.size());
    ASSERT_TRUE(entries[5].unixMode.has_value());
    EXPECT_EQ(*entries[5].unixMode & 07777, 0740u);
    EXPECT_EQ(entries[5].modified.toSecsSinceEpoch(), w.files[5].modified.toSecsSinceEpoch());
    EXPECT_TRUE(entries[4].flags & format::FlagUtf8);
    EXPECT_FALSE(entries[1].flags & format::FlagUtf8);
}

TEST(ZipWriterEvents, ArriveOnTheCallersThreadWhileItsEventQueueRuns)
{
    Workspace w;
    w.tree.file(QStringLiteral("source/large.txt"), text(6'000'000));
    ZipWriterSettings settings = w.settings();
    settings.method = ZipMethod::Bzip2;
    settings.threads = 2;

    class ThreadCheckingEvents : public RecordingEvents
    {
    public:
        QThread *expected = QThread::currentThread();
        int otherThread = 0;
        int idles = 0;
        void fileStatus(const ZipFileStatus &status) override
        {
            otherThread += QThread::currentThread() != expected;
            RecordingEvents::fileStatus(status);
        }
        void globalStatus(const ZipGlobalStatus &status) override
        {
            otherThread += QThread::currentThread() != expected;
            RecordingEvents::globalStatus(status);
        }
        void idle() override
        {
            ++idles;
            otherThread += QThread::currentThread() != expected;
            QCoreApplication::processEvents();
        }
    } events;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);

    ZipWriter writer(settings);
    writer.setEvents(&events);
    writer.addFile(w.tree.path(QStringLiteral("source/large.txt")), QStringLiteral("large.txt"));
    addFixture(writer, w.source, w.files);
    ASSERT_EQ(writer.run(), ZipResult::Success);
    EXPECT_EQ(events.otherThread, 0);
    EXPECT_GT(events.idles, 0);
    EXPECT_GT(ticks, 0); // the caller's timer fired during run()
}

TEST(ZipWriterSettingsCheck, RefusesPartsBelow64KiBAndOtherNonsense)
{
    Workspace w;
    struct Case
    {
        const char *what;
        std::function<void(ZipWriterSettings &)> change;
        const char *problem;
    };
    const Case cases[] = {
        {"part size", [](ZipWriterSettings &s) { s.partSize = 65535; }, "65,536"},
        {"negative part size", [](ZipWriterSettings &s) { s.partSize = -1; }, "65,536"},
        {"level", [](ZipWriterSettings &s) { s.level = 0; }, "level"},
        {"password", [](ZipWriterSettings &s) { s.encryption = ZipEncryption::Aes256; },
         "password"},
        {"path", [](ZipWriterSettings &s) { s.archivePath.clear(); }, "path"},
    };
    for (const Case &c : cases) {
        ZipWriterSettings settings = w.settings();
        c.change(settings);
        ZipWriter writer(settings);
        addFixture(writer, w.source, w.files);
        EXPECT_EQ(writer.run(), ZipResult::InvalidSettings) << c.what;
        EXPECT_TRUE(writer.problem().contains(QString::fromUtf8(c.problem))) << c.what;
        EXPECT_TRUE(filesBelow(w.out).isEmpty()) << c.what;
    }
    ZipWriterSettings smallest = w.settings();
    smallest.partSize = 65536;
    EXPECT_EQ(ZipWriter::validate(smallest), ZipResult::Success);
}

TEST(ZipWriterSettingsCheck, NothingToAddWritesNothing)
{
    Workspace w;
    ZipWriter writer(w.settings());
    EXPECT_EQ(writer.run(), ZipResult::NothingToDo);
    EXPECT_TRUE(filesBelow(w.out).isEmpty());
}

enum class Sink { File, Split, Spanned };

class ZipWriterStops : public testing::TestWithParam<Sink>
{
protected:
    static void shape(ZipWriterSettings &settings, Sink sink)
    {
        if (sink == Sink::Split)
            settings.partSize = 65536;
        if (sink == Sink::Spanned) {
            settings.spanned = true;
            settings.freeSpace = [](const QString &) {
                return std::int64_t(300'000);
            };
        }
        settings.method = ZipMethod::Store;
    }
};

TEST_P(ZipWriterStops, AbortHalfWayLeavesNothing)
{
    Workspace w;
    ZipWriterSettings settings = w.settings();
    shape(settings, GetParam());
    ZipWriter writer(settings);
    RecordingEvents events;
    events.onFileStatus = [&](const ZipFileStatus &status) {
        if (status.entryName == QStringLiteral("data/big-noise.bin"))
            writer.abort();
    };
    writer.setEvents(&events);
    addFixture(writer, w.source, w.files);
    EXPECT_EQ(writer.run(), ZipResult::Aborted);
    EXPECT_EQ(events.finished.size(), 4u);
    EXPECT_EQ(filesBelow(w.out), QStringList());
}

TEST_P(ZipWriterStops, AbortFromAnotherThreadLeavesNothing)
{
    Workspace w;
    w.tree.file(QStringLiteral("source/large.bin"), noise(24 << 20, 11));
    ZipWriterSettings settings = w.settings();
    shape(settings, GetParam());
    if (GetParam() == Sink::Spanned)
        settings.freeSpace = [](const QString &) {
            return std::int64_t(4 << 20);
        };
    settings.method = ZipMethod::Bzip2; // slow enough to be caught in the middle
    settings.threads = 2;
    ZipWriter writer(settings);
    RecordingEvents events;
    std::atomic<bool> started{false};
    events.onPreprocess = [&](QString &, const QString &, bool &) {
        started = true;
    };
    writer.setEvents(&events);
    writer.addFile(w.tree.path(QStringLiteral("source/large.bin")), QStringLiteral("large.bin"));
    std::thread stopper([&] {
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.abort();
    });
    const ZipResult result = writer.run();
    stopper.join();
    EXPECT_EQ(result, ZipResult::Aborted);
    EXPECT_EQ(filesBelow(w.out), QStringList());
}

// A handler that stops the run in the status of a file written while later files were still
// planned (so far ahead that the planning had to wait for the writing): no event comes after.
TEST(ZipWriterStops, AbortInAStatusToldAfterThePlanningIsTheLastEvent)
{
    test::TempTree tree;
    const std::vector<FixtureFile> files = manyFiles(5000, [](int) { return text(30); });
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("out/a.zip"));
    tree.folder(QStringLiteral("out"));
    ZipWriter writer(settings);
    RecordingEvents events;
    int told = 0;
    events.onFileStatus = [&](const ZipFileStatus &) {
        if (++told == 3)
            writer.abort();
    };
    writer.setEvents(&events);
    addFixture(writer, source, files);
    EXPECT_EQ(writer.run(), ZipResult::Aborted);
    EXPECT_EQ(told, 3);
    EXPECT_EQ(events.finished.size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(settings.archivePath));
}

// Thousands of small files: a stop in the status of any of them, told while later entries
// are still written or after the last, is the last event, and leaves nothing behind.
TEST(ZipWriterStops, AbortInAnyStatusToldIsTheLastEvent)
{
    constexpr int Files = 6000;
    test::TempTree tree;
    const std::vector<FixtureFile> files =
        manyFiles(Files, [](int i) { return text(30 + i % 90); });
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);
    for (const int stopAt : {1, 2500, Files - 1, Files}) {
        ZipWriterSettings settings;
        settings.archivePath = QDir(tree.folder(QStringLiteral("out-%1").arg(stopAt)))
                                   .filePath(QStringLiteral("a.zip"));
        ZipWriter writer(settings);
        RecordingEvents events;
        int told = 0;
        events.onFileStatus = [&](const ZipFileStatus &) {
            if (++told == stopAt)
                writer.abort();
        };
        writer.setEvents(&events);
        addFixture(writer, source, files);
        EXPECT_EQ(writer.run(), ZipResult::Aborted) << stopAt;
        EXPECT_EQ(told, stopAt);
        ASSERT_FALSE(events.lines.isEmpty());
        EXPECT_EQ(events.lines.last(), QStringLiteral("file ") + files[stopAt - 1].name) << stopAt;
        EXPECT_EQ(filesBelow(QFileInfo(settings.archivePath).path()), QStringList()) << stopAt;
    }
}

// The disk fills up while later files are still planned, also while the planning waits for the
// writing far ahead of it: the planning goes on announcing them, but only the entries written
// before are told, in order, and nothing is left.
TEST(ZipWriterStops, FullDiskWhileLaterFilesArePlannedTellsOnlyWhatWasWritten)
{
    constexpr int Files = 6000;
    test::TempTree tree;
    const std::vector<FixtureFile> files = manyFiles(Files, [](int i) {
        return i % 5 == 0 ? noise(200 + i % 700, unsigned(i)) : text(30 + i % 400);
    });
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);
    for (const std::int64_t partSize : {std::int64_t(0), std::int64_t(128 * 1024)}) {
        const QString out = tree.folder(QStringLiteral("out-%1").arg(partSize));
        ZipWriterSettings settings;
        settings.archivePath = QDir(out).filePath(QStringLiteral("a.zip"));
        settings.partSize = partSize;
        RecordingEvents reference;
        ZipWriter whole(settings);
        whole.setEvents(&reference);
        addFixture(whole, source, files);
        ASSERT_EQ(whole.run(), ZipResult::Success);
        std::int64_t total = 0;
        for (const QString &name : filesBelow(out)) {
            total += QFileInfo(QDir(out).filePath(name)).size();
            QFile::remove(QDir(out).filePath(name));
        }
        struct Case
        {
            std::int64_t limit;
            bool held; // the writes wait until the planning is seen to wait for them
        };
        for (const auto [limit, held] : {Case{total / 10, false}, Case{total / 2, false},
                                         Case{total - total / 10, false}, Case{20, true}}) {
            if (held && partSize == 0)
                continue; // the first write comes too late for the planning to wait: parts only
            // Ten calls of idle() without an announcement between them: the planning waits.
            struct WatchingEvents : RecordingEvents
            {
                std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>();
                int idleInARow = 0;
                void preprocessingFile(std::size_t input, QString &entryName,
                                       const QString &sourcePath, bool &excluded) override
                {
                    idleInARow = 0;
                    RecordingEvents::preprocessingFile(input, entryName, sourcePath, excluded);
                }
                void idle() override
                {
                    if (++idleInARow == 10)
                        *gate = true;
                }
            } events;
            ZipWriterSettings failing = settings;
            failing.outputFactory =
                std::make_shared<FullDiskFactory>(limit, held ? events.gate : nullptr);
            ZipWriter writer(failing);
            writer.setEvents(&events);
            addFixture(writer, source, files);
            EXPECT_EQ(writer.run(), ZipResult::DiskFull) << limit;
            EXPECT_EQ(filesBelow(out), QStringList()) << limit;
            EXPECT_EQ(events.lines.filter(QRegularExpression(QStringLiteral("^preprocess"))).size(),
                      Files);
            // The statuses told are the first ones of the whole run; fewer, unless the disk
            // filled up in the central directory.
            ASSERT_LE(events.finished.size(), reference.finished.size()) << limit;
            if (limit <= total / 2)
                EXPECT_LT(events.finished.size(), reference.finished.size()) << limit;
            for (std::size_t i = 0; i < events.finished.size(); ++i)
                ASSERT_EQ(events.finished[i].entryName, reference.finished[i].entryName) << i;
            if (held)
                EXPECT_TRUE(*events.gate); // the first write failed while the planning waited
            else
                EXPECT_GT(events.finished.size(), 0u) << limit;
        }
    }
}

TEST_P(ZipWriterStops, FullDiskLeavesNothingThatLooksLikeAnArchive)
{
    // Fails in the first header, in the middle of the data, and in the end records.
    Workspace w;
    ZipWriterSettings settings = w.settings();
    shape(settings, GetParam());
    RecordingEvents events; // answers every disk request
    ZipWriter reference(settings);
    reference.setEvents(&events);
    addFixture(reference, w.source, w.files);
    ASSERT_EQ(reference.run(), ZipResult::Success);
    std::int64_t total = 0;
    for (const QString &name : filesBelow(w.out)) {
        total += QFileInfo(QDir(w.out).filePath(name)).size();
        QFile::remove(QDir(w.out).filePath(name));
    }

    for (const std::int64_t limit : {std::int64_t(20), total / 2, total - 10}) {
        ZipWriterSettings failing = settings;
        failing.outputFactory = std::make_shared<FullDiskFactory>(limit);
        ZipWriter writer(failing);
        writer.setEvents(&events);
        addFixture(writer, w.source, w.files);
        EXPECT_EQ(writer.run(), ZipResult::DiskFull) << limit;
        EXPECT_EQ(filesBelow(w.out), QStringList()) << limit;
    }
}

INSTANTIATE_TEST_SUITE_P(Sinks, ZipWriterStops,
                         testing::Values(Sink::File, Sink::Split, Sink::Spanned),
                         [](const testing::TestParamInfo<Sink> &info) {
                             return std::string(info.param == Sink::File    ? "File"
                                                : info.param == Sink::Split ? "Split"
                                                                            : "Spanned");
                         });

TEST(ZipWriterSpanning, FillsEachMediumAndAsksForTheNext)
{
    Workspace w;
    ZipWriterSettings settings = w.settings();
    settings.spanned = true;
    settings.encryption = ZipEncryption::Traditional;
    settings.password = QStringLiteral("disk-pw");
    // The first medium offered as disk 3 is nearly full: the writer asks again.
    int queries = 0;
    settings.freeSpace = [&](const QString &) {
        ++queries;
        return std::int64_t(queries == 3 ? 20'000 : 400'000);
    };
    ZipWriter writer(settings);
    RecordingEvents events;
    writer.setEvents(&events);
    addFixture(writer, w.source, w.files);
    ASSERT_EQ(writer.run(), ZipResult::Success);

    ASSERT_GE(events.disksAsked.size(), 3u);
    EXPECT_EQ(events.disksAsked[0], 2);
    EXPECT_EQ(events.disksAsked[1], 3);
    EXPECT_EQ(events.disksAsked[2], 3);
    const QStringList parts = filesBelow(w.out);
    ASSERT_EQ(parts.size(), static_cast<qsizetype>(events.disksAsked.size())); // one asked twice
    for (int i = 0; i + 1 < parts.size(); ++i) {
        EXPECT_EQ(parts[i], QStringLiteral("backup.z%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        EXPECT_LE(QFileInfo(QDir(w.out).filePath(parts[i])).size(), 400'000);
    }
    const ToolRun test = runTool(QStringLiteral("7zz"),
                                 {QStringLiteral("t"), QStringLiteral("-pdisk-pw"), w.archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_EQ(checkWithOurReader(w.archive, QStringLiteral("disk-pw"),
                                 w.tree.folder(QStringLiteral("restored")), w.files),
              QString());
}

TEST(ZipWriterSpanning, CancelledDiskLeavesNothing)
{
    Workspace w;
    ZipWriterSettings settings = w.settings();
    settings.spanned = true;
    settings.method = ZipMethod::Store;
    settings.freeSpace = [](const QString &) {
        return std::int64_t(300'000);
    };
    ZipWriter writer(settings);
    RecordingEvents events;
    events.diskAnswer = [](int disk) {
        return disk < 4;
    };
    writer.setEvents(&events);
    addFixture(writer, w.source, w.files);
    EXPECT_EQ(writer.run(), ZipResult::InsertDiskCancelled);
    EXPECT_EQ(events.disksAsked, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(filesBelow(w.out), QStringList());
}

TEST(ZipWriterSpanning, SelfRestoringSplitSetStartsWithTheStub)
{
    Workspace w;
    const QByteArray stub = noise(30'000, 8);
    ZipWriterSettings settings = w.settings();
    settings.partSize = 200'000;
    settings.stubPath = w.tree.file(QStringLiteral("stub.bin"), stub);
    ZipWriter writer(settings);
    addFixture(writer, w.source, w.files);
    ASSERT_EQ(writer.run(), ZipResult::Success);
    const QString first = QDir(w.out).filePath(QStringLiteral("backup.z01"));
    EXPECT_TRUE(readAll(first).startsWith(stub));
    EXPECT_TRUE(QFileInfo(first).isExecutable());
    const ToolRun test =
        runTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p-"), w.archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_EQ(checkWithOurReader(w.archive, QString(), w.tree.folder(QStringLiteral("restored")),
                                 w.files),
              QString());
}

// The writer looks at each file once (lstat: a link as itself) and tells its handler what it
// found just before it announces the file; a file left out by a pattern or not there is not
// looked at, or not told.
TEST(ZipWriterEvents, EachFileIsLookedAtOnceAndToldBeforeItIsAnnounced)
{
    Workspace w;
    const QString plain = w.tree.file(QStringLiteral("look/plain.txt"), text(1234));
    const QString excluded = w.tree.file(QStringLiteral("look/cache.tmp"), text(10));
    const QString link = w.tree.path(QStringLiteral("look/link"));
    ASSERT_EQ(::symlink("plain.txt", QFile::encodeName(link).constData()), 0);
    const QString gone = w.tree.path(QStringLiteral("look/gone.txt"));
    ZipWriterSettings settings = w.settings();
    settings.excludes = {WildcardPattern(QStringLiteral("*.tmp"))};
    ZipWriter writer(settings);
    RecordingEvents events;
    events.onLooked = [&](const QString &path, const struct stat &info) {
        events.lines << QStringLiteral("looked %1 %2 %3")
                            .arg(QFileInfo(path).fileName())
                            .arg(S_ISLNK(info.st_mode) ? QStringLiteral("link")
                                                       : QStringLiteral("file"))
                            .arg(info.st_size);
    };
    writer.setEvents(&events);
    for (const QString &path : {plain, excluded, link, gone})
        writer.addFile(path, QStringLiteral("look/") + QFileInfo(path).fileName());
    EXPECT_EQ(writer.run(), ZipResult::FilesSkipped);
    const QStringList planned = events.lines.mid(0, 8);
    EXPECT_EQ(
        planned,
        (QStringList{QStringLiteral("looked plain.txt file 1234"),
                     QStringLiteral("preprocess look/plain.txt"),
                     QStringLiteral("preprocess look/cache.tmp excluded"),
                     QStringLiteral("skipping cache.tmp 1 in the excluded list"),
                     QStringLiteral("looked link link 9"), QStringLiteral("preprocess look/link"),
                     QStringLiteral("preprocess look/gone.txt"),
                     QStringLiteral("skipping gone.txt 104 cannot read from this file")}))
        << events.lines.join(QLatin1Char('\n')).toStdString();
}

// Looks at files through the real file system, counting the looks of each file name, and lets
// a test wait (bounded) until a file has been looked at.
class CountingOpener : public ZipSourceOpener
{
public:
    bool look(const QString &path, struct stat &info) override
    {
        const bool found = ZipSourceOpener::look(path, info);
        {
            std::lock_guard guard(m_lock);
            ++m_looks[QFileInfo(path).fileName()];
        }
        m_looked.notify_all();
        return found;
    }
    std::unique_ptr<ZipSourceFile> open(const QString &path) override
    {
        return PosixSourceOpener().open(path);
    }
    bool waitForLook(const QString &name)
    {
        std::unique_lock lock(m_lock);
        return m_looked.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return m_looks.contains(name); });
    }
    QHash<QString, int> looks() const
    {
        std::lock_guard guard(m_lock);
        return m_looks;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_looked;
    QHash<QString, int> m_looks;
};

// The files after the one being planned are looked at ahead, while the caller's thread is
// still busy with an earlier one. A file that changes between its look and its reading is
// found out when it is read: gone, a link or a folder now, it is skipped as unreadable (never
// read through the link); grown, the size it was looked at with is kept, with a warning. Each
// file is still looked at once, and a file a pattern leaves out never.
TEST(ZipWriterEvents, AFileChangedAfterItsLookIsFoundOutWhenItIsRead)
{
    const QByteArray contents = text(3000);
    const QString unreadable = QStringLiteral("skipping victim.txt 104 cannot read from this file");
    struct Case
    {
        const char *change;
        std::function<void(const QString &victim)> apply;
        QString outcome;
    };
    const std::vector<Case> cases{
        {"removed", [](const QString &victim) { QFile::remove(victim); }, unreadable},
        {"replaced by a link",
         [](const QString &victim) {
             QFile::remove(victim);
             ASSERT_EQ(::symlink("first.txt", QFile::encodeName(victim).constData()), 0);
         },
         unreadable},
        {"replaced by a folder",
         [](const QString &victim) {
             QFile::remove(victim);
             ASSERT_TRUE(QDir().mkdir(victim));
         },
         unreadable},
        {"grown",
         [](const QString &victim) {
             QFile file(victim);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("grown");
         },
         QStringLiteral("warning look/victim.txt 1 the file changed while it was read")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        test::TempTree tree;
        // The victim comes a batch of files after the first, so that it is looked at while
        // the first is announced.
        std::vector<std::pair<QString, QString>> inputs{
            {tree.file(QStringLiteral("look/first.txt"), text(500)),
             QStringLiteral("look/first.txt")}};
        for (int i = 0; i < 300; ++i)
            inputs.emplace_back(tree.file(QStringLiteral("look/f%1.txt").arg(i), text(10 + i)),
                                QStringLiteral("look/f%1.txt").arg(i));
        const QString victim = tree.file(QStringLiteral("look/victim.txt"), contents);
        inputs.emplace_back(victim, QStringLiteral("look/victim.txt"));
        inputs.emplace_back(tree.file(QStringLiteral("look/cache.tmp"), "x"),
                            QStringLiteral("look/cache.tmp"));

        ZipWriterSettings settings;
        settings.archivePath = tree.path(QStringLiteral("out.zip"));
        settings.excludes = {WildcardPattern(QStringLiteral("*.tmp"))};
        auto opener = std::make_shared<CountingOpener>();
        settings.sourceOpener = opener;
        ZipWriter writer(settings);
        RecordingEvents events;
        bool lookedAhead = false;
        events.onPreprocess = [&](QString &name, const QString &, bool &) {
            if (name == QStringLiteral("look/first.txt") &&
                (lookedAhead = opener->waitForLook(QStringLiteral("victim.txt"))))
                c.apply(victim);
        };
        events.onLooked = [&](const QString &path, const struct stat &info) {
            if (path == victim)
                events.lines << QStringLiteral("looked victim.txt %1").arg(info.st_size);
        };
        writer.setEvents(&events);
        for (const auto &[path, name] : inputs)
            writer.addFile(path, name);
        ASSERT_EQ(writer.run(), ZipResult::FilesSkipped); // cache.tmp at least
        ASSERT_TRUE(lookedAhead) << "the victim was not looked at while the first file was";

        QStringList expected{QStringLiteral("looked victim.txt 3000"),
                             QStringLiteral("preprocess look/victim.txt"), c.outcome};
        if (c.outcome != unreadable)
            expected << QStringLiteral("file look/victim.txt");
        EXPECT_EQ(events.lines.filter(QStringLiteral("victim")), expected);
        const QHash<QString, int> looks = opener->looks();
        EXPECT_FALSE(looks.contains(QStringLiteral("cache.tmp")));
        EXPECT_EQ(looks.size(), 302);
        EXPECT_TRUE(std::all_of(looks.begin(), looks.end(), [](int n) { return n == 1; }));

        ZipReader reader;
        ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
        ASSERT_EQ(reader.test(), ZipResult::Success);
        EXPECT_EQ(reader.entryNames().contains(QStringLiteral("look/victim.txt")),
                  c.outcome != unreadable);
        if (c.outcome != unreadable) {
            const ToolRun stored =
                runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), settings.archivePath,
                                                  QStringLiteral("look/victim.txt")});
            EXPECT_EQ(stored.output.toLatin1(), contents);
        }
    }
}

// A file changed while the writer reads it is stored with a warning, whatever its size became,
// and the run's outcome stays: once every piece is read (in any order), the open file is
// compared with the writer's look at it (device, inode, size, modification and change times).
// Its modification time is set in the past first, so that a rewrite at the same size changes it
// whatever the clock's granularity. Files of several pieces and of one, with one thread and
// eight; an unchanged file gives no warning.
TEST(ZipWriterEvents, AFileChangedWhileItIsReadIsToldWhateverItsSize)
{
    const struct timespec past[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    const auto setPast = [&](const QString &path) {
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0) == 0;
    };
    // Each change runs on a writer's thread: it says whether it was made.
    using Change = std::function<bool(const QString &victim, off_t size)>;
    const auto edit = [](const QString &victim, const std::function<bool(int fd)> &apply) {
        const int fd = ::open(QFile::encodeName(victim).constData(), O_WRONLY | O_CLOEXEC);
        const bool done = fd >= 0 && apply(fd);
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    struct Case
    {
        const char *change;
        Change beforeOpen;
        Change betweenReads;
    };
    const std::vector<Case> cases{
        {"rewritten at the same size", nullptr,
         [&](const QString &victim, off_t size) {
             return edit(victim, [&](int fd) {
                 const QByteArray block(4096, 'Z');
                 return ::pwrite(fd, block.constData(), block.size(), size / 2) == block.size();
             });
         }},
        {"grown", nullptr,
         [&](const QString &victim, off_t size) {
             return edit(victim, [&](int fd) { return ::pwrite(fd, "more", 4, size) == 4; });
         }},
        {"shrunk", nullptr,
         [&](const QString &victim, off_t size) {
             return edit(victim, [&](int fd) { return ::ftruncate(fd, size - 1000) == 0; });
         }},
        {"truncated to nothing", nullptr,
         [&](const QString &victim, off_t) {
             return edit(victim, [&](int fd) { return ::ftruncate(fd, 0) == 0; });
         }},
        // The same bytes and times under the same name: only the file itself is another.
        {"replaced by another file before it is opened",
         [&](const QString &victim, off_t) {
             const QString other = victim + QStringLiteral(".new");
             return QFile::copy(victim, other) && setPast(other) &&
                    ::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(victim).constData()) == 0;
         },
         nullptr},
        {"unchanged", nullptr, nullptr},
    };
    for (const qsizetype size : {qsizetype(3 * ZipWriter::PieceSize + 1234), qsizetype(5000)}) {
        for (const int threads : {1, 8}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(QStringLiteral("%1 bytes, %2 threads, %3")
                                 .arg(size)
                                 .arg(threads)
                                 .arg(QLatin1String(c.change))
                                 .toStdString());
                test::TempTree tree;
                const QString first = tree.file(QStringLiteral("src/first.txt"), text(3000));
                const QString victim = tree.file(QStringLiteral("src/victim.bin"), noise(size, 7));
                ASSERT_TRUE(setPast(victim));
                ZipWriterSettings settings;
                settings.archivePath = tree.path(QStringLiteral("out.zip"));
                settings.threads = threads;
                auto opener = std::make_shared<SeamOpener>();
                opener->path = victim;
                std::atomic<int> changes{0};
                if (c.beforeOpen)
                    opener->beforeOpen = [&] {
                        changes += c.beforeOpen(victim, size) ? 1 : 0;
                    };
                if (c.betweenReads)
                    opener->betweenReads = [&] {
                        changes += c.betweenReads(victim, size) ? 1 : 0;
                    };
                settings.sourceOpener = opener;
                ZipWriter writer(settings);
                RecordingEvents events;
                writer.setEvents(&events);
                writer.addFile(first, QStringLiteral("src/first.txt"));
                writer.addFile(victim, QStringLiteral("src/victim.bin"));
                ASSERT_EQ(writer.run(), ZipResult::Success);
                const bool changed = c.beforeOpen || c.betweenReads;
                EXPECT_EQ(changes.load(), changed ? 1 : 0);
                QStringList expected{QStringLiteral("preprocess src/victim.bin")};
                if (changed)
                    expected << QStringLiteral(
                        "warning src/victim.bin 1 the file changed while it was read");
                expected << QStringLiteral("file src/victim.bin");
                EXPECT_EQ(events.lines.filter(QStringLiteral("victim")), expected);
                EXPECT_EQ(events.lines.filter(QStringLiteral("warning")).size(), changed ? 1 : 0);
                ZipReader reader;
                ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
                EXPECT_EQ(reader.test(), ZipResult::Success);
            }
        }
    }
}

// A name longer than an entry's records hold (65,535 bytes, a folder's "/" included) is never
// cut: that file or folder is skipped with a reason of its own, and the others are written.
// Cut, a folder and the file in it, alike in their first 65,535 bytes, were two entries of one
// name. Bytes count, not characters. Planned first or while entries are written alike.
TEST(ZipWriterEvents, ANameTooLongForTheArchiveIsSkippedNeverCut)
{
    struct SkipRecorder : RecordingEvents
    {
        QStringList skipped;
        void skippingFile(std::size_t, const QString &sourcePath, SkipReason reason,
                          const QString &text) override
        {
            skipped << QStringLiteral("%1 %2 %3")
                           .arg(QDir(QFileInfo(sourcePath).path()).dirName() + QLatin1Char('/') +
                                QFileInfo(sourcePath).fileName())
                           .arg(static_cast<int>(reason))
                           .arg(text);
        }
    };
    const QString tooLong = QStringLiteral(" 106 the name is too long for a zip archive");
    for (const bool planFirst : {false, true}) {
        SCOPED_TRACE(planFirst ? "planned first" : "written while planned");
        test::TempTree tree;
        const auto file = [&](const char *name) {
            return tree.file(QStringLiteral("src/") + QLatin1String(name), name);
        };
        const auto folder = [&](const char *name) {
            return tree.folder(QStringLiteral("src/") + QLatin1String(name)) + QLatin1Char('/');
        };
        const QString longFolder(65535, QLatin1Char('d'));
        const std::vector<std::pair<QString, QString>> inputs{
            {file("plain.txt"), QStringLiteral("plain.txt")},
            {file("fits.txt"), QString(65535, QLatin1Char('a'))},
            {file("long.txt"), QString(65536, QLatin1Char('b'))},
            {folder("fitsdir"), QString(65534, QLatin1Char('c'))},
            {folder("longdir"), longFolder},
            {file("below.txt"), longFolder + QStringLiteral("/f")},
            {file("wide.txt"), QString(32768, QChar(0xE9))}, // two bytes each
        };
        ZipWriterSettings settings;
        settings.archivePath = tree.path(QStringLiteral("out.zip"));
        ZipWriter writer(settings);
        SkipRecorder events;
        events.keepsNames = !planFirst;
        writer.setEvents(&events);
        for (const auto &[path, name] : inputs)
            writer.addFile(path, name);
        ASSERT_EQ(writer.run(), ZipResult::FilesSkipped);
        EXPECT_EQ(events.skipped, (QStringList{QStringLiteral("src/long.txt") + tooLong,
                                               QStringLiteral("longdir/") + tooLong,
                                               QStringLiteral("src/below.txt") + tooLong,
                                               QStringLiteral("src/wide.txt") + tooLong}));
        ZipReader reader;
        ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
        EXPECT_EQ(reader.entryNames(),
                  (QStringList{QStringLiteral("plain.txt"), QString(65535, QLatin1Char('a')),
                               QString(65534, QLatin1Char('c')) + QLatin1Char('/')}));
        EXPECT_EQ(reader.test(), ZipResult::Success);
        const ToolRun tested =
            runTool(QStringLiteral("7zz"), {QStringLiteral("t"), settings.archivePath});
        EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
    }
}

// Many batches of files looked at ahead, of every kind in turn: each file's look, told to the
// handler, is its own (its size, a link's contents), whatever the batch or the thread.
TEST(ZipWriterEvents, EveryLookTakenAheadBelongsToItsFile)
{
    test::TempTree tree;
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("out.zip"));
    settings.excludes = {WildcardPattern(QStringLiteral("*.tmp"))};
    ZipWriter writer(settings);
    RecordingEvents events;
    QHash<QString, qint64> looked;
    events.onLooked = [&](const QString &path, const struct stat &info) {
        EXPECT_FALSE(looked.contains(path)) << path.toStdString();
        looked.insert(path, info.st_size);
    };
    writer.setEvents(&events);
    QHash<QString, qint64> expected; // by entry name: the size looked at and stored
    QSet<QString> missing;
    for (int i = 0; i < 3000; ++i) {
        const QString name = QStringLiteral("many/%1/e%2").arg(i / 500).arg(i);
        const QString path = tree.path(name);
        if (i % 500 == 0) {
            writer.addFile(tree.folder(name) + QLatin1Char('/'), name);
            continue;
        }
        switch (i % 7) {
        case 0: { // a link whose contents tell it from the others
            const QByteArray target = "target-" + QByteArray::number(i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path).constData()), 0);
            expected.insert(name, target.size());
            break;
        }
        case 3: // gone
            missing.insert(path);
            break;
        case 5: // left out
            writer.addFile(tree.file(name + QStringLiteral(".tmp"), "x"),
                           name + QStringLiteral(".tmp"));
            continue;
        default:
            tree.file(name, QByteArray(i % 97, 'a'));
            expected.insert(name, i % 97);
        }
        writer.addFile(path, name);
    }
    ASSERT_EQ(writer.run(), ZipResult::FilesSkipped);
    EXPECT_EQ(looked.size(), expected.size());
    QHash<QString, qint64> stored;
    for (const ZipFileStatus &status : events.finished) {
        stored.insert(status.entryName, static_cast<qint64>(status.size));
        EXPECT_EQ(looked.value(status.sourcePath, -1), static_cast<qint64>(status.size))
            << status.sourcePath.toStdString();
    }
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(events.lines.filter(QStringLiteral("104 cannot read")).size(), missing.size());
    ZipReader reader;
    ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
    EXPECT_EQ(reader.entryNames().size(), expected.size() + 6); // and the six folders
    ASSERT_EQ(reader.test(), ZipResult::Success);
}

// A handler that keeps the names still gets every file planned before the first is written
// where a later file takes an earlier one's place, or where a link is the folder of other
// entries: the earlier file and the link give way, and nothing of them is in the archive.
TEST(ZipWriterEvents, EntriesThatGiveWayAreDecidedBeforeAnyIsWritten)
{
    test::TempTree tree;
    const QString first = tree.file(QStringLiteral("one/same.txt"), text(5000));
    const QString second = tree.file(QStringLiteral("two/same.txt"), text(7000));
    const QString inside = tree.file(QStringLiteral("real/inside.txt"), text(300));
    const QString link = tree.path(QStringLiteral("linked"));
    ASSERT_EQ(::symlink("real", QFile::encodeName(link).constData()), 0);
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("out.zip"));
    settings.threads = 8;
    ZipWriter writer(settings);
    RecordingEvents events; // keeps the names
    writer.setEvents(&events);
    writer.addFile(first, QStringLiteral("same.txt"));
    writer.addFile(link, QStringLiteral("linked"));
    for (int i = 0; i < 200; ++i)
        writer.addFile(tree.file(QStringLiteral("many/f%1.txt").arg(i), text(100 + i)),
                       QStringLiteral("many/f%1.txt").arg(i));
    writer.addFile(inside, QStringLiteral("linked/inside.txt"));
    writer.addFile(second, QStringLiteral("same.txt"));
    ASSERT_EQ(writer.run(), ZipResult::Success);
    EXPECT_TRUE(events.lines.contains(QStringLiteral("replacing same.txt")));
    EXPECT_FALSE(events.lines.contains(QStringLiteral("file linked")));
    ZipReader reader;
    ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
    const QStringList names = reader.entryNames();
    EXPECT_EQ(names.count(QStringLiteral("same.txt")), 1);
    EXPECT_FALSE(names.contains(QStringLiteral("linked")));
    EXPECT_TRUE(names.contains(QStringLiteral("linked/inside.txt")));
    EXPECT_EQ(names.size(), 202);
    ASSERT_EQ(reader.test(), ZipResult::Success);
    EXPECT_EQ(
        runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), settings.archivePath}).exitCode, 0);

    // A folder entry whose proposed name lacks its "/" is the folder of the link's name too.
    const QString link2 = tree.path(QStringLiteral("linked2"));
    ASSERT_EQ(::symlink("real", QFile::encodeName(link2).constData()), 0);
    settings.archivePath = tree.path(QStringLiteral("folder.zip"));
    ZipWriter folderRun(settings);
    RecordingEvents folderEvents;
    folderRun.setEvents(&folderEvents);
    folderRun.addFile(link2, QStringLiteral("linked2"));
    for (int i = 0; i < 200; ++i)
        folderRun.addFile(tree.path(QStringLiteral("many/f%1.txt").arg(i)),
                          QStringLiteral("many/f%1.txt").arg(i));
    folderRun.addFile(tree.path(QStringLiteral("real")) + QLatin1Char('/'),
                      QStringLiteral("linked2"));
    ASSERT_EQ(folderRun.run(), ZipResult::Success);
    ZipReader folderReader;
    ASSERT_EQ(folderReader.open(settings.archivePath), ZipResult::Success);
    EXPECT_FALSE(folderReader.entryNames().contains(QStringLiteral("linked2")));
    EXPECT_TRUE(folderReader.entryNames().contains(QStringLiteral("linked2/")));
    EXPECT_EQ(folderReader.entryNames().size(), 201);
}

TEST(ZipWriterThreads, SameBytesWithOneAndEightThreads)
{
    struct Case
    {
        ZipMethod method;
        ZipEncryption encryption;
        std::int64_t partSize;
    };
    const Case cases[] = {
        {ZipMethod::Deflate, ZipEncryption::Aes256, 0},
        {ZipMethod::Deflate, ZipEncryption::None, 65536},
        {ZipMethod::Bzip2, ZipEncryption::Traditional, 0},
        {ZipMethod::Store, ZipEncryption::Aes128, 0},
    };
    Workspace w;
    w.files.push_back({QStringLiteral("data/larger.txt"), text(7'500'000), w.files[1].modified});
    // A mixed tree: small files in several batches to the workers, random data that is
    // stored, and large files that are random in one part and text in the other. The small
    // files between the large ones are more than the pieces ever in flight, so the large
    // pieces' buffers are given back to the system between them and taken afresh.
    for (int i = 0; i < 4500; ++i)
        w.files.push_back({QStringLiteral("many/%1/f%2.txt").arg(i / 300).arg(i),
                           i % 7 == 0 ? noise(64 + i % 300, unsigned(i)) : text(40 + i % 400),
                           w.files[1].modified});
    w.files.push_back(
        {QStringLiteral("mixed/noise.bin"), noise(3'300'000, 7), w.files[1].modified});
    w.files.push_back({QStringLiteral("mixed/noise-then-text.bin"),
                       noise(1'500'000, 8) + text(1'500'000), w.files[1].modified});
    w.files.push_back({QStringLiteral("mixed/text-then-noise.bin"),
                       text(600'000) + noise(600'000, 9), w.files[1].modified});
    writeFixture(w.source, w.files);
    for (const Case &c : cases) {
        std::vector<QByteArray> outputs;
        for (const int threads : {1, 8}) {
            const QString folder = w.tree.folder(QStringLiteral("threads-%1").arg(threads));
            ZipWriterSettings settings = w.settings();
            settings.archivePath = QDir(folder).filePath(QStringLiteral("same.zip"));
            settings.method = c.method;
            settings.encryption = c.encryption;
            settings.password = QStringLiteral("pw");
            if (c.encryption == ZipEncryption::None)
                settings.password.clear();
            settings.partSize = c.partSize;
            settings.threads = threads;
            seeded(settings, 42);
            ZipWriter writer(settings);
            addFixture(writer, w.source, w.files);
            ASSERT_EQ(writer.run(), ZipResult::Success);
            if (threads == 8 && c.encryption == ZipEncryption::None)
                EXPECT_EQ(checkWithOurReader(settings.archivePath, QString(),
                                             w.tree.folder(QStringLiteral("restored")), w.files),
                          QString());
            QByteArray all;
            for (const QString &name : filesBelow(folder)) {
                all += name.toUtf8();
                all += readAll(QDir(folder).filePath(name));
                QFile::remove(QDir(folder).filePath(name));
            }
            outputs.push_back(all);
        }
        EXPECT_GT(outputs[0].size(), 1000);
        EXPECT_TRUE(outputs[0] == outputs[1])
            << static_cast<int>(c.method) << "/" << static_cast<int>(c.encryption);
    }
}

// Where no entry can replace another, the workers start on the first files and their entries
// go into the archive while later files are still announced; the events stay as they are
// when every file is planned first: every announcement and skip of the planning first, then
// each entry's own events in order. Same events, same bytes either way.
TEST(ZipWriterThreads, EntriesWrittenWhileLaterOnesArePlannedChangeNeitherEventsNorBytes)
{
    struct CountingOpener : FailingOpener
    {
        std::atomic<int> opened{0};
        std::unique_ptr<ZipSourceFile> open(const QString &path) override
        {
            ++opened;
            return FailingOpener::open(path);
        }
    };
    Workspace w;
    std::vector<FixtureFile> files = w.files;
    const QDateTime modified = w.files[1].modified;
    files.push_back({QStringLiteral("early/locked.txt"), text(300), modified});
    for (int i = 0; i < 700; ++i)
        files.push_back({QStringLiteral("many/%1/f%2.txt").arg(i / 100).arg(i),
                         i % 9 == 0 ? noise(100 + i, unsigned(i)) : text(50 + i % 500), modified});
    files.push_back({QStringLiteral("late/fails-late.bin"), noise(3'000'000, 5), modified});
    files.push_back({QStringLiteral("late/cache.tmp"), text(100), modified});
    files.push_back({QStringLiteral("z/last.txt"), text(1000), modified});
    writeFixture(w.source, files);

    struct Outcome
    {
        ZipResult result = ZipResult::Success;
        QStringList lines;
        QStringList statuses; // what each file's status tells, sizes and checksum included
        QByteArray bytes;
        bool openedBeforeLast = false;
    };
    const auto write = [&](bool ahead, std::int64_t partSize) {
        Outcome outcome;
        auto opener = std::make_shared<CountingOpener>();
        opener->refuse << QStringLiteral("locked.txt");
        opener->failFrom.insert(QStringLiteral("fails-late.bin"), 1'500'000);
        ZipWriterSettings settings = w.settings();
        const QString folder = w.tree.folder(
            (ahead ? QStringLiteral("ahead-%1") : QStringLiteral("first-%1")).arg(partSize));
        settings.archivePath = QDir(folder).filePath(QStringLiteral("set.zip"));
        settings.partSize = partSize;
        if (partSize == 0) { // encrypted: the salts are drawn in the same order
            settings.encryption = ZipEncryption::Aes256;
            settings.password = QStringLiteral("pw");
        }
        settings.excludes = {WildcardPattern(QStringLiteral("*.tmp"))};
        settings.sourceOpener = opener;
        settings.threads = 8;
        seeded(settings, 7);
        ZipWriter writer(settings);
        RecordingEvents events;
        events.keepsNames = ahead;
        events.onPreprocess = [&](QString &, const QString &path, bool &) {
            if (!ahead || !path.endsWith(QStringLiteral("/last.txt")))
                return;
            // The workers had the first files long before the last one is announced; with
            // the first two hundred read, the large files at the front go into the archive,
            // their events kept, while the planning goes on.
            QDeadlineTimer deadline(30'000);
            while (opener->opened.load() < 200 && !deadline.hasExpired())
                QThread::msleep(1);
            outcome.openedBeforeLast = opener->opened.load() > 0;
        };
        writer.setEvents(&events);
        addFixture(writer, w.source, files);
        outcome.result = writer.run();
        outcome.lines = events.lines;
        for (const ZipFileStatus &status : events.finished)
            outcome.statuses << QStringLiteral("%1 %2 %3 %4 %5 %6")
                                    .arg(status.entryName, status.sourcePath)
                                    .arg(status.size)
                                    .arg(status.compressedSize)
                                    .arg(status.crc)
                                    .arg(status.ratio);
        for (const QString &name : filesBelow(folder))
            outcome.bytes += name.toUtf8() + readAll(QDir(folder).filePath(name));
        return outcome;
    };
    // One archive, encrypted; and a split set, where a file that fails after its first part
    // is full leaves its bytes unlisted.
    for (const std::int64_t partSize : {std::int64_t(0), std::int64_t(1 << 20)}) {
        const Outcome first = write(false, partSize);
        const Outcome ahead = write(true, partSize);
        EXPECT_TRUE(ahead.openedBeforeLast);
        EXPECT_EQ(first.result, ZipResult::FilesSkipped);
        EXPECT_EQ(ahead.result, ZipResult::FilesSkipped);
        EXPECT_EQ(ahead.lines, first.lines);
        EXPECT_EQ(ahead.statuses, first.statuses);
        EXPECT_GT(first.statuses.size(), 700);
        EXPECT_GT(first.bytes.size(), 100'000);
        EXPECT_TRUE(ahead.bytes == first.bytes) << partSize;
    }
    const Outcome first = write(false, 0);
    // Every announcement and planning skip before the first entry's own event.
    const qsizetype lastPlanned = first.lines.lastIndexOf(
        QRegularExpression(QStringLiteral("^(preprocess|skipping cache).*")));
    const qsizetype firstWritten =
        first.lines.indexOf(QRegularExpression(QStringLiteral("^(file|skipping locked).*")));
    EXPECT_LT(lastPlanned, firstWritten);
    EXPECT_TRUE(first.lines.contains(
        QStringLiteral("skipping fails-late.bin 104 cannot read from this file")))
        << first.lines.join(QLatin1Char('\n')).toStdString();
}

// The local file system's look at each kind of file and its opening for the reads, each by
// the file's name in its folder once the file before was in the same folder, and by the
// whole path otherwise: the look is of the link itself, never of what it points to; a fifo
// put in a file's place is opened without waiting for a writer; a file is read in full.
TEST(ZipWriterSources, LooksAndOpensByNameInTheFolderAsByTheWholePath)
{
    test::TempTree tree;
    const QString folder = tree.folder(QStringLiteral("kinds"));
    const QByteArray large = noise(300'000, 7);
    tree.file(QStringLiteral("kinds/small.txt"), "small contents");
    tree.file(QStringLiteral("kinds/empty.txt"), QByteArray());
    tree.file(QStringLiteral("kinds/large.bin"), large);
    tree.file(QStringLiteral("other/first.txt"), "x");
    ASSERT_EQ(
        ::symlink("small.txt", QFile::encodeName(folder + QStringLiteral("/link")).constData()), 0);
    const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    struct Case
    {
        const char *name;
        bool looked;
        mode_t type;
        QByteArray contents; // of a regular file, or a link's target
    };
    const std::vector<Case> cases{
        {"small.txt", true, S_IFREG, "small contents"},
        {"empty.txt", true, S_IFREG, QByteArray()},
        {"large.bin", true, S_IFREG, large},
        {"link", true, S_IFLNK, "small.txt"},
        {"fifo", true, S_IFIFO, QByteArray()},
        {"missing", false, 0, QByteArray()},
    };
    PosixSourceOpener opener;
    for (const bool inFolder : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inFolder ? " in its folder" : " by its path"));
            // A file of the same folder just before makes the next one found in the folder.
            ZipSourceFolder looks;
            ZipSourceFolder reads;
            const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
            const QString before = inFolder ? folder + QStringLiteral("/empty.txt")
                                            : tree.path(QStringLiteral("other/first.txt"));
            ZipSourceLook ignored;
            opener.lookAt(looks, before, ignored);
            ASSERT_TRUE(ignored.looked);
            ASSERT_NE(opener.openIn(reads, before, 0), nullptr);

            ZipSourceLook found;
            opener.lookAt(looks, path, found);
            EXPECT_EQ(found.looked, c.looked);
            if (!c.looked) {
                EXPECT_EQ(opener.openIn(reads, path, 0), nullptr);
                continue;
            }
            EXPECT_EQ(found.info.st_mode & S_IFMT, c.type);
            EXPECT_EQ(found.linkRead, c.type == S_IFLNK);
            if (c.type == S_IFLNK) {
                EXPECT_EQ(found.linkTarget, c.contents);
                EXPECT_EQ(opener.openIn(reads, path, 0), nullptr) << "never followed";
                continue;
            }
            std::unique_ptr<ZipSourceFile> file;
            auto opening = std::async(std::launch::async, [&] {
                file = opener.openIn(reads, path, static_cast<std::uint64_t>(found.info.st_size));
            });
            if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK); // lets it go
                opening.wait();
                ::close(writer);
                FAIL() << "the opening waited";
            }
            ASSERT_NE(file, nullptr);
            if (c.type != S_IFREG)
                continue;
            // Read as the writer reads a file of one piece: a byte more than its size.
            QByteArray read(c.contents.size() + 1, '\0');
            EXPECT_EQ(file->readAt(0, read.data(), read.size()), c.contents.size());
            EXPECT_EQ(read.first(c.contents.size()), c.contents);
            struct stat now
            {
            };
            ASSERT_TRUE(file->status(now));
            EXPECT_EQ(now.st_ino, found.info.st_ino);
        }
    }
}

// The process may open few files: the writer keeps few open at once, its folders' among
// them, and leaves most of the descriptors free (a file that cannot be opened would be
// skipped). Many more files than the limit, small ones and large ones of several pieces,
// each in the archive.
TEST(ZipWriterSources, EveryFileIsReadWithFewDescriptorsAllowed)
{
    constexpr rlim_t Allowed = 40;
    test::TempTree tree;
    const QDateTime modified = fixtureFiles()[1].modified;
    std::vector<FixtureFile> files;
    for (int i = 0; i < 1500; ++i) {
        const qsizetype size = i % 300 == 299 ? 1'700'000 : (i % 5 ? 20'000 : 70'000) + i;
        files.push_back({QStringLiteral("many/%1/f%2.bin").arg(i / 50).arg(i),
                         i % 3 ? text(size) : noise(size, unsigned(i)), modified});
    }
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);

    ZipWriterSettings settings;
    settings.archivePath =
        QDir(tree.folder(QStringLiteral("out"))).filePath(QStringLiteral("few.zip"));
    settings.threads = 4;
    RecordingEvents events;
    ZipResult result = ZipResult::WriteError;
    {
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
        ASSERT_GT(before.rlim_cur, Allowed);
        rlimit lowered = before;
        lowered.rlim_cur = Allowed;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &before); });
        ZipWriter writer(settings);
        writer.setEvents(&events);
        addFixture(writer, source, files);
        result = writer.run();
    }
    ASSERT_EQ(result, ZipResult::Success);
    EXPECT_EQ(events.lines.filter(QRegularExpression(QStringLiteral("^skipping"))), QStringList());
    EXPECT_EQ(events.finished.size(), files.size());
    EXPECT_EQ(checkWithOurReader(settings.archivePath, QString(),
                                 tree.folder(QStringLiteral("restored")), files),
              QString());
}

// A large file whose reading holds the workers up while thousands of small files follow: the
// planning stops a few thousand entries ahead of the writing (each entry planned holds memory
// until written) and waits, the caller's event loop still running, until the large file is in.
TEST(ZipWriterThreads, PlanningWaitsWhenFarAheadOfTheWriting)
{
    constexpr int SmallFiles = 6000;
    test::TempTree tree;
    const QDateTime modified = fixtureFiles()[1].modified;
    std::vector<FixtureFile> files{{QStringLiteral("big/held.txt"), text(3'000'000), modified}};
    for (int i = 0; i < SmallFiles; ++i)
        files.push_back(
            {QStringLiteral("many/%1/f%2.txt").arg(i / 500).arg(i), text(20 + i % 200), modified});
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);

    // The large file's reads wait until the planning is seen to stand still (bounded).
    struct HeldOpener : ZipSourceOpener
    {
        std::atomic<bool> released{false};
        std::unique_ptr<ZipSourceFile> open(const QString &path) override
        {
            auto file = PosixSourceOpener().open(path);
            if (!file || !path.endsWith(QStringLiteral("held.txt")))
                return file;
            return std::make_unique<Held>(std::move(file), released);
        }
        struct Held : ZipSourceFile
        {
            Held(std::unique_ptr<ZipSourceFile> inner, std::atomic<bool> &released)
                : inner(std::move(inner)), released(released)
            {}
            std::int64_t readAt(std::int64_t offset, char *data, std::int64_t size) override
            {
                QDeadlineTimer deadline(60'000);
                while (!released.load() && !deadline.hasExpired())
                    QThread::msleep(1);
                return inner->readAt(offset, data, size);
            }
            std::unique_ptr<ZipSourceFile> inner;
            std::atomic<bool> &released;
        };
    };
    // Ten calls of idle() without an announcement between them: the planning waits.
    struct WatchingEvents : RecordingEvents
    {
        HeldOpener *opener = nullptr;
        int announced = 0;
        int idleInARow = 0;
        int waitingAt = -1;
        void preprocessingFile(std::size_t input, QString &entryName, const QString &sourcePath,
                               bool &excluded) override
        {
            ++announced;
            idleInARow = 0;
            RecordingEvents::preprocessingFile(input, entryName, sourcePath, excluded);
        }
        void idle() override
        {
            if (waitingAt < 0 && ++idleInARow == 10) {
                waitingAt = announced;
                opener->released = true;
            }
        }
    };
    auto opener = std::make_shared<HeldOpener>();
    ZipWriterSettings settings;
    settings.archivePath =
        QDir(tree.folder(QStringLiteral("out"))).filePath(QStringLiteral("held.zip"));
    settings.sourceOpener = opener;
    settings.threads = 4;
    ZipWriter writer(settings);
    WatchingEvents events;
    events.opener = opener.get();
    writer.setEvents(&events);
    addFixture(writer, source, files);
    ASSERT_EQ(writer.run(), ZipResult::Success);

    EXPECT_GT(events.waitingAt, 0);
    EXPECT_LT(events.waitingAt, 5000); // not the whole list
    EXPECT_EQ(events.announced, SmallFiles + 1);
    // The events are still those of a run that plans everything first.
    ASSERT_EQ(events.finished.size(), files.size());
    EXPECT_EQ(events.finished[0].sourcePath, QDir(source).filePath(files[0].name));
    EXPECT_LT(events.lines.lastIndexOf(QRegularExpression(QStringLiteral("^preprocess.*"))),
              events.lines.indexOf(QRegularExpression(QStringLiteral("^file.*"))));
    EXPECT_EQ(checkWithOurReader(settings.archivePath, QString(),
                                 tree.folder(QStringLiteral("restored")), files),
              QString());
}

// Thousands of small files between large ones, written on the writer's own thread while the
// planning goes on and after it: the events are those of a run that plans everything first,
// in the same order, every one of them (progress and idle too) on the caller's thread; and
// the bytes are the same with one thread and eight, in one archive and across the parts of a
// split set.
TEST(ZipWriterThreads, SmallFilesBetweenLargeOnesTellAndWriteAsWhenPlannedFirst)
{
    test::TempTree tree;
    const QDateTime modified = fixtureFiles()[1].modified;
    std::vector<FixtureFile> files{{QStringLiteral("a/first.txt"), text(2'500'000), modified}};
    for (int i = 0; i < 6000; ++i) {
        if (i == 3000)
            files.push_back({QStringLiteral("b/noise.bin"), noise(2'000'000, 3), modified});
        QString name = QStringLiteral("small/%1/f%2.txt").arg(i / 400).arg(i);
        if (i % 997 == 0)
            name = QStringLiteral("small/locked-%1.txt").arg(i); // cannot be opened
        else if (i % 1499 == 0)
            name = QStringLiteral("small/%1.tmp").arg(i); // excluded
        files.push_back(
            {name, i % 11 == 0 ? noise(90 + i % 200, unsigned(i)) : text(30 + i % 300), modified});
    }
    files.push_back({QStringLiteral("c/fails-late.bin"), noise(1'800'000, 4), modified});
    files.push_back({QStringLiteral("c/last.txt"), text(1'000'000), modified});
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);

    class ThreadCheckingEvents : public RecordingEvents
    {
    public:
        QThread *expected = QThread::currentThread();
        int otherThread = 0;
        void check() { otherThread += QThread::currentThread() != expected; }
        void fileStatus(const ZipFileStatus &status) override
        {
            check();
            RecordingEvents::fileStatus(status);
        }
        void globalStatus(const ZipGlobalStatus &status) override
        {
            check();
            RecordingEvents::globalStatus(status);
        }
        void skippingFile(std::size_t input, const QString &sourcePath, SkipReason reason,
                          const QString &text) override
        {
            check();
            RecordingEvents::skippingFile(input, sourcePath, reason, text);
        }
        void warning(std::size_t input, const QString &entryName, ZipWarning code,
                     const QString &text) override
        {
            check();
            RecordingEvents::warning(input, entryName, code, text);
        }
        void idle() override { check(); }
    };
    struct Outcome
    {
        ZipResult result = ZipResult::Success;
        QStringList lines;
        QStringList statuses;
        QByteArray bytes;
        int otherThread = 0;
    };
    const auto write = [&](bool ahead, int threads, std::int64_t partSize) {
        auto opener = std::make_shared<FailingOpener>();
        for (const FixtureFile &file : files)
            if (file.name.contains(QStringLiteral("locked-")))
                opener->refuse << QFileInfo(file.name).fileName();
        opener->failFrom.insert(QStringLiteral("fails-late.bin"), 1'000'000);
        ZipWriterSettings settings;
        const QString folder =
            tree.folder(QStringLiteral("out-%1-%2-%3").arg(ahead).arg(threads).arg(partSize));
        settings.archivePath = QDir(folder).filePath(QStringLiteral("set.zip"));
        settings.partSize = partSize;
        if (partSize == 0) {
            settings.encryption = ZipEncryption::Aes256;
            settings.password = QStringLiteral("pw");
        }
        settings.excludes = {WildcardPattern(QStringLiteral("*.tmp"))};
        settings.sourceOpener = opener;
        settings.threads = threads;
        seeded(settings, 11);
        ZipWriter writer(settings);
        ThreadCheckingEvents events;
        events.keepsNames = ahead;
        writer.setEvents(&events);
        addFixture(writer, source, files);
        Outcome outcome;
        outcome.result = writer.run();
        outcome.lines = events.lines;
        outcome.otherThread = events.otherThread;
        for (const ZipFileStatus &status : events.finished)
            outcome.statuses << QStringLiteral("%1 %2 %3 %4")
                                    .arg(status.entryName)
                                    .arg(status.size)
                                    .arg(status.compressedSize)
                                    .arg(status.crc);
        const QStringList parts = filesBelow(folder);
        for (const QString &name : parts)
            outcome.bytes += name.toUtf8() + readAll(QDir(folder).filePath(name));
        if (partSize > 0)
            EXPECT_GT(parts.size(), 10);
        return outcome;
    };
    struct Case
    {
        std::int64_t partSize;
    };
    for (const Case c : {Case{0}, Case{256 * 1024}}) {
        const Outcome first = write(false, 8, c.partSize);
        EXPECT_EQ(first.result, ZipResult::FilesSkipped);
        EXPECT_GT(first.statuses.size(), 5900);
        EXPECT_TRUE(first.lines.contains(
            QStringLiteral("skipping fails-late.bin 104 cannot read from this file")));
        for (const int threads : {1, 8}) {
            const Outcome ahead = write(true, threads, c.partSize);
            const QString what =
                QStringLiteral("%1 threads, parts %2").arg(threads).arg(c.partSize);
            EXPECT_EQ(ahead.result, ZipResult::FilesSkipped) << what.toStdString();
            EXPECT_EQ(ahead.otherThread, 0) << what.toStdString();
            EXPECT_TRUE(ahead.lines == first.lines) << what.toStdString();
            EXPECT_TRUE(ahead.statuses == first.statuses) << what.toStdString();
            EXPECT_TRUE(ahead.bytes == first.bytes) << what.toStdString();
        }
    }
}

TEST(ZipWriterThreads, Bzip2PiecesOfALargeFileFormOneStream)
{
    // Runs of exactly four bytes grow most under bzip2's first run-length stage: each
    // piece must still fit one block. The joined stream is checked by independent readers.
    test::TempTree tree;
    QByteArray runs;
    for (int i = 0; runs.size() < 2'300'000; ++i)
        runs.append(4, static_cast<char>('a' + (i % 26)));
    const std::vector<FixtureFile> files{
        {QStringLiteral("runs.txt"), runs,
         QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
        {QStringLiteral("text.txt"), text(3'000'000),
         QDateTime(QDate(2020, 1, 2), QTime(3, 4, 7), QTimeZone::utc())},
    };
    writeFixture(tree.folder(QStringLiteral("src")), files);
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("b.zip"));
    settings.method = ZipMethod::Bzip2;
    ZipWriter writer(settings);
    addFixture(writer, tree.path(QStringLiteral("src")), files);
    ASSERT_EQ(writer.run(), ZipResult::Success);
    const ToolRun test = runTool(
        QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p-"), settings.archivePath});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_EQ(
        runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), settings.archivePath}).exitCode,
        0);
    EXPECT_EQ(checkWithOurReader(settings.archivePath, QString(),
                                 tree.folder(QStringLiteral("restored")), files),
              QString());
}

TEST(ZipWriterThreads, AesSaltsAreFreshWithoutASeed)
{
    Workspace w;
    std::vector<QByteArray> outputs;
    for (int i = 0; i < 2; ++i) {
        ZipWriterSettings settings = w.settings();
        settings.encryption = ZipEncryption::Aes256;
        settings.password = QStringLiteral("pw");
        ZipWriter writer(settings);
        addFixture(writer, w.source, w.files);
        ASSERT_EQ(writer.run(), ZipResult::Success);
        outputs.push_back(readAll(w.archive));
    }
    EXPECT_EQ(outputs[0].size(), outputs[1].size());
    EXPECT_NE(outputs[0], outputs[1]);
}

// Started only by the test below, in a process of its own whose OpenSSL has nothing but the
// "null" provider: every AES and HMAC set-up on the writer's workers fails.
TEST(ZipWriterThreads, DISABLED_EncryptionThatCannotBeSetUpInAChildProcess)
{
    ASSERT_NE(OSSL_PROVIDER_load(nullptr, "null"), nullptr);
    Workspace w;
    ZipWriterSettings settings = w.settings();
    settings.encryption = ZipEncryption::Aes256;
    settings.password = QStringLiteral("pw");
    seeded(settings, 11);
    settings.threads = 4;
    RecordingEvents events;
    ZipWriter writer(settings);
    writer.setEvents(&events);
    addFixture(writer, w.source, w.files);
    EXPECT_EQ(writer.run(), ZipResult::FilesSkipped);
    EXPECT_EQ(events.lines.filter(QStringLiteral("skipping ")).size(), qsizetype(w.files.size()))
        << events.lines.join(QLatin1Char('\n')).toStdString();
}

// A failure of the cryptography on a worker thread fails that file, never the process.
TEST(ZipWriterThreads, EncryptionThatCannotBeSetUpSkipsTheFile)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OPENSSL_CONF"),
               QStringLiteral("/dev/null")); // no provider from a configuration
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=ZipWriterThreads.DISABLED_"
                                "EncryptionThatCannotBeSetUpInAChildProcess")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(ZipFormatTimes, DosTimeIsClampedToItsRange)
{
    struct Case
    {
        QDateTime moment;
        QDateTime expected;
    };
    const Case cases[] = {
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0)),
         QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
        {QDateTime(QDate(2150, 6, 1), QTime(12, 0, 0)),
         QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58))},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
         QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format::fromDosDateTime(format::toDosDateTime(c.moment)), c.expected)
            << c.moment.toString().toStdString();
}

// The DOS date and time of each entry is the local time of the file's change, on both sides of
// a zone's clock changes and of the 2038 boundary, in a zone set for the run (read back by
// Python's zipfile, which reports the DOS fields as they are).
TEST(ZipFormatTimes, DosDatesFollowTheZoneAcrossItsChangesAnd2038)
{
    struct Case
    {
        const char *name;
        std::int64_t unixSeconds;
        const char *dos; // the local time, seconds rounded down to even
    };
    const Case cases[] = {
        {"before-spring.txt", 1774745999, "2026-03-29 01:59:58"},
        {"after-spring.txt", 1774746000, "2026-03-29 03:00:00"},
        {"before-fall.txt", 1792889999, "2026-10-25 02:59:58"},
        {"after-fall.txt", 1792890000, "2026-10-25 02:00:00"},
        {"last-32-bit.txt", 2147483647, "2038-01-19 04:14:06"},
        {"first-after.txt", 2147483648, "2038-01-19 04:14:08"},
        {"summer-2038.txt", 2153350800, "2038-03-28 03:00:00"},
        {"before-1980.txt", 315529199, "1980-01-01 00:00:00"},
        {"first-1980.txt", 315529201, "1980-01-01 00:00:00"},
    };
    const test::ZoneFor zone("Europe/Berlin");

    test::TempTree tree;
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("zone.zip"));
    ZipWriter writer(settings);
    for (const Case &c : cases) {
        const QString path =
            datedFile(tree, c.name, QDateTime::fromSecsSinceEpoch(c.unixSeconds, QTimeZone::utc()));
        ASSERT_FALSE(path.isEmpty());
        writer.addFile(path, QString::fromLatin1(c.name));
    }
    ASSERT_EQ(writer.run(), ZipResult::Success);

    const ToolRun read = runTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                        "    print(i.filename, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)\n"),
         settings.archivePath});
    ASSERT_EQ(read.exitCode, 0) << read.output.toStdString();
    for (const Case &c : cases) {
        const QString expected =
            QString::fromLatin1(c.name) + QLatin1Char(' ') + QString::fromLatin1(c.dos);
        EXPECT_TRUE(read.output.split(QLatin1Char('\n')).contains(expected))
            << c.name << "\n"
            << read.output.toStdString();
    }
}

// A moment the extended timestamp cannot hold travels in the DOS fields alone: every reader
// shows the file's own date, not one clamped to 2038.
TEST(ZipFormatTimes, DatesBeyondTheExtendedTimestampKeepTheirYear)
{
    struct Case
    {
        const char *name;
        QDateTime modified;
        const char *zipinfoTime; // "unzip -Z -T": yyyymmdd.hhmmss
    };
    const Case cases[] = {
        {"odd-second.txt", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), "20240506.070809"},
        {"after-2038.txt", QDateTime(QDate(2050, 6, 1), QTime(12, 0, 0)), "20500601.120000"},
        {"just-after.txt",
         QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8), QTimeZone::utc()).toLocalTime(), nullptr},
        {"before-1970.txt", QDateTime(QDate(1960, 3, 3), QTime(3, 3, 4)), "19800101.000000"},
    };
    test::TempTree tree;
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("times.zip"));
    ZipWriter writer(settings);
    for (const Case &c : cases) {
        const QString path = datedFile(tree, c.name, c.modified);
        ASSERT_FALSE(path.isEmpty());
        writer.addFile(path, QString::fromLatin1(c.name));
    }
    ASSERT_EQ(writer.run(), ZipResult::Success);

    const ToolRun info =
        runTool(QStringLiteral("unzip"),
                {QStringLiteral("-Z"), QStringLiteral("-T"), settings.archivePath});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    ZipReader reader;
    ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry =
            std::find_if(reader.entries().begin(), reader.entries().end(),
                         [&](const ZipEntryInfo &e) { return e.name == QLatin1String(c.name); });
        ASSERT_NE(entry, reader.entries().end());
        if (c.zipinfoTime) {
            const QString line =
                info.output.split(QLatin1Char('\n')).filter(QLatin1String(c.name)).value(0);
            EXPECT_TRUE(line.contains(QLatin1String(c.zipinfoTime))) << line.toStdString();
        }
        // The DOS fields hold even seconds; the extended field, where present, the exact second.
        const qint64 expected =
            std::max(c.modified.toSecsSinceEpoch(),
                     QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)).toSecsSinceEpoch());
        EXPECT_LE(std::abs(entry->modified.toSecsSinceEpoch() - expected), 1);
    }
    const ToolRun test = runTool(
        QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p-"), settings.archivePath});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
}

} // namespace
} // namespace quorin::zip
