// The archive module as a command, so that the benchmarks time it as a whole process
// beside the other zip tools (not a test: it prints nothing but failures).
//
//   zipbench write ARCHIVE FOLDER [--level L] [--method store|deflate|bzip2] [--threads T]
//                                 [--encryption none|traditional|aes128|aes192|aes256] [--password
//                                 P]
//       archives every file below FOLDER under "<FOLDER's name>/<relative path>"
//   zipbench extract ARCHIVE TARGET [--password P]   restores every entry below TARGET
//   zipbench test ARCHIVE [--password P]             reads every entry and checks it

#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>

using namespace quorin::zip;

namespace {

// Filled by parse(): the first bare word becomes the command and later bare words become paths, in
// order (ARCHIVE, then FOLDER or TARGET). A threads value of 0 is passed to the writer unchanged.
struct Options
{
    QString command;
    QStringList paths;
    ZipMethod method = ZipMethod::Deflate;
    int level = 6;
    int threads = 0;
    ZipEncryption encryption = ZipEncryption::None;
    QString password;
};

// Returns 2, the exit code for a bad command line, so callers can write return usage() directly.
int usage()
{
    std::fprintf(
        stderr,
        "usage: zipbench write ARCHIVE FOLDER [--level L] [--method store|deflate|bzip2]"
        " [--threads T] [--encryption none|traditional|aes128|aes192|aes256] [--password P]\n"
        "       zipbench extract ARCHIVE TARGET [--password P]\n"
        "       zipbench test ARCHIVE [--password P]\n");
    return 2;
}

// Starts at 1 to skip the program name. A flag takes the next argument only when one follows, and
// --method and --encryption take it only when it is a known word. Otherwise the flag reaches the
// "--" branch and parsing fails, so a trailing --level or "--method zstd" gives nothing. Numbers
// go through toInt, so "--level x" gives 0.
std::optional<Options> parse(const QStringList &args)
{
    Options options;
    const QHash<QString, ZipMethod> methods{{QStringLiteral("store"), ZipMethod::Store},
                                            {QStringLiteral("deflate"), ZipMethod::Deflate},
                                            {QStringLiteral("bzip2"), ZipMethod::Bzip2}};
    const QHash<QString, ZipEncryption> encryptions{
        {QStringLiteral("none"), ZipEncryption::None},
        {QStringLiteral("traditional"), ZipEncryption::Traditional},
        {QStringLiteral("aes128"), ZipEncryption::Aes128},
        {QStringLiteral("aes192"), ZipEncryption::Aes192},
        {QStringLiteral("aes256"), ZipEncryption::Aes256}};
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // The ++i consumes the value, so it is not read again as the command or a path.
        if (arg == QStringLiteral("--level") && hasValue)
            options.level = args[++i].toInt();
        else if (arg == QStringLiteral("--threads") && hasValue)
            options.threads = args[++i].toInt();
        else if (arg == QStringLiteral("--password") && hasValue)
            options.password = args[++i];
        else if (arg == QStringLiteral("--method") && hasValue && methods.contains(args[i + 1]))
            options.method = methods.value(args[++i]);
        else if (arg == QStringLiteral("--encryption") && hasValue &&
                 encryptions.contains(args[i + 1]))
            options.encryption = encryptions.value(args[++i]);
        else if (arg.startsWith(QStringLiteral("--")))
            return std::nullopt;
        else if (options.command.isEmpty())
            options.command = arg;
        else
            options.paths << arg;
    }
    return options;
}

int write(const Options &options)
{
    if (options.paths.size() != 2)
        return usage();
    // absolutePath resolves a relative FOLDER such as "." so that the prefix gets the folder's
    // real name.
    const QString root = QDir(options.paths[1]).absolutePath();
    // For FOLDER /data/photos, the file /data/photos/a/b.jpg is stored as photos/a/b.jpg. Sorting
    // the names makes the entry order independent of the directory listing order.
    const QString prefix = QFileInfo(root).fileName() + QLatin1Char('/');
    QStringList names;
    // Only files are listed, hidden ones included, so an empty folder gets no entry.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    names.sort();

    ZipWriterSettings settings;
    settings.archivePath = options.paths[0];
    settings.method = options.method;
    settings.level = options.level;
    settings.threads = options.threads;
    settings.encryption = options.encryption;
    settings.password = options.password;
    ZipWriter writer(settings);
    for (const QString &name : names)
        writer.addFile(QDir(root).filePath(name), prefix + name);
    // run() does the work for every queued file. On failure, the result's description and the
    // writer's problem text go to stderr and the exit code is 1.
    const ZipResult result = writer.run();
    if (result != ZipResult::Success) {
        std::fprintf(stderr, "zipbench: %s %s\n", qPrintable(describe(result)),
                     qPrintable(writer.problem()));
        return 1;
    }
    return 0;
}

int read(const Options &options)
{
    const bool extract = options.command == QStringLiteral("extract");
    // extract needs ARCHIVE and TARGET; test needs only ARCHIVE.
    if (options.paths.size() != (extract ? 2 : 1))
        return usage();
    ZipReader reader;
    // An empty password is never set on the reader.
    if (!options.password.isEmpty())
        reader.setPassword(options.password);
    ZipResult result = reader.open(options.paths[0]);
    // A failed open skips both extraction and testing. Extraction restores every entry name into
    // TARGET.
    if (result == ZipResult::Success && extract) {
        ZipReader::ExtractOptions extractOptions;
        extractOptions.targetFolder = options.paths[1];
        result = reader.extract(reader.entryNames(), extractOptions);
    } else if (result == ZipResult::Success) {
        result = reader.test();
    }
    if (result != ZipResult::Success) {
        std::fprintf(stderr, "zipbench: %s %s\n", qPrintable(describe(result)),
                     qPrintable(reader.errorText()));
        return 1;
    }
    return 0;
}

} // namespace

// Exit codes are 0 for success, 1 for an archive failure and 2 for a bad command line (an unknown
// command or flag, or the wrong number of paths).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options)
        return usage();
    if (options->command == QStringLiteral("write"))
        return write(*options);
    if (options->command == QStringLiteral("extract") || options->command == QStringLiteral("test"))
        return read(*options);
    return usage();
}
