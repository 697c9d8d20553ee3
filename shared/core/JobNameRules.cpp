/*
 * Judges job names and builds file names from them, refusing path separators, wildcards, dots,
 * control characters and outer blanks.
 */
#include "core/JobNameRules.h"

#include <stdexcept>

namespace quorin::JobNameRules {

namespace {

const QString RefusedCharacters = QStringLiteral("/\\|*?.");

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar(0x7f);
}

} // namespace

std::optional<QString> problem(const QString &name)
{
    // The checks run in order and the first failure is reported: " a/b" gets the blank message,
    // not the character one.
    if (name.isEmpty())
        return QStringLiteral("The job name is empty.");
    // MaxLength counts UTF-16 units, so a character beyond U+FFFF uses two of the 100.
    if (name.size() > MaxLength)
        return QStringLiteral("The job name is longer than %1 characters.").arg(MaxLength);
    if (name.front().isSpace() || name.back().isSpace())
        return QStringLiteral("The job name begins or ends with a blank.");
    for (const QChar c : name) {
        if (isControl(c))
            return QStringLiteral("The job name contains a control character.");
        if (RefusedCharacters.contains(c))
            return QStringLiteral("The job name must not contain any of / \\ | * ? .");
    }
    return std::nullopt;
}

QString withoutRefusedCharacters(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (!isControl(c) && !RefusedCharacters.contains(c))
            kept += c;
    return kept;
}

QString fileName(const QString &jobName, const QString &suffix)
{
    if (const auto why = problem(jobName))
        throw std::invalid_argument(why->toStdString());
    // The suffix is checked only for '/', so dots as in ".FULL.cat" pass; the name itself was
    // already judged above.
    if (suffix.contains(QLatin1Char('/')))
        throw std::invalid_argument("A file name suffix must not contain a folder separator.");
    return jobName + suffix;
}

} // namespace quorin::JobNameRules
