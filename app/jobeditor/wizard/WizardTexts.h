#pragma once
// What the wizard's quick choices select and the texts of its two summaries.
//
// "My documents and settings" selects the desktop folder and then the documents folder of the
// user (each with everything below it); "Everyone's documents and settings" selects "/home/*".

#include <QString>
#include <QStringList>

namespace quorin::jobeditor {

enum class QuickChoice { MyDocuments, Everyone, Choose };

// The selection lines of a quick choice; none for Choose, and none for MyDocuments when neither
// folder is known (empty texts). `desktop` and `documents` are folder paths.
QStringList quickChoiceLines(QuickChoice choice, const QString &desktop, const QString &documents);
// The summary's "Source:" text.
QString quickChoiceCaption(QuickChoice choice);

// "On demand", "Run once", "Daily", "Weekly", "Monthly".
QString whenText(bool onDemand, int scheduleType);
// "Copy backup" ... "Incremental backup".
QString methodSummary(int method);
// The encryption and, on a second line, "File-system snapshot is enabled" when it is.
QString otherSummary(int encryptionMethod, int shadowCopy);

} // namespace quorin::jobeditor
