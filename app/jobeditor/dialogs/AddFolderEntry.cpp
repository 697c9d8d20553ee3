/*
 * Checks the add-folder dialog's choices in a fixed order: the folder, then the pattern, then the
 * dates (for an include only). Choices that pass become one SelectionEntry string. The first
 * problem found comes back as the message with an empty entry, so the caller shows one message at
 * a time.
 */
#include "jobeditor/dialogs/AddFolderEntry.h"

#include "core/SelectionEntry.h"

namespace quorin::jobeditor {

namespace {

constexpr int MostDays = 999;

QString patternProblem(const QString &pattern)
{
    if (pattern.trimmed().isEmpty())
        return QStringLiteral("Please type the files to select, for example * for all files.");
    // Any "..", even inside a name such as "a..b", is refused, and "." is tested after trimming,
    // so " . " is refused too; "*.log" passes.
    if (pattern.contains(QLatin1Char('/')) || pattern.contains(QStringLiteral("..")) ||
        pattern.trimmed() == QStringLiteral("."))
        return QStringLiteral("The file pattern must not contain \"/\" or \"..\".");
    return QString();
}

QString dateProblem(const AddFolderChoice &choice)
{
    if (!choice.dateFilter)
        return QString();
    // With "Files not accessed in" chosen only the day count is checked and the dates are ignored,
    // so 0 and 999 pass and 1000 fails.
    if (!choice.filesDated)
        return choice.days < 0 || choice.days > MostDays
                   ? QStringLiteral("Please enter a number of days from 0 to 999.")
                   : QString();
    for (const QDate &date : {choice.from, choice.to})
        if (!date.isValid() || date < earliestEntryDate() || date > latestEntryDate())
            return QStringLiteral("Please choose dates from %1 to %2.")
                .arg(earliestEntryDate().toString(QStringLiteral("MM/dd/yyyy")),
                     latestEntryDate().toString(QStringLiteral("MM/dd/yyyy")));
    // Equal dates pass and select a single day.
    if (choice.from > choice.to)
        return QStringLiteral("The first date is later than the second. Please choose the "
                              "earlier date first.");
    return QString();
}

} // namespace

QDate earliestEntryDate()
{
    return QDate(1930, 1, 1);
}

QDate latestEntryDate()
{
    return QDate(2029, 12, 31);
}

AddFolderResult buildFolderEntry(const AddFolderChoice &choice)
{
    // The folder must be absolute: "home/ann" is refused, "/home/ann" passes.
    if (choice.folder.isEmpty() || !choice.folder.startsWith(QLatin1Char('/')))
        return {QString(), QStringLiteral("Please choose a folder.")};
    if (const QString problem = patternProblem(choice.pattern); !problem.isEmpty())
        return {QString(), problem};
    SelectionEntry entry;
    const QString folder =
        choice.folder.endsWith(QLatin1Char('/')) ? choice.folder : choice.folder + QLatin1Char('/');
    entry.path = folder + choice.pattern;
    // An exclusion returns before the date check, so dates it does not carry can never refuse it,
    // and the include criteria stay unset.
    if (choice.exclude) {
        entry.exclude = true;
        return {entry.toString(), QString()};
    }
    if (const QString problem = dateProblem(choice); !problem.isEmpty())
        return {QString(), problem};
    entry.subdirectories = choice.subdirectories;
    entry.modifiedOnly = choice.modifiedOnly;
    entry.readOnlyOnly = choice.readOnlyOnly;
    if (choice.dateFilter && choice.filesDated) {
        entry.after = choice.from;
        entry.before = choice.to;
    } else if (choice.dateFilter) {
        entry.accessDays = choice.days;
    }
    return {entry.toString(), QString()};
}

} // namespace quorin::jobeditor
