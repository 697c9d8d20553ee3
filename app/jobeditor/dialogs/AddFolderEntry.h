#pragma once
// The entry the add-folder dialog builds from its choices, or why it refuses them.
//
// The folder, the file pattern and (for an include) the criteria become one selection entry:
// "<folder>/<pattern>" followed by " /EXCLUDE" for an exclusion, else by " /SUBDIR",
// " /MODIFIED", " /READONLY", " /AFTER:<date> /BEFORE:<date>" or " /ACCESSDAY:<ddd>" as
// chosen. Refused: no folder; an empty pattern, one holding "/" (so no switch text) or "..",
// or "."; dates the entry cannot carry (its two-digit years mean 1930..2029); a first date
// later than the second; a day count outside 0..999.

#include <QDate>
#include <QString>

namespace quorin::jobeditor {

struct AddFolderChoice
{
    QString folder;
    QString pattern = QStringLiteral("*");
    bool exclude = false;
    bool subdirectories = true;
    bool modifiedOnly = false;
    bool readOnlyOnly = false;
    bool dateFilter = false;
    bool filesDated = true; // else "Files not accessed in"
    QDate from;
    QDate to;
    int days = 30;
};

struct AddFolderResult
{
    QString entry;   // empty when refused
    QString problem; // the message when refused
};

AddFolderResult buildFolderEntry(const AddFolderChoice &choice);

// The dates an entry can carry.
QDate earliestEntryDate();
QDate latestEntryDate();

} // namespace quorin::jobeditor
