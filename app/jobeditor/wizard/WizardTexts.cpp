/*
 * Turns the wizard's choices into the texts it shows. These are the selection lines a quick choice
 * puts on the source page, the source caption of the summaries, and the one-line summaries of
 * schedule, method, encryption and snapshot. Every function here depends only on its arguments.
 * The wizard calls quickChoiceLines when leaving the quick-choice step and the others when filling
 * its summaries.
 */
#include "jobeditor/wizard/WizardTexts.h"

#include <QDir>

namespace quorin::jobeditor {

namespace {

QString everythingIn(const QString &folder)
{
    return QDir::cleanPath(folder) + QStringLiteral("/* /SUBDIR");
}

} // namespace

QStringList quickChoiceLines(QuickChoice choice, const QString &desktop, const QString &documents)
{
    QStringList lines;
    switch (choice) {
    case QuickChoice::MyDocuments:
        // The desktop comes first, then documents. An empty folder is skipped, and a folder that
        // cleans to the same line as the other is added once, so the result has zero, one or two
        // lines.
        for (const QString &folder : {desktop, documents})
            if (!folder.isEmpty() && !lines.contains(everythingIn(folder)))
                lines << everythingIn(folder);
        break;
    case QuickChoice::Everyone:
        lines << QStringLiteral("/home/* /SUBDIR");
        break;
    case QuickChoice::Choose:
        break;
    }
    return lines;
}

QString quickChoiceCaption(QuickChoice choice)
{
    switch (choice) {
    case QuickChoice::MyDocuments:
        return QStringLiteral("My documents and settings");
    case QuickChoice::Everyone:
        return QStringLiteral("Everyone's documents and settings");
    case QuickChoice::Choose:
        break;
    }
    // Choose, and any value outside the enum, get this caption.
    return QStringLiteral("Selected folders and files");
}

QString whenText(bool onDemand, int scheduleType)
{
    if (onDemand)
        return QStringLiteral("On demand");
    // Any type of 0 or below counts as run once, and every type from 3 up shows "Monthly".
    if (scheduleType <= 0)
        return QStringLiteral("Run once");
    if (scheduleType == 1)
        return QStringLiteral("Daily");
    if (scheduleType == 2)
        return QStringLiteral("Weekly");
    return QStringLiteral("Monthly");
}

QString methodSummary(int method)
{
    // 0 or below gives "Copy", 1 "Full", 2 "Differential", and anything from 3 up "Incremental".
    // For example, 2 gives "Differential backup".
    const char *name = method <= 0   ? "Copy"
                       : method == 1 ? "Full"
                       : method == 2 ? "Differential"
                                     : "Incremental";
    return QLatin1String(name) + QStringLiteral(" backup");
}

QString otherSummary(int encryptionMethod, int shadowCopy)
{
    static const char *const Names[] = {
        "No encryption", "Zip encryption", "Strong encryption (128-bit AES)",
        "Strong encryption (192-bit AES)", "Strong encryption (256-bit AES)"};
    // A code outside 0..4 leaves the first line empty. For example, 4 gives "Strong encryption
    // (256-bit AES)".
    QString text = encryptionMethod >= 0 && encryptionMethod <= 4
                       ? QLatin1String(Names[encryptionMethod])
                       : QString();
    // The newline is added whatever the encryption code, so the snapshot text always starts the
    // second line.
    text += QLatin1Char('\n');
    // Only exactly 1 adds the snapshot text; every other value leaves the second line empty.
    if (shadowCopy == 1)
        text += QStringLiteral("File-system snapshot is enabled");
    return text;
}

} // namespace quorin::jobeditor
