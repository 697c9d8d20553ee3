#include "job/cBackupJob.h"

#include "job/cOSVersion.h"
#include "job/cProgramSettings.h"

#include "core/QuorinPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace quorin {

namespace {

// Listed part sizes: the largest whole number of bytes that surely fits the named medium.
// Floppies: their formatted FAT capacity; "n MB": n x 1 048 576; Zip disks: decimal megabytes
// (below their formatted capacity); CD-ROMs: mebibytes (below the disc's data capacity).
std::int64_t listedSplitBytes(SplitCode code)
{
    switch (code) {
    case SplitCode::Size1_2MB:
        return 1'213'952;
    case SplitCode::Size1_44MB:
        return 1'457'664;
    case SplitCode::Size2_88MB:
        return 2'939'904;
    case SplitCode::Size3MB:
        return 3LL * 1'048'576;
    case SplitCode::Size4MB:
        return 4LL * 1'048'576;
    case SplitCode::Size5MB:
        return 5LL * 1'048'576;
    case SplitCode::Zip100:
        return 100'000'000;
    case SplitCode::Zip250:
        return 250'000'000;
    case SplitCode::Cd640:
        return 640LL * 1'048'576;
    case SplitCode::Cd700:
        return 700LL * 1'048'576;
    default:
        return 0;
    }
}

// The staging folder in the temporary folder the settings name: the folder itself when it is
// missing (the engine makes it, private) or this user's with no other user allowed to write
// there, else a folder of ours inside it.
QString stagingFolderIn(const QString &folder)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return errno == ENOENT
                   ? folder
                   : QDir(folder).filePath(QStringLiteral("quorin-staging-%1").arg(::geteuid()));
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0022) == 0)
        return folder;
    return QDir(folder).filePath(QStringLiteral("quorin-staging-%1").arg(::geteuid()));
}

// The program settings as stored now, for the forms that do not take them from the caller.
cProgramSettings loadedSettings()
{
    cProgramSettings settings;
    settings.Load();
    return settings;
}

} // namespace

cBackupJob::cBackupJob()
{
    const auto code = cOSVersion().WindowsVersion();
    m_shadowCopy =
        (code == WindowsVersionCode::XP || code == WindowsVersionCode::Server2003) ? 1 : 0;
}

QString cBackupJob::TimeStampFormat()
{
    return QStringLiteral("yyyyMMddhhmmss");
}

QString cBackupJob::TimeStamp() const
{
    return m_backupDate + m_backupTime;
}

QString cBackupJob::MethodWord(BackupMethod method)
{
    switch (method) {
    case BackupMethod::Copy:
        return QStringLiteral("COPY");
    case BackupMethod::Differential:
        return QStringLiteral("DIFF");
    case BackupMethod::Incremental:
        return QStringLiteral("INCR");
    case BackupMethod::Full:
    default:
        return QStringLiteral("FULL");
    }
}

bool cBackupJob::UsesTimeStamp() const
{
    if (m_method == BackupMethod::Incremental)
        return true;
    switch (m_timeStampMode) {
    case ::quorin::TimeStampMode::KeepAll:
    case ::quorin::TimeStampMode::KeepVersions:
    case ::quorin::TimeStampMode::KeepDays:
        return true;
    default:
        return false;
    }
}

QString cBackupJob::ArchiveExtension() const
{
    return m_selfRestore == 1 ? QStringLiteral("run") : QStringLiteral("zip");
}

QString cBackupJob::ArchiveFolder(const cProgramSettings &settings) const
{
    switch (m_destinationKind) {
    case ::quorin::DestinationKind::FtpServer:
    case ::quorin::DestinationKind::CdDvd:
        // The archive is written locally first and then transferred.
        if (!settings.TempLocation().isEmpty())
            return stagingFolderIn(QDir::cleanPath(settings.TempLocation()));
        return QuorinPaths::dataSubFolder(QStringLiteral("staging"));
    default:
        return m_destinationPath.isEmpty() ? QString() : QDir::cleanPath(m_destinationPath);
    }
}

QString cBackupJob::ArchiveFolder() const
{
    return ArchiveFolder(loadedSettings());
}

QString cBackupJob::ArchiveMatchText(const cProgramSettings &settings) const
{
    const QString folder = ArchiveFolder(settings);
    return (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + m_jobName +
           QLatin1Char('.');
}

QString cBackupJob::ArchiveMatchText() const
{
    return ArchiveMatchText(loadedSettings());
}

QString cBackupJob::ArchiveFileName(const cProgramSettings &settings) const
{
    QString name = m_jobName + QLatin1Char('.');
    if (UsesTimeStamp())
        name += TimeStamp() + QLatin1Char('.');
    name += MethodWord() + QLatin1Char('.') + ArchiveExtension();
    return QDir(ArchiveFolder(settings)).filePath(name);
}

QString cBackupJob::ArchiveFileName() const
{
    return ArchiveFileName(loadedSettings());
}

QString cBackupJob::FTPRemoteFileName(const cProgramSettings &settings) const
{
    return QFileInfo(ArchiveFileName(settings)).fileName();
}

QString cBackupJob::FTPRemoteFileName() const
{
    return FTPRemoteFileName(loadedSettings());
}

bool cBackupJob::Encrypted() const
{
    return m_encryptionMethod != ::quorin::EncryptionMethod::None &&
           (!m_password.isEmpty() || m_passwordUnreadable);
}

QString cBackupJob::CDFolderName() const
{
    return m_jobName;
}

std::int64_t cBackupJob::SplitBytesFor(::quorin::SplitCode code, const QString &otherSize,
                                       SplitMetric otherMetric)
{
    if (code == ::quorin::SplitCode::Other) {
        const QString text = otherSize.trimmed();
        bool ok = false;
        const qulonglong digits = text.toULongLong(&ok);
        // Digits too many to count: as large a part as can be said.
        const bool tooLarge =
            !ok && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
        std::int64_t unit = 1;
        if (otherMetric == SplitMetric::KB)
            unit = 1024;
        else if (otherMetric == SplitMetric::MB)
            unit = 1'048'576;
        constexpr auto maxBytes = std::numeric_limits<std::int64_t>::max();
        std::int64_t bytes = 0;
        if (tooLarge)
            bytes = maxBytes;
        else if (!ok)
            bytes = 0; // no readable size: the smallest part the archive module takes
        else if (digits > static_cast<qulonglong>(maxBytes / unit))
            bytes = maxBytes;
        else
            bytes = static_cast<std::int64_t>(digits) * unit;
        return std::max(bytes, MinimumSplitBytes);
    }
    return listedSplitBytes(code);
}

std::int64_t cBackupJob::SplitBytes() const
{
    return SplitBytesFor(m_splitCode, m_splitOtherSize, m_splitOtherMetric);
}

} // namespace quorin
