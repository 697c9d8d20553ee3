#pragma once
// Helpers shared by the reader's tests: running the independent zip tools, building
// sample trees, and an events receiver that records what the reader reported.

#include "testsupport/TempTree.h"
#include "zip/ZipReaderEvents.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quorin::zip::test {

// Runs a program (no shell) in a folder; returns its exit code, -1 when it did not finish.
int run(const QString &program, const QStringList &arguments, const QString &workingFolder,
        const QByteArray &input = {});

struct SampleFile
{
    QString name;
    QByteArray contents;
    QDateTime modified;
    int mode;
};

// A few files in sub-folders, with even-second times and various permissions.
std::vector<SampleFile> sampleFiles();
// Writes the files under root (creating folders) with their times and modes.
void writeSamples(const QString &root, const std::vector<SampleFile> &files);
QByteArray pseudoRandom(int size, unsigned seed);
// Every file under root, relative names, sorted (hidden files included).
QStringList filesUnder(const QString &root);

class RecordingEvents : public ZipReaderEvents
{
public:
    std::vector<ZipProgress> progressReports;
    std::vector<int> disksAsked;
    std::vector<bool> passwordAskedAfterWrong;
    std::vector<QString> passwordAnswers; // consumed front to back; nothing once empty
    QStringList replaceAsked;
    std::function<bool(const QString &)> replaceAnswer = [](const QString &) {
        return true;
    };
    std::function<bool(int, const QString &)> diskAnswer = [](int, const QString &) {
        return false;
    };
    std::function<void(const ZipProgress &)> onProgress;
    QStringList done;
    QStringList skipped;
    QStringList failed;
    std::vector<ZipResult> failures;

    void progress(const ZipProgress &p) override;
    bool insertDisk(int diskNumber, const QString &partPath) override;
    std::optional<QString> password(const QString &entryName, bool previousWasWrong) override;
    bool replaceFile(const ZipEntryInfo &entry, const QString &targetPath) override;
    void fileDone(const ZipEntryInfo &entry, const QString &targetPath) override;
    void fileSkipped(const ZipEntryInfo &entry, const QString &targetPath) override;
    void fileFailed(const QString &entryName, ZipResult result, const QString &reason) override;
};

} // namespace quorin::zip::test
