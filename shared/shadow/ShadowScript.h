#pragma once
// The script file through which the snapshot helper tells the engine where it put its
// snapshots, and the names of the snapshot folders. Both sides use these helpers, so the
// helper writes exactly what the engine reads.
//
// A device line is "SET SHADOW_DEVICE_", one character, "=" and the device path to the end
// of the line. The character names the volume the device belongs to: the n-th volume of the
// helper's command line has the n-th character of deviceSymbols() ("1".."9", then "A".."Z").
// So a helper that snapshotted only some volumes still ties each device to its volume.
//
// A snapshot folder made for one run is named "<run token>-<symbol>", where the run token is
// the name of the private folder that holds the run's script. The engine uses a device only
// when its folder carries that name, is a real folder (not a link) and belongs to this user.

#include <QString>

#include <optional>
#include <vector>

namespace quorin::shadow::ShadowScript {

inline constexpr int MaxVolumes = 35;

// The helper's exit code when the filesystem of no volume can hold a snapshot: a later try
// could do no better.
inline constexpr int NoSnapshotPossibleExitCode = 5;

// "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
const QString &deviceSymbols();
// The symbol of the volume at a zero-based position, or nothing past the last symbol.
std::optional<QChar> symbolFor(int volumeIndex);
// The zero-based volume position of a symbol, or nothing for a character that is none.
std::optional<int> indexOfSymbol(QChar symbol);

// "SET SHADOW_DEVICE_" + symbol + "=" + path
QString deviceLine(QChar symbol, const QString &devicePath);

struct DeviceLine
{
    QChar symbol;
    QString path;
};
// The device lines of a script text, in file order. Only lines that begin with the exact
// words "SET SHADOW_DEVICE_" count; the path runs from the character after "=" to the end of
// the line (a trailing carriage return is not part of it). Other lines are skipped.
std::vector<DeviceLine> parseDeviceLines(const QByteArray &scriptText);
// The same, read from a file; a missing or unreadable file has no lines.
std::vector<DeviceLine> readDeviceLines(const QString &scriptPath);

// The run token of a script: the name of the folder that holds it, when that name is safe
// for a folder name (letters, digits, ".", "_", "-", not starting with "."); else empty.
QString runTokenOf(const QString &scriptPath);
// "<run token>-<symbol>"
QString deviceFolderName(const QString &runToken, QChar symbol);

// True when a device path may be read for the volume with this symbol in this run: an
// absolute, clean path whose last name is deviceFolderName(runToken, symbol) and that is a
// folder (not a symbolic link) owned by the current user.
bool isRunDevice(const QString &devicePath, const QString &runToken, QChar symbol);

} // namespace quorin::shadow::ShadowScript
