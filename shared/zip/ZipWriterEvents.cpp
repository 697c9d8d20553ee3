/*
 * Turns each skip reason and warning code into the short text that goes with skippingFile and
 * warning events, and gives a numbered fallback for values outside the enumeration.
 */
#include "zip/ZipWriterEvents.h"

namespace quorin::zip {

QString describe(SkipReason reason)
{
    switch (reason) {
    case SkipReason::Excluded:
        return QStringLiteral("in the excluded list");
    case SkipReason::RequiredAttributeMissing:
        return QStringLiteral("required attribute is not set");
    case SkipReason::CannotRead:
        return QStringLiteral("cannot read from this file");
    case SkipReason::NotARegularFile:
        return QStringLiteral("not a regular file");
    case SkipReason::NameTooLong:
        return QStringLiteral("the name is too long for a zip archive");
    }
    // A value cast from an integer that matches no enumerator falls out of the switch and is named
    // by its number: 7 gives "unknown reason 7".
    return QStringLiteral("unknown reason %1").arg(static_cast<int>(reason));
}

QString describe(ZipWarning warning)
{
    switch (warning) {
    case ZipWarning::FileChangedWhileRead:
        return QStringLiteral("the file changed while it was read");
    case ZipWarning::UnlistedData:
        return QStringLiteral("the file's data stays in the archive but is not listed");
    }
    // Same fallback as for skip reasons: 3 gives "unknown warning 3".
    return QStringLiteral("unknown warning %1").arg(static_cast<int>(warning));
}

} // namespace quorin::zip
