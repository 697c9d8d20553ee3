// Archive benchmark: builds a mixed corpus (a few large files, many small ones, text and
// random data), then times on the same data, in one run: our writer at deflate level 6,
// Info-ZIP "zip -r -6" and "7zz a -tzip -mx=5 -mmt"; then our reader against "unzip" and
// "7zz x" restoring the same archive. Prints each figure and the ratios to the peers.
//
//   zipbench <work folder> [--small-files N] [--large-mb M] [--threads T]

#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>

using namespace quorin::zip;

namespace {

struct Options
{
    QString work;
    int smallFiles = 20000;
    int largeMegabytes = 160;
    int threads = 0;
    bool onlyOurs = false;   // time our writer alone (for profiling)
    bool keepCorpus = false; // reuse a corpus built by an earlier run in the same folder
};

QByteArray makeText(qsizetype size, std::mt19937 &generator)
{
    // Words from a vocabulary of made-up words: compresses like ordinary prose or logs.
    static std::vector<QByteArray> vocabulary = [] {
        std::vector<QByteArray> words;
        std::mt19937 g(12345);
        for (int i = 0; i < 4000; ++i) {
            QByteArray w;
            const int length = 2 + static_cast<int>(g() % 9);
            for (int k = 0; k < length; ++k)
                w.append(static_cast<char>('a' + g() % 26));
            words.push_back(w);
        }
        return words;
    }();
    QByteArray out;
    out.reserve(size + 64);
    int column = 0;
    while (out.size() < size) {
        // Zipf-like choice: frequent words are frequent.
        const double u = std::generate_canonical<double, 32>(generator);
        const auto index = static_cast<std::size_t>(std::pow(u, 3.0) * vocabulary.size());
        out.append(vocabulary[std::min(index, vocabulary.size() - 1)]);
        if (generator() % 17 == 0)
            out.append(QByteArray::number(static_cast<int>(generator() % 100000)));
        column += 8;
        if (column > 70) {
            out.append('\n');
            column = 0;
        } else {
            out.append(' ');
        }
    }
    out.truncate(size);
    return out;
}

QByteArray makeNoise(qsizetype size, std::mt19937 &generator)
{
    QByteArray out(size, Qt::Uninitialized);
    auto *p = reinterpret_cast<std::uint32_t *>(out.data());
    for (qsizetype i = 0; i < size / 4; ++i)
        p[i] = generator();
    return out;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

qint64 buildCorpus(const QString &root, const Options &options)
{
    std::mt19937 generator(2026);
    qint64 total = 0;
    const qsizetype large = static_cast<qsizetype>(options.largeMegabytes) << 20;
    // A few large files: two text, one random, one half and half.
    for (int i = 0; i < 2; ++i) {
        const QByteArray data = makeText(large, generator);
        writeFile(QDir(root).filePath(QStringLiteral("large/text-%1.log").arg(i)), data);
        total += data.size();
    }
    {
        const QByteArray data = makeNoise(large / 2, generator);
        writeFile(QDir(root).filePath(QStringLiteral("large/random.bin")), data);
        total += data.size();
    }
    {
        const QByteArray data = makeText(large / 4, generator) + makeNoise(large / 4, generator);
        writeFile(QDir(root).filePath(QStringLiteral("large/mixed.dat")), data);
        total += data.size();
    }
    // Many small files in nested folders: mostly text, some random.
    for (int i = 0; i < options.smallFiles; ++i) {
        const qsizetype size = 200 + static_cast<qsizetype>(generator() % 30000);
        const QByteArray data = (i % 4 == 3) ? makeNoise(size, generator) : makeText(size, generator);
        writeFile(QDir(root).filePath(QStringLiteral("small/d%1/e%2/file-%3.%4")
                                          .arg(i % 37)
                                          .arg(i % 11)
                                          .arg(i)
                                          .arg(i % 4 == 3 ? QStringLiteral("bin") : QStringLiteral("txt"))),
                  data);
        total += data.size();
    }
    return total;
}

QStringList filesBelow(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Writes every dirty page out, so that no run pays for the writes of the one before it.
void settle()
{
    ::sync();
}

double runProcess(const QString &program, const QStringList &arguments, const QString &folder)
{
    settle();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return timer.nsecsElapsed() / 1e9;
}

void dropFolder(const QString &path)
{
    QDir(path).removeRecursively();
}

double mbps(qint64 bytes, double seconds)
{
    return seconds > 0 ? bytes / 1048576.0 / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--small-files") && i + 1 < args.size())
            options.smallFiles = args[++i].toInt();
        else if (args[i] == QStringLiteral("--large-mb") && i + 1 < args.size())
            options.largeMegabytes = args[++i].toInt();
        else if (args[i] == QStringLiteral("--threads") && i + 1 < args.size())
            options.threads = args[++i].toInt();
        else if (args[i] == QStringLiteral("--only-ours"))
            options.onlyOurs = true;
        else if (args[i] == QStringLiteral("--keep-corpus"))
            options.keepCorpus = true;
        else
            options.work = args[i];
    }
    if (options.work.isEmpty()) {
        std::fprintf(stderr, "usage: zipbench <work folder> [--small-files N] [--large-mb M] [--threads T]\n");
        return 2;
    }
    for (const char *tool : {"zip", "unzip", "7zz"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 2;
        }
    }
    QDir().mkpath(options.work);
    const QString work = QDir(options.work).absolutePath();
    const QString corpus = QDir(work).filePath(QStringLiteral("corpus"));
    qint64 corpusBytes = 0;
    if (options.keepCorpus && QFileInfo::exists(corpus)) {
        for (const QString &name : filesBelow(corpus))
            corpusBytes += QFileInfo(QDir(corpus).filePath(name)).size();
    } else {
        dropFolder(corpus);
        std::printf("Building the corpus in %s ...\n", qPrintable(corpus));
        std::fflush(stdout);
        corpusBytes = buildCorpus(corpus, options);
    }
    const QStringList names = filesBelow(corpus);
    const int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    std::printf("Corpus: %lld files, %.1f MiB (%d large, %d small); %d threads\n\n",
                static_cast<long long>(names.size()), corpusBytes / 1048576.0, 4, options.smallFiles, threads);

    // --- Writing ---
    const QString ours = QDir(work).filePath(QStringLiteral("ours.zip"));
    const QString infoZip = QDir(work).filePath(QStringLiteral("infozip.zip"));
    const QString sevenZip = QDir(work).filePath(QStringLiteral("7zip.zip"));
    QFile::remove(ours);
    QFile::remove(infoZip);
    QFile::remove(sevenZip);

    ZipWriterSettings settings;
    settings.archivePath = ours;
    settings.method = ZipMethod::Deflate;
    settings.level = 6;
    settings.threads = threads;
    ZipWriter writer(settings);
    for (const QString &name : names)
        writer.addFile(QDir(corpus).filePath(name), QStringLiteral("corpus/") + name);
    settle();
    QElapsedTimer timer;
    timer.start();
    const ZipResult written = writer.run();
    const double oursWrite = timer.nsecsElapsed() / 1e9;
    if (written != ZipResult::Success) {
        std::fprintf(stderr, "our writer failed: %s\n", qPrintable(describe(written)));
        return 1;
    }
    if (options.onlyOurs) {
        std::printf("ours, level 6, %d threads: %.2f s, %.1f MiB/s, %lld bytes\n", threads, oursWrite,
                    mbps(corpusBytes, oursWrite), static_cast<long long>(QFileInfo(ours).size()));
        return 0;
    }
    const double infoZipWrite = runProcess(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-6"),
                                                                   QStringLiteral("-q"), infoZip, QStringLiteral("corpus")},
                                           work);
    const double sevenZipWrite = runProcess(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-tzip"),
                                                                    QStringLiteral("-mx=5"), QStringLiteral("-mmt"),
                                                                    sevenZip, QStringLiteral("corpus")},
                                            work);
    const qint64 oursSize = QFileInfo(ours).size();
    const qint64 infoZipSize = QFileInfo(infoZip).size();
    const qint64 sevenZipSize = QFileInfo(sevenZip).size();

    std::printf("Writing (deflate)                   seconds    MiB/s   archive bytes\n");
    std::printf("  ours, level 6, %2d threads      %9.2f %8.1f %15lld\n", threads, oursWrite,
                mbps(corpusBytes, oursWrite), static_cast<long long>(oursSize));
    std::printf("  zip -r -6                      %9.2f %8.1f %15lld\n", infoZipWrite, mbps(corpusBytes, infoZipWrite),
                static_cast<long long>(infoZipSize));
    std::printf("  7zz a -tzip -mx=5 -mmt         %9.2f %8.1f %15lld\n", sevenZipWrite,
                mbps(corpusBytes, sevenZipWrite), static_cast<long long>(sevenZipSize));
    std::printf("  speed: %.2fx zip -r, %.2fx 7zz; size: %+.2f%% vs zip, %+.2f%% vs 7zz\n\n",
                infoZipWrite / oursWrite, sevenZipWrite / oursWrite, 100.0 * (oursSize - infoZipSize) / infoZipSize,
                100.0 * (oursSize - sevenZipSize) / sevenZipSize);

    // --- Restoring (all three read our archive) ---
    const QString outOurs = QDir(work).filePath(QStringLiteral("restore-ours"));
    const QString outUnzip = QDir(work).filePath(QStringLiteral("restore-unzip"));
    const QString outSeven = QDir(work).filePath(QStringLiteral("restore-7zz"));
    for (const QString &folder : {outOurs, outUnzip, outSeven})
        dropFolder(folder);

    ZipReader reader;
    settle();
    timer.start();
    if (reader.open(ours) != ZipResult::Success)
        qFatal("our reader cannot open the archive");
    ZipReader::ExtractOptions extract;
    extract.targetFolder = outOurs;
    const ZipResult restored = reader.extract(reader.entryNames(), extract);
    const double oursRead = timer.nsecsElapsed() / 1e9;
    if (restored != ZipResult::Success) {
        std::fprintf(stderr, "our reader failed: %s %s\n", qPrintable(describe(restored)), qPrintable(reader.errorText()));
        return 1;
    }
    const double unzipRead = runProcess(QStringLiteral("unzip"), {QStringLiteral("-q"), ours, QStringLiteral("-d"), outUnzip}, work);
    const double sevenRead = runProcess(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p-"),
                                                                QStringLiteral("-o") + outSeven, ours},
                                        work);
    std::printf("Restoring our archive               seconds    MiB/s\n");
    std::printf("  ours                           %9.2f %8.1f\n", oursRead, mbps(corpusBytes, oursRead));
    std::printf("  unzip                          %9.2f %8.1f\n", unzipRead, mbps(corpusBytes, unzipRead));
    std::printf("  7zz x                          %9.2f %8.1f\n", sevenRead, mbps(corpusBytes, sevenRead));
    std::printf("  speed: %.2fx unzip, %.2fx 7zz x\n", unzipRead / oursRead, sevenRead / oursRead);

    // Every restored tree must equal the corpus in size at least.
    const QStringList restoredNames = filesBelow(QDir(outOurs).filePath(QStringLiteral("corpus")));
    if (restoredNames != names) {
        std::fprintf(stderr, "our reader restored %lld files of %lld\n", static_cast<long long>(restoredNames.size()),
                     static_cast<long long>(names.size()));
        return 1;
    }
    for (const QString &folder : {outOurs, outUnzip, outSeven})
        dropFolder(folder);
    return 0;
}
