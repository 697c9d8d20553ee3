/*
 * Builds and reads the snapshot script's device lines and checks the names of snapshot folders, so
 * that the helper and the engine share one format. Each volume position gets one symbol character.
 * parseDeviceLines turns a script into (symbol, path) pairs. runTokenOf, deviceFolderName and
 * isRunDevice together decide whether a named device path was made for the current run.
 */
#include "shadow/ShadowScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace quorin::shadow::ShadowScript {

namespace {
const QByteArray LinePrefix = QByteArrayLiteral("SET SHADOW_DEVICE_");
}

const QString &deviceSymbols()
{
    static const QString symbols = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return symbols;
}

// Position 0 gives '1' and position 9 gives 'A'; from position 35 on there is no symbol.
std::optional<QChar> symbolFor(int volumeIndex)
{
    if (volumeIndex < 0 || volumeIndex >= deviceSymbols().size())
        return std::nullopt;
    return deviceSymbols().at(volumeIndex);
}

std::optional<int> indexOfSymbol(QChar symbol)
{
    const auto index = deviceSymbols().indexOf(symbol);
    if (index < 0)
        return std::nullopt;
    return static_cast<int>(index);
}

QString deviceLine(QChar symbol, const QString &devicePath)
{
    return QString::fromLatin1(LinePrefix) + symbol + QLatin1Char('=') + devicePath;
}

std::vector<DeviceLine> parseDeviceLines(const QByteArray &scriptText)
{
    std::vector<DeviceLine> lines;
    // Each line is a copy, so chopping the carriage return leaves the script text untouched.
    for (QByteArray line : scriptText.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The prefix, one character, "=": the path starts at the 21st character.
        if (!line.startsWith(LinePrefix))
            continue;
        const QString text = QString::fromUtf8(line);
        // The prefix is ASCII, so byte and character positions agree up to the symbol; "SET
        // SHADOW_DEVICE_1=" still passes, with an empty path.
        if (text.size() < LinePrefix.size() + 2 ||
            text.at(LinePrefix.size() + 1) != QLatin1Char('='))
            continue;
        lines.push_back({text.at(LinePrefix.size()), text.mid(LinePrefix.size() + 2)});
    }
    return lines;
}

std::vector<DeviceLine> readDeviceLines(const QString &scriptPath)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseDeviceLines(file.readAll());
}

QString runTokenOf(const QString &scriptPath)
{
    // For "/x/run-Ab12Cd/script" the token is "run-Ab12Cd".
    const QString token = QFileInfo(scriptPath).absoluteDir().dirName();
    if (token.isEmpty() || token.startsWith(QLatin1Char('.')))
        return {};
    for (const QChar c : token) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!safe)
            return {};
    }
    return token;
}

QString deviceFolderName(const QString &runToken, QChar symbol)
{
    return runToken + QLatin1Char('-') + symbol;
}

bool isRunDevice(const QString &devicePath, const QString &runToken, QChar symbol)
{
    // An empty token or an unknown symbol is rejected before the filesystem is touched.
    if (runToken.isEmpty() || !indexOfSymbol(symbol))
        return false;
    // A path such as "/a/../b" differs from its cleaned form, so it is refused.
    if (!QDir::isAbsolutePath(devicePath) || QDir::cleanPath(devicePath) != devicePath)
        return false;
    if (QFileInfo(devicePath).fileName() != deviceFolderName(runToken, symbol))
        return false;
    struct stat info
    {
    };
    // lstat does not follow links: a link to a folder reports itself as a link, so S_ISDIR fails.
    if (::lstat(QFile::encodeName(devicePath).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

} // namespace quorin::shadow::ShadowScript
