#pragma once
// One burn: local files written into a folder of a new ISO 9660 session (Rock Ridge and
// Joliet names).

#include <QString>
#include <QStringList>

namespace quorin {

struct BurnRequest
{
    QStringList files;  // local regular files, added in this order under their own names
    QString folderName; // folder on the disc ("backup", "a/b"); empty puts them in the root
    // The defaults are the ones a new job starts with.
    bool testMode = false; // simulate: the disc stays as it was
    bool underrunProtection = true;
    bool finalize = false;             // close the disc after this session
    bool importPreviousSession = true; // keep the files of the disc's last session visible
};

} // namespace quorin
