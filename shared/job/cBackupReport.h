#pragma once
// The report of one backup run, and the list of a job's reports.
//
// Reports lie in the data folder's "reports" folder, one text file per run named
// "<JobName>.<yyyyMMddhhmmss>.txt" (the run's BackupDate and BackupTime, else the time the
// report was created), with "_2", "_3"... before ".txt" when a report of that second exists.
// A report never holds a password: the header names the job, its method and its destination only.
//
// For a run, in this order: CreateReport, WriteReportHeader, WriteLine (any number, each with
// LinePrefix() in front, put there by the caller), WriteReportSummary, CloseReport.
//
// Throws: CreateReport, WriteReportHeader, WriteLine and WriteReportSummary ReportFileError
// when the file cannot be made or written (CreateReport also std::invalid_argument for an
// unsafe job name). GetReports, ClearReports and CloseReport never throw.

#include "job/cBackupJob.h"

#include "core/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorin {

class ReportFileError : public std::runtime_error
{
public:
    explicit ReportFileError(const std::string &what) : std::runtime_error(what) {}
};

class cBackupReport
{
public:
    // The report reads the time only through its clock (real time without one).
    explicit cBackupReport(std::shared_ptr<const Clock> clock = {});
    ~cBackupReport();
    cBackupReport(const cBackupReport &) = delete;
    cBackupReport &operator=(const cBackupReport &) = delete;

    // Opens a new report file for a run of the job. Throws ReportFileError (or
    // std::invalid_argument for an unsafe job name).
    void CreateReport(const cBackupJob &job);
    void WriteReportHeader(const cBackupJob &job);
    // One line; the caller puts LinePrefix() in front when it wants one.
    void WriteLine(const QString &text);
    // Ends the report with the run's end time, duration and the number of error and warning
    // lines, when the job asks for a summary (RptSummary 1).
    void WriteReportSummary();
    void CloseReport();

    // The time of day and a blank, read before each line.
    QString LinePrefix() const;
    // The full path of the report being written (empty before CreateReport).
    QString ReportFile() const;

    // The file name of the job's report number `number` (from 1, up to LastReportNumber) of the
    // second `stamp`. Throws std::invalid_argument for an unsafe job name.
    static constexpr int LastReportNumber = 999;
    static QString ReportFileName(const QString &jobName, const QString &stamp, int number);
    // The reports folder, ending in "/": ReportFolder() + a name from GetReports() is a path.
    static QString ReportFolder();
    // The job's report file names, oldest first.
    static QStringList GetReports(const QString &jobName);
    // Deletes the job's reports, no other job's.
    static void ClearReports(const QString &jobName);

private:
    void write(const QString &text);

    std::shared_ptr<const Clock> m_clock;
    std::unique_ptr<QFile> m_file;
    QDateTime m_started;
    bool m_summary = true;
    int m_errorLines = 0;
    int m_warningLines = 0;
};

} // namespace quorin
