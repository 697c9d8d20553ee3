/*
 * Turns a caller's source location into a module and a procedure name, then hands the error with
 * them to the shared cErrorReporter. The window and module variants differ only in the flag they
 * pass. The exception overload reports the exception's what() text as a window error.
 */
#include "kit/WindowErrors.h"

#include "job/cErrorReporter.h"

#include <QStringList>

namespace quorin::kit {

ProcedureName procedureOf(const std::source_location &where)
{
    // "void quorin::frmStart::pMenuCopyJob(const QString&)" -> "quorin::frmStart::pMenuCopyJob".
    QString name = QString::fromUtf8(where.function_name());
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open >= 0)
        name.truncate(open);
    // Keeps the last space-separated word, which drops a leading return type such as "void".
    name = name.section(QLatin1Char(' '), -1);
    const QStringList parts = name.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {QStringLiteral("Ferrovale"), QString()};
    // A single part (a function at global scope) gets "Ferrovale" as its module. Otherwise the
    // module is the part just before the function, so outer namespaces are dropped:
    // "quorin::frmStart::pMenuCopyJob" gives "frmStart".
    return {parts.size() > 1 ? parts[parts.size() - 2] : QStringLiteral("Ferrovale"), parts.last()};
}

namespace {

void report(bool fromModule, const QString &error, const std::source_location &where)
{
    const ProcedureName name = procedureOf(where);
    cErrorReporter::instance().ReportError(fromModule, error, name.module, name.procedure);
}

} // namespace

void ReportWindowError(const QString &error, const std::source_location &where)
{
    report(false, error, where);
}

void ReportModuleError(const QString &error, const std::source_location &where)
{
    report(true, error, where);
}

void ReportWindowError(const std::exception &error, const std::source_location &where)
{
    ReportWindowError(QString::fromUtf8(error.what()), where);
}

} // namespace quorin::kit
