#pragma once
// Errors of the windows (and of the classes below them) go to the error log (cErrorReporter)
// under the procedure's real name, taken from the caller's source location: "frmStart" and
// "pMenuCopyJob" for a failure in quorin::frmStart::pMenuCopyJob.
//
// Never throws.

#include <QString>

#include <exception>
#include <source_location>

namespace quorin::kit {

// The class (or namespace) and function names of a source location's function.
struct ProcedureName
{
    QString module;
    QString procedure;
};
ProcedureName procedureOf(const std::source_location &where);

// Reports the error as coming from a window (cErrorReporter's flag false).
void ReportWindowError(const QString &error,
                       const std::source_location &where = std::source_location::current());
void ReportWindowError(const std::exception &error,
                       const std::source_location &where = std::source_location::current());
// Reports the error as coming from a class that is no window (cErrorReporter's flag true).
void ReportModuleError(const QString &error,
                       const std::source_location &where = std::source_location::current());

} // namespace quorin::kit
