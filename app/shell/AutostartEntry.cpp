#include "shell/AutostartEntry.h"

#include "core/QuorinPaths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

#include <unistd.h>

namespace quorin::AutostartEntry {

namespace {

// One argument of an Exec line: in double quotes, with `"`, "`", "$" and "\" escaped by a
// backslash; then the value's own escaping doubles every backslash, and "%" becomes "%%".
QString execArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

} // namespace

QString Path()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return QDir(config).filePath(QStringLiteral("autostart/Ferrovale.desktop"));
}

QString Contents(const QString &schedulerProgram)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorin Ferrovale Schedule\n"
                          "Comment=Starts the Quorin backup schedule five minutes after login\n"
                          "Exec=%1 /WAIT\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(schedulerProgram));
}

bool Create()
{
    const QString path = Path();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(Contents(QuorinPaths::installPath(QStringLiteral("QuorinSchedule"))).toUtf8());
    return file.commit();
}

bool Remove()
{
    const QString path = Path();
    if (path.isEmpty())
        return true;
    // No entry, or no folder that could hold one, is as good as a removed entry.
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT ||
           errno == ENOTDIR;
}

} // namespace quorin::AutostartEntry
