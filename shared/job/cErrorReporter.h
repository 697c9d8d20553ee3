#pragma once
// The one object per program to which every error handler reports. Each report is appended
// as one line to "error.log" in the data folder (mode 0600), with the time, the process id,
// where it happened and the error text.
//
// It writes exactly what it is given: callers pass the error, the module or class name and the
// procedure name, never a password (no error text of ours contains one).

#include <QString>

#include <mutex>

namespace quorin {

class cErrorReporter
{
public:
    // The program's shared object, created on first use.
    static cErrorReporter &instance();

    // fromModule: true from modules and classes, false from windows and pages.
    // Never throws. A report that cannot be added to the log (a full disk, a log that is no
    // file) goes to the standard error output instead, so it is never lost without a trace.
    void ReportError(bool fromModule, const QString &error, const QString &moduleName,
                     const QString &procedureName, const QString &extraText = {});

    // The log file ("error.log" in the data folder).
    static QString LogFile();

private:
    cErrorReporter() = default;
    std::mutex m_mutex;
};

} // namespace quorin
