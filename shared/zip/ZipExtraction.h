#pragma once
// One extraction: the entries of the reader's open archive chosen by exact name, restored below
// a target folder. ZipReader::extract() makes one per call and runs it on the calling thread.
// It reads each entry through the reader (its parts, password and events), writes the files
// that fit in memory on a few threads of its own (ZipRestoredFilePool) while it reads the next
// ones, and tells every result through the reader's events on the calling thread, in archive
// order. It owns what it learns of the target folder during the run; nothing is kept after it.
//
// Before any entry is restored the run fails when a name other than a folder's is held twice
// (CorruptData), when the target folder cannot be made (WriteError), or when the archive holds
// a name below one of its own link entries (see below). A name asked for that is not in the
// archive fails alone (NothingToDo); the others are still restored.
//
// What it never follows:
//  - A name that would leave the target folder (absolute, a ".", ".." or empty component, a
//    NUL; see ZipEntryName::safeComponents) fails that entry with UnsafeEntryName.
//  - Each folder below the target folder on the way to a target is looked at (lstat) the first
//    time the run meets it. A link there fails the entry with UnsafeEntryName, unless the
//    caller named it (ZipReader::setFollowedLinks), it is still the same link (device and
//    inode) and it leads to a folder. The target folder and those above it are the caller's.
//  - A target is never written through: each file is written beside it (under a name of its
//    own, or unnamed) and given the target's name only once its CRC (and AES authentication)
//    matched, renamed over what stands there. So a link standing at the target is replaced as
//    a link, and an abort, a full disk or a wrong password leaves an existing target as it
//    was. A link entry is made as the same link beside its target, given its time (the link's
//    own, never that of what it names) and renamed onto the target.
//  - A name below a link entry of the same archive, or a folder entry of a link entry's name,
//    makes the whole archive damaged: the run fails with CorruptData and restores nothing,
//    whatever the order of the entries and whichever names were asked for. So nothing the
//    archive holds is ever written through a link the same archive makes.
//  - File modes keep their permission bits only (no setuid, setgid or sticky bit); a file
//    whose entry carries no mode gets 0666 less the umask. Folder modes keep setgid and
//    sticky, never setuid.
//
// Folders (PathMode::KeepPaths only; a flattened run makes none and gives none a mode or time):
//  - Folders on the way to a chosen entry are made as needed, with the mode mkdir() gives.
//  - Once every chosen entry is settled, and unless the run was aborted or stopped, each folder
//    entry of the archive (chosen or not, links aside) whose folder this run made, wrote a
//    file or link into, or was asked for (made or found in place) gets the entry's time and
//    mode, the deepest first (a mode may take away the way into the folders below). A folder
//    that is itself a link (one followed on the way) keeps its own mode and time.
//  - A folder entry with no file or link below it in the archive (an empty folder) whose
//    parent is such a folder (the target folder counts once the run wrote into it) is made
//    then too, even when it was not asked for; one below a folder the run did not touch is not
//    (a later set may hold a file of its name).
//
// The other kind in the place:
//  - A folder where a file or link goes is never removed: the entry is not restored and is
//    told as left (fileLeft, "the folder ... is in its place").
//  - A regular file where a folder goes is replaced when skipExisting is off and replaceFile()
//    says so (asked once per such file, about the first entry that meets it; without events,
//    replaced). Left, each entry below it is told as left, and so is the folder's own entry
//    when no chosen entry lies below it. Replaced, it is removed only once an entry below the
//    folder was read in full and checked: until then that entry is written beside the file in
//    the way (here, never by the writing threads), so a damaged entry or a wrong password
//    leaves the file as it was. A folder entry with no chosen entry below it has nothing to
//    read and replaces the file at once. Anything else in the way of a folder (a pipe, a
//    device) fails the entry with WriteError.
//  - An entry left is not a failure: with no failures the run ends FilesSkipped.

#include "zip/ZipEntryInfo.h"
#include "zip/ZipReader.h"
#include "zip/ZipResult.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorin::zip {

class ZipReaderEvents;
class ZipRestoredFilePool;
struct ZipRestoredFile;

class ZipExtraction
{
public:
    ZipExtraction(ZipReader &reader, const ZipReader::ExtractOptions &options);
    ZipExtraction(const ZipExtraction &) = delete;
    ZipExtraction &operator=(const ZipExtraction &) = delete;

    // Extracts the entries whose names match exactly: the result ZipReader::extract() returns.
    ZipResult run(const QStringList &names);

    // The name of an entry that lies below a link entry (or is a folder entry of a link entry's
    // name), with that link entry's name without a trailing "/"; nothing when there is none.
    static std::optional<std::pair<QString, QString>>
    nameBelowLink(const std::vector<ZipEntryInfo> &entries);

private:
    using Outcome = ZipReader::Outcome;
    using Totals = ZipReader::Totals;

    // The checks and folders of one entry; for a file, file names where it goes.
    Outcome prepareEntry(const ZipEntryInfo &entry, std::shared_ptr<ZipRestoredFile> &file);
    // Decodes a file prepared by prepareEntry and writes it beside its target.
    Outcome restoreFile(const ZipEntryInfo &entry, Totals &totals,
                        const std::shared_ptr<ZipRestoredFile> &file, ZipRestoredFilePool &pool,
                        bool &queued);
    Outcome restoreLink(const ZipEntryInfo &entry, const ZipRestoredFile &file, Totals &totals);
    // A file where an entry's folder goes: whether it is replaced (success) or left.
    Outcome fileInTheWay(const ZipEntryInfo &entry, const QString &path);
    // Removes the file in the way and makes the folders from there down to folder.
    Outcome clearTheWay(const QString &inTheWay, const QString &folder);
    // The folder gives files made in it a default ACL (so their mode is not the one asked for).
    bool passesDefaultAcl(const QString &folder);
    // Makes the empty folders and gives the folder entries' mode and time.
    void applyFolders();
    // Tells an entry's result; a result that ends the run is returned.
    std::optional<ZipResult> settle(const ZipEntryInfo &entry, const Outcome &outcome,
                                    const ZipRestoredFile *file, Totals &totals);

    ZipReader &m_reader;
    const ZipReader::ExtractOptions m_options;
    // What the run reads of the reader.
    const std::vector<ZipEntryInfo> &m_entries;
    ZipReaderEvents *const m_events;
    const QHash<QString, ZipReader::FollowedLink> &m_followedLinks;
    unsigned m_umask = 022;
    QSet<QString> m_checkedFolders;      // folders on the way already looked at or made
    QHash<QString, bool> m_aclFolders;   // whether each folder passes on a default ACL
    QSet<QString> m_createdFolders;      // made by this run
    QSet<QString> m_filledFolders;       // received a file or link of this run, or were asked for
    QHash<QString, bool> m_inTheWay;     // files where a folder goes: replaced (true) or left
    QSet<QString> m_foldersWithContents; // chosen folder entries with chosen entries below
};

} // namespace quorin::zip
