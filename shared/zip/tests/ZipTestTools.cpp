#include "zip/tests/ZipTestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

namespace quorin::zip::test {

int run(const QString &program, const QStringList &arguments, const QString &workingFolder,
        const QByteArray &input)
{
    QProcess p;
    p.setWorkingDirectory(workingFolder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return -1;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return -1;
    const QByteArray output = p.readAll();
    if (p.exitCode() != 0)
        qWarning("%s: %s", qPrintable(program), output.constData());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray pseudoRandom(int size, unsigned seed)
{
    QByteArray data(size, '\0');
    unsigned x = seed * 2654435761U + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245U + 12345U;
        data[i] = static_cast<char>(x >> 16);
    }
    return data;
}

std::vector<SampleFile> sampleFiles()
{
    const QDateTime base(QDate(2024, 3, 9), QTime(14, 30, 10));
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += "line " + QByteArray::number(i) + " of a compressible text file\n";
    return {
        {QStringLiteral("a.txt"), text, base, 0640},
        {QStringLiteral("sub/b.bin"), pseudoRandom(150000, 7), base.addSecs(-86400 * 400), 0600},
        {QStringLiteral("sub/deep/run.sh"), QByteArray("#!/bin/sh\necho hi\n"), base.addSecs(3600),
         0755},
        {QStringLiteral("sub/empty"), QByteArray(), base.addSecs(-2), 0444},
    };
}

void writeSamples(const QString &root, const std::vector<SampleFile> &files)
{
    for (const SampleFile &f : files) {
        const QString path = QDir(root).filePath(f.name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(f.contents);
        out.flush(); // a buffered write landing at close() would move the time again
        out.setFileTime(f.modified, QFileDevice::FileModificationTime);
        out.close();
        ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(f.mode));
    }
}

QStringList filesUnder(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(root).relativeFilePath(it.next()));
    names.sort();
    return names;
}

void RecordingEvents::progress(const ZipProgress &p)
{
    progressReports.push_back(p);
    if (onProgress)
        onProgress(p);
}

bool RecordingEvents::insertDisk(int diskNumber, const QString &partPath)
{
    disksAsked.push_back(diskNumber);
    return diskAnswer(diskNumber, partPath);
}

std::optional<QString> RecordingEvents::password(const QString &, bool previousWasWrong)
{
    passwordAskedAfterWrong.push_back(previousWasWrong);
    if (passwordAnswers.empty())
        return std::nullopt;
    const QString answer = passwordAnswers.front();
    passwordAnswers.erase(passwordAnswers.begin());
    return answer;
}

bool RecordingEvents::replaceFile(const ZipEntryInfo &entry, const QString &)
{
    replaceAsked.append(entry.name);
    return replaceAnswer(entry.name);
}

void RecordingEvents::fileDone(const ZipEntryInfo &entry, const QString &)
{
    done.append(entry.name);
}
void RecordingEvents::fileSkipped(const ZipEntryInfo &entry, const QString &)
{
    skipped.append(entry.name);
}

void RecordingEvents::fileFailed(const QString &entryName, ZipResult result, const QString &)
{
    failed.append(entryName);
    failures.push_back(result);
}

} // namespace quorin::zip::test
