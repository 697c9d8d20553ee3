#pragma once
// Helpers of the writer's tests: a small fixture tree, the independent zip tools
// (7-Zip, Info-ZIP unzip, libzip), comparison of restored files, recording events.

#include "zip/ZipWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

#include <sys/stat.h>

// Test failures show texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace quorin::zip::writertest {

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs a program without a shell, in a UTF-8 locale; exitCode -1 when it did not finish.
ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutSeconds = 300);

QByteArray noise(qsizetype size, unsigned seed);
QByteArray text(qsizetype size);

struct FixtureFile
{
    QString name; // relative, also the entry name
    QByteArray contents;
    QDateTime modified; // odd seconds: only the extended timestamp keeps them
};

// An empty file, compressible and incompressible files on both sides of the piece size,
// a non-ASCII name and nested folders.
std::vector<FixtureFile> fixtureFiles();
// Writes the files below root and adds them to the writer under their names.
void writeFixture(const QString &root, const std::vector<FixtureFile> &files);
void addFixture(ZipWriter &writer, const QString &root, const std::vector<FixtureFile> &files);

// Compares the restored tree with the fixture: bytes and modification times. Empty when equal.
QString compareRestored(const QString &restoredRoot, const std::vector<FixtureFile> &files);
// Extracts with 7-Zip (the password given with -p, "-" when there is none) and compares.
// Empty when fine.
QString checkWithSevenZip(const QString &archive, const QString &password, const QString &target,
                          const std::vector<FixtureFile> &files);
// Opens the archive with libzip (consistency checks on) and reads every entry. Empty when fine.
QString checkWithLibzip(const QString &archive, const QString &password,
                        const std::vector<FixtureFile> &files);
// Extracts with our reader and compares. Empty when fine.
QString checkWithOurReader(const QString &archive, const QString &password, const QString &target,
                           const std::vector<FixtureFile> &files);

// Every file below a folder (relative names, hidden ones too).
QStringList filesBelow(const QString &root);

// Opens real files; the file at path goes through two seams where a test changes it while the
// writer reads it: beforeOpen, just before the writer opens it (after its look), and
// betweenReads, once, after the first of its pieces was read. Every read of the file returns
// only once betweenReads is over, so the change comes before its last piece is read in full,
// whatever the order the pieces are read in.
class SeamOpener : public ZipSourceOpener
{
public:
    QString path;
    std::function<void()> beforeOpen;
    std::function<void()> betweenReads;

    std::unique_ptr<ZipSourceFile> open(const QString &sourcePath) override;
};

// Records the events as lines, in order.
class RecordingEvents : public ZipWriterEvents
{
public:
    QStringList lines;
    // The input each event about a file carried, as "<event> <input> <file name>", in order.
    QStringList inputs;
    std::vector<ZipFileStatus> finished;
    std::vector<ZipGlobalStatus> progress;
    std::vector<int> disksAsked;
    std::function<void(QString &, const QString &, bool &)> onPreprocess;
    bool keepsNames = true; // false where onPreprocess renames
    bool keepsEntryNames() const override { return keepsNames; }
    std::function<void(const ZipFileStatus &)> onFileStatus;
    std::function<void(const QString &, const struct stat &)> onLooked;
    std::function<bool(int)> diskAnswer = [](int) {
        return true;
    };

    void preprocessingFile(std::size_t input, QString &entryName, const QString &sourcePath,
                           bool &excluded) override;
    void fileLookedAt(std::size_t input, const QString &sourcePath,
                      const struct stat &info) override
    {
        noteInput("looked", input, sourcePath);
        if (onLooked)
            onLooked(sourcePath, info);
    }
    void fileStatus(const ZipFileStatus &status) override;
    void globalStatus(const ZipGlobalStatus &status) override;
    bool insertDisk(int diskNumber) override;
    void replacingFile(std::size_t input, const QString &entryName,
                       const QString &sourcePath) override;
    void skippingFile(std::size_t input, const QString &sourcePath, SkipReason reason,
                      const QString &text) override;
    void warning(std::size_t input, const QString &entryName, ZipWarning code,
                 const QString &text) override;

private:
    void noteInput(const char *event, std::size_t input, const QString &path);
};

} // namespace quorin::zip::writertest
