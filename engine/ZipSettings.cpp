/*
 * Fills the archive writer's settings from a backup job, one function for each group of fields.
 * These groups are which files are taken and whether their archive bits are cleared, the
 * compression method and level, the encryption and password, how the archive is split or spanned,
 * the self-restoring stub and its texts, and the exclusions. Each function sets only its own
 * fields, so they may be applied to one settings object in any order.
 */
#include "engine/ZipSettings.h"

#include "engine/FileAttributes.h"

#include "core/QuorinPaths.h"
#include "core/SelectionEntry.h"
#include "core/WildcardPattern.h"

#include <QDir>
#include <QFileInfo>

namespace quorin::engine {

void pApplyBackupMethod(const cBackupJob &job, zip::ZipWriterSettings &settings,
                        bool &resetArchiveBit)
{
    // Differential and Incremental take only files whose archive bit is set, and only Full and
    // Incremental clear bits. A file therefore keeps being taken by Differential runs until one of
    // those two runs clears its bit. Any method not listed is treated as Full.
    switch (job.Method()) {
    case BackupMethod::Copy:
        settings.requiredAttributes = 0;
        resetArchiveBit = false;
        break;
    case BackupMethod::Differential:
        settings.requiredAttributes = FileAttributes::Archive;
        resetArchiveBit = false;
        break;
    case BackupMethod::Incremental:
        settings.requiredAttributes = FileAttributes::Archive;
        resetArchiveBit = true;
        break;
    case BackupMethod::Full:
    default:
        settings.requiredAttributes = 0;
        resetArchiveBit = true;
        break;
    }
}

void pApplyCompressionLevel(const cBackupJob &job, zip::ZipWriterSettings &settings)
{
    // The levels are on deflate's 1 to 9 scale. MaximumEnhanced switches to bzip2, and any level
    // not listed stores the entries uncompressed.
    switch (job.CompressionLevel()) {
    case CompressionLevel::Fastest:
        settings.method = zip::ZipMethod::Deflate;
        settings.level = 1;
        break;
    case CompressionLevel::Normal:
        settings.method = zip::ZipMethod::Deflate;
        settings.level = 6;
        break;
    case CompressionLevel::MaximumPortable:
        settings.method = zip::ZipMethod::Deflate;
        settings.level = 9;
        break;
    case CompressionLevel::MaximumEnhanced:
        settings.method = zip::ZipMethod::Bzip2;
        settings.level = 9;
        break;
    case CompressionLevel::StoreOnly:
    default:
        // Deflate at level 0 stores: the entries are kept as they are.
        settings.method = zip::ZipMethod::Store;
        settings.level = 0;
        break;
    }
}

void pApplyEncryption(const cBackupJob &job, zip::ZipWriterSettings &settings)
{
    // Any method not listed gets AES-256. The password is copied whatever the method.
    switch (job.EncryptionMethod()) {
    case EncryptionMethod::ZipCrypto:
        settings.encryption = zip::ZipEncryption::Traditional;
        break;
    case EncryptionMethod::Aes128:
        settings.encryption = zip::ZipEncryption::Aes128;
        break;
    case EncryptionMethod::Aes192:
        settings.encryption = zip::ZipEncryption::Aes192;
        break;
    default:
        settings.encryption = zip::ZipEncryption::Aes256;
        break;
    }
    settings.password = job.Password();
}

void pApplySplitSettings(const cBackupJob &job, zip::ZipWriterSettings &settings)
{
    // Both fields are reset first, so a job without splitting keeps nothing from an earlier call.
    // A removable disk always spans. A folder splits into parts of SplitBytes() whenever a split
    // code is set. A CD/DVD spans for AvailableSpace and otherwise splits like a folder. An FTP
    // server never splits.
    settings.partSize = 0;
    settings.spanned = false;
    switch (job.DestinationKind()) {
    case DestinationKind::RemovableDisk:
        settings.spanned = true;
        break;
    case DestinationKind::Folder:
        if (job.SplitCode() != SplitCode::None)
            settings.partSize = job.SplitBytes();
        break;
    case DestinationKind::CdDvd:
        if (job.SplitCode() == SplitCode::AvailableSpace)
            settings.spanned = true;
        else if (job.SplitCode() != SplitCode::None)
            settings.partSize = job.SplitBytes();
        break;
    case DestinationKind::FtpServer:
    default:
        break;
    }
}

void pApplySelfRestore(zip::ZipWriterSettings &settings)
{
    // The stub reads its texts by these keys; defaultpassword and iconfile are set empty.
    settings.stubPath = QuorinPaths::installPath(QStringLiteral("qorsfx32.bin"));
    settings.stubTexts = {
        {QStringLiteral("button0"), QStringLiteral("OK")},
        {QStringLiteral("button1"), QStringLiteral("Cancel")},
        {QStringLiteral("string1"), QStringLiteral("Quorin Ferrovale Self-Restorer")},
        {QStringLiteral("message3"),
         QStringLiteral("Welcome to Quorin Ferrovale Self-Restorer. This program will restore some "
                        "files onto your system.")},
        {QStringLiteral("message5"),
         QStringLiteral("Select the folder where you want to restore the files to.")},
        {QStringLiteral("message9"),
         QStringLiteral("Are you sure you want to abort the restore process?")},
        {QStringLiteral("message12"), QStringLiteral("Restoring file:")},
        {QStringLiteral("message6"), QStringLiteral("Password:")},
        {QStringLiteral("defaultpassword"), QString()},
        {QStringLiteral("iconfile"), QString()},
    };
}

void pApplyExcludeList(const cFileSelection &selection, zip::ZipWriterSettings &settings)
{
    settings.excludes.clear();
    for (const QString &line : selection.ExcludeEntries()) {
        const QString path = SelectionEntry::parse(line).path.trimmed();
        if (path.isEmpty())
            continue;
        // A folder without a pattern leaves out everything below it.
        if (!WildcardPattern::hasWildcards(path) && path.startsWith(QLatin1Char('/')) &&
            QFileInfo(path).isDir())
            settings.excludes.append(WildcardPattern(QDir::cleanPath(path) + QStringLiteral("/*")));
        else
            settings.excludes.append(WildcardPattern(path));
    }
}

QList<cGlobalExclude> pBuildGlobalExcludes()
{
    // The global excludes are AutoExcludes() unchanged.
    return AutoExcludes();
}

} // namespace quorin::engine
