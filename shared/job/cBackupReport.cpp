/*
 * Writes one text report per backup run into the data folder's reports folder, and lists or
 * deletes a job's earlier reports. listReports is the only code that recognises a job's report
 * names, and both GetReports and ClearReports go through it, so an invalid job name gives them an
 * empty list instead of an exception. CreateReport picks a stamp and the first free counter for
 * the file name. Every header, line and summary text then reaches the open file through write().
 * The clock supplies the start, end and line times, and the error and warning counters kept by
 * WriteLine feed the summary.
 */
#include "job/cBackupReport.h"

#include "core/JobNameRules.h"
#include "core/QuorinPaths.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace quorin {

namespace {

// The same pattern as cBackupJob::TimeStampFormat. It is used both to check the job's stamp and to
// make a stamp from the clock.
const QString StampFormat = QStringLiteral("yyyyMMddhhmmss");

QString reportsFolder()
{
    return QuorinPaths::dataSubFolder(QStringLiteral("reports"));
}

// One report found on disk; counter is 1 when the name has no "_N" part.
struct ReportName
{
    QString fileName;
    QString stamp;
    int counter;
};

// The job's report files with their stamps, oldest first.
std::vector<ReportName> listReports(const QString &jobName)
{
    std::vector<ReportName> found;
    if (!JobNameRules::isValid(jobName))
        return found;
    // The job name is escaped so its dots and other characters match literally, and exactly 14
    // digits must follow it. A report of another job named "<JobName>.x" therefore never matches,
    // which keeps ClearReports to this job's files.
    const QRegularExpression pattern(QStringLiteral("^%1\\.(\\d{14})(?:_(\\d+))?\\.txt$")
                                         .arg(QRegularExpression::escape(jobName)));
    const QStringList names = QDir(reportsFolder()).entryList(QDir::Files);
    for (const QString &name : names) {
        const auto match = pattern.match(name);
        if (match.hasMatch())
            found.push_back({name, match.captured(1),
                             match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()});
    }
    // Every stamp has 14 digits, so text order is time order. Reports of the same second are
    // ordered by counter, e.g. "_2" (2) after the plain name (1).
    std::sort(found.begin(), found.end(), [](const ReportName &a, const ReportName &b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.counter < b.counter;
    });
    return found;
}

QString destinationText(const cBackupJob &job)
{
    switch (job.DestinationKind()) {
    case DestinationKind::Folder:
        return QStringLiteral("folder %1").arg(job.DestinationPath());
    case DestinationKind::FtpServer:
        return QStringLiteral("FTP server %1, folder %2").arg(job.FTPHost(), job.FTPFolder());
    case DestinationKind::CdDvd:
        return QStringLiteral("CD/DVD %1").arg(job.CDBurnerDrive());
    case DestinationKind::RemovableDisk:
        return QStringLiteral("removable disk %1").arg(job.DestinationPath());
    }
    return QStringLiteral("unknown");
}

QString methodText(BackupMethod method)
{
    switch (method) {
    case BackupMethod::Copy:
        return QStringLiteral("copy");
    case BackupMethod::Full:
        return QStringLiteral("full");
    case BackupMethod::Differential:
        return QStringLiteral("differential");
    case BackupMethod::Incremental:
        return QStringLiteral("incremental");
    }
    return QStringLiteral("full");
}

} // namespace

// Without a clock the report uses SystemClock.
cBackupReport::cBackupReport(std::shared_ptr<const Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{}

// Closes a report that is still open, so the file is also closed when a run ends by exception.
cBackupReport::~cBackupReport()
{
    CloseReport();
}

QString cBackupReport::ReportFolder()
{
    return reportsFolder() + QLatin1Char('/');
}

QStringList cBackupReport::GetReports(const QString &jobName)
{
    QStringList names;
    for (const ReportName &report : listReports(jobName))
        names << report.fileName;
    return names;
}

void cBackupReport::ClearReports(const QString &jobName)
{
    QDir folder(reportsFolder());
    for (const ReportName &report : listReports(jobName))
        folder.remove(report.fileName);
}

QString cBackupReport::ReportFileName(const QString &jobName, const QString &stamp, int number)
{
    // Number 1 has no counter part; number 3, for example, gives ".<stamp>_3.txt".
    // JobNameRules::fileName joins this to the job name and rejects unsafe names.
    const QString suffix = number == 1 ? QStringLiteral(".%1.txt").arg(stamp)
                                       : QStringLiteral(".%1_%2.txt").arg(stamp).arg(number);
    return JobNameRules::fileName(jobName, suffix);
}

void cBackupReport::CreateReport(const cBackupJob &job)
{
    // A report still open from an earlier call is closed first; the start time and the counters
    // are then reset for the new run.
    CloseReport();
    m_started = m_clock->now();
    // Only the value 1 asks for a summary; any other value turns it off.
    m_summary = job.RptSummary() == 1;
    m_errorLines = m_warningLines = 0;
    QString stamp = job.TimeStamp();
    // An empty or malformed BackupDate/BackupTime, as before the engine sets them, falls back to
    // the creation time.
    if (!QDateTime::fromString(stamp, StampFormat).isValid())
        stamp = m_started.toString(StampFormat);
    const QDir folder(reportsFolder());
    // Counters 1 to LastReportNumber are tried in order. NewOnly makes open fail for a name that
    // already exists, so the loop moves on to the next counter.
    for (int counter = 1; counter <= LastReportNumber; ++counter) {
        auto file =
            std::make_unique<QFile>(folder.filePath(ReportFileName(job.JobName(), stamp, counter)));
        // NewOnly: never append to or replace another run's report. Private from the start.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text,
                       QFile::ReadOwner | QFile::WriteOwner)) {
            m_file = std::move(file);
            return;
        }
        // A failed open where no file exists is a real failure (a missing folder, no permission),
        // so it throws at once instead of trying other numbers.
        if (!file->exists())
            throw ReportFileError(QStringLiteral("The report %1 cannot be created (%2).")
                                      .arg(file->fileName(), file->errorString())
                                      .toStdString());
    }
    throw ReportFileError("No free report name is left for this second.");
}

void cBackupReport::write(const QString &text)
{
    if (!m_file)
        throw ReportFileError("The report is not open.");
    // Each text becomes one UTF-8 line, and a write shorter than the line throws.
    const QByteArray bytes = text.toUtf8() + '\n';
    if (m_file->write(bytes) != bytes.size())
        throw ReportFileError(QStringLiteral("The report cannot be written (%1).")
                                  .arg(m_file->errorString())
                                  .toStdString());
}

void cBackupReport::WriteReportHeader(const cBackupJob &job)
{
    write(QStringLiteral("Quorin Ferrovale backup report"));
    write(QStringLiteral("Job: %1").arg(job.JobName()));
    // Newlines in the description become blanks so the field stays on one header line.
    if (!job.JobDescription().isEmpty())
        write(QStringLiteral("Description: %1")
                  .arg(QString(job.JobDescription()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    write(QStringLiteral("Method: %1").arg(methodText(job.Method())));
    write(QStringLiteral("Destination: %1").arg(destinationText(job)));
    write(QStringLiteral("Encrypted: %1")
              .arg(job.Encrypted() ? QStringLiteral("yes") : QStringLiteral("no")));
    write(QStringLiteral("Started: %1")
              .arg(m_started.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
}

void cBackupReport::WriteLine(const QString &text)
{
    // The markers may appear anywhere in the line, and a line holding both counts as an error and
    // as a warning.
    if (text.contains(QLatin1String("ERROR:")))
        ++m_errorLines;
    if (text.contains(QLatin1String("WARNING:")) || text.contains(QLatin1String("  warning: ")))
        ++m_warningLines;
    write(text);
}

void cBackupReport::WriteReportSummary()
{
    if (!m_summary)
        return;
    const QDateTime ended = m_clock->now();
    // The value is clamped to zero when the clock reads earlier than the start. For example, 3725
    // s gives 01:02:05. Hours are only padded to two digits, so 100 hours shows as 100.
    const qint64 seconds = std::max<qint64>(0, m_started.secsTo(ended));
    write(QString());
    write(QStringLiteral("Ended: %1").arg(ended.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    write(QStringLiteral("Duration: %1:%2:%3")
              .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
              .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    write(QStringLiteral("Errors: %1").arg(m_errorLines));
    write(QStringLiteral("Warnings: %1").arg(m_warningLines));
}

void cBackupReport::CloseReport()
{
    // Does nothing when no report is open, so a second call is harmless.
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

// The clock is read on each call, so the prefix carries the time at which the line is written.
QString cBackupReport::LinePrefix() const
{
    return m_clock->timeOfDay() + QLatin1Char(' ');
}

QString cBackupReport::ReportFile() const
{
    return m_file ? m_file->fileName() : QString();
}

} // namespace quorin
