/*
 * Appends each error report as one tab-separated line to the program's error log, or to standard
 * error when the log cannot be written. instance() gives the shared object whose mutex orders the
 * writes of this process.
 */
#include "job/cErrorReporter.h"

#include "core/QuorinPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

namespace quorin {

namespace {

// One report is one line, whatever the texts hold.
QString oneLine(QString text)
{
    // The pair "\r\n" is replaced first so that it becomes one blank, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

cErrorReporter &cErrorReporter::instance()
{
    // A function-local static, created on first call; C++ makes that creation thread-safe.
    static cErrorReporter shared;
    return shared;
}

QString cErrorReporter::LogFile()
{
    return QuorinPaths::dataPath(QStringLiteral("error.log"));
}

void cErrorReporter::ReportError(bool fromModule, const QString &error, const QString &moduleName,
                                 const QString &procedureName, const QString &extraText)
{
    try {
        // E.g. "<ISO time>\tpid 412\tmodule\tcJobStore.Load\t<error>", followed by a further tab
        // and the extra text only when there is one.
        const QString line =
            QStringLiteral("%1\tpid %2\t%3\t%4.%5\t%6%7\n")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
                .arg(QCoreApplication::applicationPid())
                .arg(fromModule ? QStringLiteral("module") : QStringLiteral("window"))
                .arg(oneLine(moduleName), oneLine(procedureName), oneLine(error),
                     extraText.isEmpty() ? QString() : QStringLiteral("\t") + oneLine(extraText));
        const QByteArray bytes = line.toUtf8();
        // The line is built before the lock is taken. The lock keeps this process's threads from
        // writing at the same time.
        const std::lock_guard lock(m_mutex);
        // The owner-only permissions take effect only when open creates the file.
        QFile log(LogFile());
        // Append mode: reports of several programs interleave whole lines.
        const bool logged = log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                                     QFile::ReadOwner | QFile::WriteOwner) &&
                            log.write(bytes) == bytes.size() && log.flush();
        // When open, write or flush fails, the same bytes go to stderr.
        if (!logged) {
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
            std::fflush(stderr);
        }
    } catch (...) {
        // An error handler must not fail because the log cannot be written.
    }
}

} // namespace quorin
