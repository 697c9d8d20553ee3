/*
 * Maps each ZipResult to the sentence that reports and messages show. A value outside the listed
 * codes, such as one cast from a plain integer, gets an "Unknown result" sentence with its number
 * instead.
 */
#include "zip/ZipResult.h"

namespace quorin::zip {

QString describe(ZipResult result)
{
    // The switch has no default, so an enumerator without a case would fall through to the line
    // after it rather than match a catch-all.
    switch (result) {
    case ZipResult::Success:
        return QStringLiteral("Success.");
    case ZipResult::Aborted:
        return QStringLiteral("The operation was aborted.");
    case ZipResult::InsertDiskCancelled:
        return QStringLiteral("The request to insert a disk was cancelled.");
    case ZipResult::NothingToDo:
        return QStringLiteral("There are no files to process.");
    case ZipResult::FilesSkipped:
        return QStringLiteral("At least one file was skipped.");
    case ZipResult::WriteError:
        return QStringLiteral("The archive could not be written.");
    case ZipResult::DiskFull:
        return QStringLiteral("There is not enough space on the destination.");
    case ZipResult::ReadError:
        return QStringLiteral("A file could not be read.");
    case ZipResult::NotAnArchive:
        return QStringLiteral("The file is not a zip archive or is damaged.");
    case ZipResult::MissingPart:
        return QStringLiteral("A part of the archive is missing.");
    case ZipResult::CorruptData:
        return QStringLiteral("The archive's data is damaged.");
    case ZipResult::InvalidPassword:
        return QStringLiteral("The password is missing or wrong.");
    case ZipResult::UnsafeEntryName:
        return QStringLiteral("An entry name would place a file outside the target folder.");
    case ZipResult::UnsupportedFeature:
        return QStringLiteral("The archive uses a method this program cannot read.");
    case ZipResult::InvalidSettings:
        return QStringLiteral("The archive settings are not valid.");
    case ZipResult::SomeFilesFailed:
        return QStringLiteral("At least one file could not be processed.");
    case ZipResult::NotARegularFile:
        return QStringLiteral("The archive or one of its parts is not a regular file.");
    }
    // Reached only for a value none of the cases name, since every listed enumerator returns
    // above. For example, static_cast<ZipResult>(42) gives "Unknown result 42.".
    return QStringLiteral("Unknown result %1.").arg(static_cast<int>(result));
}

} // namespace quorin::zip
