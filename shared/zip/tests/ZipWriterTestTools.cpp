/*
 * Supplies seeded fixtures and the checkers the writer tests use. fixtureFiles gives fixed
 * contents and times, writeFixture puts them on disk, addFixture hands them to a ZipWriter, and
 * after run() the checkWith functions read the archive with 7zz, libzip or our ZipReader and
 * compare the result through compareRestored. Each checker returns an empty string when all
 * matches, otherwise its problems one per line. SeamOpener and RecordingEvents let a test act at
 * one point of a write and log each writer callback as a text line.
 */
#include "zip/tests/ZipWriterTestTools.h"

#include "zip/ZipReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>

#include <zip.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>

namespace quorin::zip::writertest {

// Forces the C.UTF-8 locale so output decodes as UTF-8 for the fixed strings tests search for;
// stderr is merged in, and stdin is closed at once so a tool that reads it sees end of input
// instead of waiting.
ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutSeconds)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.closeWriteChannel();
    ToolRun result;
    // On timeout the process is killed and reaped, exitCode is left as ToolRun sets it, and only
    // the output so far is returned.
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        result.output = QString::fromUtf8(process.readAll());
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // A crash yields -1, never an exit code of 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Same size and seed, same bytes on every run; each byte is the low 8 bits of one mt19937 output.
QByteArray noise(qsizetype size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The generator is reseeded with 7 on each call, so text(n) is always the first n bytes of one
// stream, e.g. text(5000) is a prefix of text(2'600'000); its repeated words compress well, unlike
// noise.
QByteArray text(qsizetype size)
{
    static const char *words[] = {"archive ", "backup ", "restore ", "schedule ",
                                  "catalog ", "volume ", "the ",     "of ",
                                  "and ",     "file\n",  "folder ",  "2026 "};
    std::mt19937 generator(7);
    QByteArray bytes;
    // The longest word is 9 bytes, so the last append passes size by at most 8, inside the
    // reservation, before truncate cuts it back.
    bytes.reserve(size + 16);
    while (bytes.size() < size)
        bytes.append(words[generator() % 12]);
    bytes.truncate(size);
    return bytes;
}

// An empty file, large compressible text, incompressible noise of two sizes, a non-ASCII name and
// a nested path, each with its own UTC time.
std::vector<FixtureFile> fixtureFiles()
{
    const QDateTime base(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    return {
        {QStringLiteral("data/empty.txt"), QByteArray(), base},
        {QStringLiteral("data/text.txt"), text(2'600'000), base.addSecs(1001)},
        {QStringLiteral("data/noise.bin"), noise(150'000, 1), base.addSecs(2003)},
        {QStringLiteral("data/big-noise.bin"), noise(1'300'000, 2), base.addSecs(3005)},
        {QString::fromUtf8("data/Größe ünïcødé €.txt"), text(5000), base.addSecs(4007)},
        {QStringLiteral("data/a/b/c/deep.txt"), QByteArray("deep inside\n"), base.addSecs(5009)},
    };
}

void writeFixture(const QString &root, const std::vector<FixtureFile> &files)
{
    for (const FixtureFile &f : files) {
        const QString path = QDir(root).filePath(f.name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(f.contents) != f.contents.size())
            throw std::runtime_error("cannot write the fixture");
        // Flushing first keeps buffered bytes from reaching disk after setFileTime, which would
        // replace the time just set.
        file.flush();
        file.setFileTime(f.modified, QFileDevice::FileModificationTime);
    }
}

void addFixture(ZipWriter &writer, const QString &root, const std::vector<FixtureFile> &files)
{
    for (const FixtureFile &f : files)
        writer.addFile(QDir(root).filePath(f.name), f.name);
}

// A missing file adds one problem and skips its other checks; otherwise bytes and time are each
// checked, the time in whole seconds since the epoch.
QString compareRestored(const QString &restoredRoot, const std::vector<FixtureFile> &files)
{
    QStringList problems;
    for (const FixtureFile &f : files) {
        const QString path = QDir(restoredRoot).filePath(f.name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problems << QStringLiteral("missing %1").arg(f.name);
            continue;
        }
        if (file.readAll() != f.contents)
            problems << QStringLiteral("bytes differ: %1").arg(f.name);
        const qint64 restored = QFileInfo(path).lastModified().toSecsSinceEpoch();
        if (restored != f.modified.toSecsSinceEpoch())
            problems << QStringLiteral("time differs: %1 (%2 != %3)")
                            .arg(f.name)
                            .arg(restored)
                            .arg(f.modified.toSecsSinceEpoch());
    }
    return problems.join(QLatin1Char('\n'));
}

// Opens read-only with consistency checks, then compares the entry count and, per fixture, stat,
// time within one second and the full contents.
QString checkWithLibzip(const QString &archive, const QString &password,
                        const std::vector<FixtureFile> &files)
{
    int error = 0;
    zip_t *za =
        zip_open(QFile::encodeName(archive).constData(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
    if (!za)
        return QStringLiteral("libzip cannot open the archive (error %1)").arg(error);
    if (!password.isEmpty())
        zip_set_default_password(za, password.toUtf8().constData());
    QStringList problems;
    if (zip_get_num_entries(za, 0) != static_cast<zip_int64_t>(files.size()))
        problems << QStringLiteral("libzip sees %1 entries").arg(zip_get_num_entries(za, 0));
    for (const FixtureFile &f : files) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(za, f.name.toUtf8().constData(), 0, &st) != 0) {
            problems << QStringLiteral("libzip: no entry %1").arg(f.name);
            continue;
        }
        // libzip reads the DOS time only: local time, two-second steps.
        if ((st.valid & ZIP_STAT_MTIME) && std::llabs(st.mtime - f.modified.toSecsSinceEpoch()) > 1)
            problems << QStringLiteral("libzip: time of %1").arg(f.name);
        zip_file_t *zf = zip_fopen(za, f.name.toUtf8().constData(), 0);
        if (!zf) {
            problems << QStringLiteral("libzip cannot open %1: %2")
                            .arg(f.name, QString::fromUtf8(zip_strerror(za)));
            continue;
        }
        QByteArray data;
        char buffer[65536];
        zip_int64_t n = 0;
        // zip_fread returns 0 at the end and a negative value on error; n keeps that last value
        // for the check below.
        while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<qsizetype>(n));
        // libzip 1.7 checks the CRC of AE-2 entries of 20 bytes or more although AE-2 leaves
        // it out (0); the data it delivered before that complaint must still be exact.
        const bool aeTwo = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                           st.encryption_method != ZIP_EM_NONE &&
                           st.encryption_method != ZIP_EM_TRAD_PKWARE;
        const QString readError = n < 0 ? QString::fromUtf8(zip_file_strerror(zf)) : QString();
        if (n < 0 && !(aeTwo && readError == QStringLiteral("CRC error")))
            problems << QStringLiteral("libzip read error in %1: %2").arg(f.name, readError);
        zip_fclose(zf);
        if (data != f.contents)
            problems << QStringLiteral("libzip: bytes of %1").arg(f.name);
    }
    zip_discard(za);
    return problems.join(QLatin1Char('\n'));
}

// Extracts with 7zz x into target, -y answering every prompt with yes; a nonzero exit returns the
// exit code and output instead of comparing.
QString checkWithSevenZip(const QString &archive, const QString &password, const QString &target,
                          const std::vector<FixtureFile> &files)
{
    const QString pw = QStringLiteral("-p") + (password.isEmpty() ? QStringLiteral("-") : password);
    const ToolRun run =
        runTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-y"), pw,
                                        QStringLiteral("-o") + target, archive});
    if (run.exitCode != 0)
        return QStringLiteral("7zz x: %1 %2").arg(run.exitCode).arg(run.output);
    return compareRestored(target, files);
}

// Opens, tests, then extracts exactly the fixture names; the first failing step returns its result
// and error text and the later ones are not run.
QString checkWithOurReader(const QString &archive, const QString &password, const QString &target,
                           const std::vector<FixtureFile> &files)
{
    ZipReader reader;
    if (!password.isEmpty())
        reader.setPassword(password);
    if (const ZipResult r = reader.open(archive); r != ZipResult::Success)
        return QStringLiteral("reader cannot open: %1 %2").arg(describe(r), reader.errorText());
    if (const ZipResult r = reader.test(); r != ZipResult::Success)
        return QStringLiteral("reader test: %1 %2").arg(describe(r), reader.errorText());
    QStringList names;
    for (const FixtureFile &f : files)
        names << f.name;
    ZipReader::ExtractOptions options;
    options.targetFolder = target;
    if (const ZipResult r = reader.extract(names, options); r != ZipResult::Success)
        return QStringLiteral("reader extract: %1 %2").arg(describe(r), reader.errorText());
    return compareRestored(target, files);
}

// Regular files below root, hidden and system ones included, as sorted relative paths; sorting
// puts backup.z01 and backup.z02 before backup.zip, since '0' sorts before 'i'.
QStringList filesBelow(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    names.sort();
    return names;
}

namespace {

// Passes reads and status straight to the wrapped file and runs the seam once, right after the
// first readAt returns, so a test can act between the writer's reads of one file.
class SeamFile : public ZipSourceFile
{
public:
    SeamFile(std::unique_ptr<ZipSourceFile> inner, std::function<void()> seam)
        : m_inner(std::move(inner)), m_seam(std::move(seam))
    {}
    std::int64_t readAt(std::int64_t offset, char *data, std::int64_t size) override
    {
        const std::int64_t got = m_inner->readAt(offset, data, size);
        // call_once keeps the seam to one run even if reads come from several threads.
        std::call_once(m_once, [&] {
            if (m_seam)
                m_seam();
        });
        return got;
    }
    bool status(struct stat &info) override { return m_inner->status(info); }

private:
    std::unique_ptr<ZipSourceFile> m_inner;
    std::function<void()> m_seam;
    std::once_flag m_once;
};

} // namespace

// Only the path set on the opener is hooked: beforeOpen runs before opening, betweenReads after
// the first read; other paths and a failed open, which returns null, get no wrapper.
std::unique_ptr<ZipSourceFile> SeamOpener::open(const QString &sourcePath)
{
    if (sourcePath != path)
        return PosixSourceOpener().open(sourcePath);
    if (beforeOpen)
        beforeOpen();
    std::unique_ptr<ZipSourceFile> file = PosixSourceOpener().open(sourcePath);
    if (!file)
        return file;
    return std::make_unique<SeamFile>(std::move(file), betweenReads);
}

// Logs "event input name" with just the last path component; a trailing slash is dropped first, so
// "x/y/" logs "y" instead of an empty name.
void RecordingEvents::noteInput(const char *event, std::size_t input, const QString &path)
{
    inputs
        << QStringLiteral("%1 %2 %3")
               .arg(QLatin1String(event))
               .arg(input)
               .arg(QFileInfo(path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path).fileName());
}

// The line is written after onPreprocess, so it shows the name and exclusion the hook left.
void RecordingEvents::preprocessingFile(std::size_t input, QString &entryName,
                                        const QString &sourcePath, bool &excluded)
{
    noteInput("preprocess", input, sourcePath);
    if (onPreprocess)
        onPreprocess(entryName, sourcePath, excluded);
    lines << QStringLiteral("preprocess %1%2")
                 .arg(entryName, excluded ? QStringLiteral(" excluded") : QString());
}

// The status is stored before onFileStatus runs, so the hook already finds it in finished.
void RecordingEvents::fileStatus(const ZipFileStatus &status)
{
    finished.push_back(status);
    noteInput("file", status.input, status.sourcePath);
    lines << QStringLiteral("file %1").arg(status.entryName);
    if (onFileStatus)
        onFileStatus(status);
}

void RecordingEvents::globalStatus(const ZipGlobalStatus &status)
{
    progress.push_back(status);
}

// The request is logged before diskAnswer gives the returned answer.
bool RecordingEvents::insertDisk(int diskNumber)
{
    disksAsked.push_back(diskNumber);
    lines << QStringLiteral("disk %1").arg(diskNumber);
    return diskAnswer(diskNumber);
}

void RecordingEvents::replacingFile(std::size_t input, const QString &entryName,
                                    const QString &sourcePath)
{
    noteInput("replacing", input, sourcePath);
    lines << QStringLiteral("replacing %1").arg(entryName);
}

void RecordingEvents::skippingFile(std::size_t input, const QString &sourcePath, SkipReason reason,
                                   const QString &text)
{
    noteInput("skipping", input, sourcePath);
    lines << QStringLiteral("skipping %1 %2 %3")
                 .arg(QFileInfo(sourcePath).fileName())
                 .arg(static_cast<int>(reason))
                 .arg(text);
}

void RecordingEvents::warning(std::size_t input, const QString &entryName, ZipWarning code,
                              const QString &text)
{
    noteInput("warning", input, entryName);
    lines
        << QStringLiteral("warning %1 %2 %3").arg(entryName).arg(static_cast<int>(code)).arg(text);
}

} // namespace quorin::zip::writertest
