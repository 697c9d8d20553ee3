#pragma once
// The one place that decides whether a text may be a job name, and the one place
// where a job name becomes part of a file name.

#include <QString>

#include <optional>

namespace quorin::JobNameRules {

inline constexpr int MaxLength = 100;

// std::nullopt when the name is acceptable, else a sentence that says what is wrong.
// Refused: empty, longer than 100 characters, "/", "\", "|", "*", "?", ".", control
// characters, leading or trailing blanks.
std::optional<QString> problem(const QString &name);

inline bool isValid(const QString &name)
{
    return !problem(name).has_value();
}

// The text without the characters a name may never hold (the name boxes drop them as they
// are typed, pasted or dropped); blanks stay, the rule above judges where they are.
QString withoutRefusedCharacters(const QString &text);

// A file name inside one of our folders made of the job name and a suffix
// (for example ".20260101120000.FULL.cat"). Throws std::invalid_argument for an unsafe name.
QString fileName(const QString &jobName, const QString &suffix);

} // namespace quorin::JobNameRules
