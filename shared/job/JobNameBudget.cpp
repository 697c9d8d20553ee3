/*
 * Measures a job name in UTF-8 bytes and returns nullopt when it is at most MaxNameBytes, else a
 * sentence giving both the byte count and the limit.
 */
#include "job/JobNameBudget.h"

namespace quorin::JobNameBudget {

std::optional<QString> problem(const QString &name)
{
    const qsizetype bytes = name.toUtf8().size();
    if (bytes <= MaxNameBytes)
        return std::nullopt;
    return QStringLiteral("The job name is too long for the file names made from it: it takes %1 "
                          "bytes, and it may take at most %2 bytes (a letter outside A-Z can "
                          "take up to 4).")
        .arg(bytes)
        .arg(MaxNameBytes);
}

} // namespace quorin::JobNameBudget
