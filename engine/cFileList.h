#pragma once
// Turns one include entry (a SelectionEntry text) into the list of files it names.
//
// The entry's path is a folder followed by a file pattern ("*" and "?"), a single file, or a
// folder alone (all its files). Regular files and symbolic links are listed: FIFOs, sockets
// and devices are left out, and a link met in the walk is listed as itself (to a file, to a
// folder or to nothing) and never followed; the folder the entry names is followed when it is
// a link. A folder whose files the pattern "*" lists is listed too, before its files, as its
// path followed by "/" (the archive keeps its mode and time, and an empty one). With
// " /SUBDIR" the pattern applies in every subfolder, at any depth: each folder is opened relative
// to its parent's handle, so a path longer than the system takes whole (PATH_MAX) is listed like
// any other. Names that are not valid UTF-8 are kept byte for byte (NativeName). " /MODIFIED"
// and " /READONLY" require the archive (32) and read-only (1) attributes; " /AFTER:", " /BEFORE:"
// and " /ACCESSDAY:" bound the last-change time. A link's own attributes and time count (lstat),
// never its target's. An entry without a date switch has no date bound at all, so files dated
// before 1980 are listed too.
//
// The list carries no exclusions: the run's archive writer leaves excluded files out and
// reports them as skipped.
//
// A folder that exists but cannot be opened, or whose entries cannot all be read or looked at,
// is told in unreadableFolders() with the system's reason: what of it could not be read is
// missing from the list. It is still listed itself where "*" lists folders. A folder that is
// not there (an entry naming nothing, a subfolder removed during the walk) is not told.

#include "core/WildcardPattern.h"
#include "shadow/ShadowPathMap.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <dirent.h>

#include <sys/stat.h>

namespace quorin::engine {

class cArchiveState;

class cFileList
{
public:
    explicit cFileList(const cArchiveState &archiveState);

    // Prepares the listing of one entry; nothing of an earlier entry carries over. False
    // (and isMalformed()) for an entry whose switches cannot be read: it lists no files.
    // With a shadow copy, a path on a volume of `drives` (mount points) is read through the
    // device of the same position in `devices`.
    bool Init(const QString &entry, bool useShadowCopy, const QStringList &drives,
              const QStringList &devices, const QDateTime &now = QDateTime::currentDateTime());
    // The files of the prepared entry, as full paths, in a stable order: each folder's files
    // by name, then its subfolders by name.
    QStringList FileList();

    bool isMalformed() const { return m_malformed; }
    const QString &path() const { return m_path; }
    int requiredAttributes() const { return m_requiredAttributes; }
    const std::optional<QDateTime> &minimumDate() const { return m_minimumDate; }
    const std::optional<QDateTime> &maximumDate() const { return m_maximumDate; }
    bool subdirectories() const { return m_subdirectories; }
    // After FileList(): the folder or the file the entry names does not exist.
    bool isMissing() const { return m_missing; }

    // A folder whose contents the walk could not read: its path (ending in "/") and the
    // system's error number.
    struct UnreadableFolder
    {
        QString path;
        int error = 0;
    };
    // After FileList(): the folders of the entry that could not be read, in the order met.
    const std::vector<UnreadableFolder> &unreadableFolders() const { return m_unreadable; }

    // Files the filter calls unchanged are left out of the list and only counted: a run that
    // takes changed files alone decides them in the walk, from one look at each. The filter
    // is given the path and what stat() says of it (links followed). Kept over Init().
    using UnchangedFilter = std::function<bool(const QString &path, const struct stat &info)>;
    void setUnchangedFilter(UnchangedFilter filter) { m_isUnchanged = std::move(filter); }
    // The files left out as unchanged since the filter was set.
    std::uint64_t unchangedCount() const { return m_unchanged; }

private:
    struct Pattern
    {
        WildcardPattern matcher;
        bool wildcards = false;
        QString text;
    };
    void listFolder(const QString &folder, const QString &pattern);
    // Lists one folder's files (and the folder itself for "*"); returns its subfolders' names.
    std::vector<QString> listEntries(DIR *folder, const QString &prefix, const Pattern &pattern);
    bool qualifies(const QString &path, const struct stat &info) const;
    // A new path of `length` characters whose room is in the shared block (see pathRoom).
    QString newPath(qsizetype length, char16_t *&room);
    // Tells the folder as unreadable, once, unless the error says it is simply not there.
    void noteUnreadable(const QString &prefix, int error);

    const cArchiveState &m_archiveState;
    shadow::ShadowPathMap m_pathMap; // the original path of each file read through a snapshot
    QString m_path;
    bool m_malformed = false;
    bool m_subdirectories = false;
    bool m_missing = false;
    std::vector<UnreadableFolder> m_unreadable;
    int m_requiredAttributes = 0;
    std::optional<QDateTime> m_minimumDate;
    std::optional<QDateTime> m_maximumDate;
    QStringList m_colFiles;
    // The characters of the listed paths, many to a block: each path is a string of its own
    // that holds the block (freed with its last path), without a header and malloc's rounding
    // of its own. Each path is followed by a NUL, as a string's characters are.
    QString::DataPointer m_pathBlock;
    qsizetype m_pathBlockUsed = 0;
    int m_sinceEvents = 0;
    UnchangedFilter m_isUnchanged;
    std::uint64_t m_unchanged = 0;
};

} // namespace quorin::engine
