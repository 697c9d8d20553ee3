#pragma once
// Reads zip archives: a plain file, one behind a prefix (a self-restoring archive),
// a split set or a spanned set. Lists the entries, tests them, and extracts chosen
// entries into a folder.
//
// Extraction never writes outside its folder and never through a link: absolute names, ".."
// and empty components are refused, a link on the way to a target is refused unless the
// caller named it (ExtractOptions::followedLinks), and an archive that holds a name below one
// of its own link entries is damaged and restores nothing. Link entries are made as the same
// links. Each file (and link) is written beside its target under a temporary name and renamed
// into place only after its CRC (and AES authentication) matched, so an abort, a full disk or
// a wrong password leaves an existing file as it was. With KeepPaths, the folder entries of
// the archive give their mode and time to each folder the extraction made or wrote into (once
// its files are in), and a folder entry whose parent is such a folder is made even when empty.
//
// A place that holds the other kind: a folder where a file goes is never removed (the file is
// not restored, fileLeft); a file where a folder goes is replaced when replaceFile() says so
// (asked once per file), and removed only once the first entry below the folder was read in
// full (until then that entry is written beside the file); left, each entry below it is not
// restored (fileLeft). Neither fails the extraction: it ends FilesSkipped.
//
// A traditionally encrypted entry checks a password by one byte of its header, which lets
// about one wrong password in 256 through. So when such an entry's data comes out wrong
// (it does not decode, or its size or CRC does not match) under a password that has not yet
// decrypted an entry of this archive correctly, the password counts as wrong: the events are
// asked for another (previousWasWrong true) and the entry is read again. The same password
// given again, or none, leaves the entry damaged.
//
// Deflated entries that fit in memory are inflated whole (libdeflate), larger ones stream
// through zlib. Extraction writes the files that fit in memory on a few threads of its own
// while it decodes the next ones; events still arrive on the calling thread from inside
// test() and extract(), each file's result in archive order (a file's fileStarted may come
// before the fileDone of the one before it). abort() may be called from an event handler
// or from another thread; files decoded but not yet written are then dropped.
//
// Throws: test() and extract() throw std::runtime_error when OpenSSL cannot set up or run the
// AES decryption of an entry, and pass on whatever an event handler throws. Every problem
// of the archive, its parts, the password or the target folder is a ZipResult. The other
// calls do not throw.

#include "zip/ZipEntryInfo.h"
#include "zip/ZipPartSet.h"
#include "zip/ZipResult.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorin::zip {

class ZipReaderEvents;
class ZipWholeInflater;
class ZipRestoredFilePool;
struct ZipRestoredFile;

class ZipReader
{
public:
    enum class PathMode { KeepPaths, Flatten };

    // A link on the way to the targets that may be followed: the one lstat() showed with
    // this device and inode when the caller planned the run.
    struct FollowedLink
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    struct ExtractOptions
    {
        QString targetFolder;
        PathMode pathMode = PathMode::KeepPaths;
        bool skipExisting = false; // when false, each existing target goes through replaceFile()
    };

    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    // The events receiver stays owned by the caller; nullptr for none.
    void setEvents(ZipReaderEvents *events);
    // A password to try first; the events are asked when it is missing or wrong.
    void setPassword(const QString &password);
    // Folders on the way to the targets (full paths, spelled as below the target folder) that
    // are links and may be followed by the extractions that follow; every other link on the
    // way is refused. None by default.
    void setFollowedLinks(QHash<QString, FollowedLink> links)
    {
        m_followedLinks = std::move(links);
    }

    // Opens "name.zip" (the last part of a split set), "name.zip.001", or a self-restoring file.
    ZipResult open(const QString &path);
    void close();
    bool isOpen() const { return m_open; }

    const std::vector<ZipEntryInfo> &entries() const { return m_entries; }
    QStringList entryNames() const;
    QByteArray comment() const { return m_comment; }
    int partCount() const { return m_parts.partCount(); }
    bool needsPassword() const;
    // Text of the last failure (open, or the first failing entry), never holding a password.
    QString errorText() const { return m_errorText; }

    // Reads every entry in full and checks its CRC and authentication.
    ZipResult test();
    // Extracts the entries whose names match exactly. Names not in the archive fail.
    ZipResult extract(const QStringList &names, const ExtractOptions &options);

    void abort() { m_abort.store(true); }

private:
    using Sink = std::function<ZipResult(const char *, std::size_t)>;
    struct Outcome
    {
        ZipResult result = ZipResult::Success;
        QString reason;
        // The decrypted data did not decode or check: damage, or for a traditional entry a
        // wrong password its check byte let through.
        bool dataWrong = false;
        // FilesSkipped: not restored for the other kind in its place, told with the reason.
        bool left = false;
    };
    struct Totals;

    ZipResult fail(ZipResult result, const QString &text);
    ZipResult readCentralDirectory(std::uint32_t disk, std::uint64_t offset, std::uint64_t size,
                                   std::uint64_t count);
    struct Opened;
    Outcome openEntry(const ZipEntryInfo &entry, Opened &opened);
    ZipResult readPacked(Opened &opened);
    static Outcome decodePacked(const ZipEntryInfo &entry, Opened &opened, QByteArray &out);
    static Outcome checkDecoded(const ZipEntryInfo &entry, Opened &opened, std::uint64_t produced,
                                std::uint32_t crc);
    // Reads, decodes and checks an entry into sink; when a traditional entry is read again
    // with another password, restart first makes the sink ready for it.
    Outcome decodeEntry(const ZipEntryInfo &entry, const Sink &sink, Totals &totals,
                        const std::function<Outcome()> &restart = {});
    Outcome decodeOnce(const ZipEntryInfo &entry, const Sink &sink, Totals &totals);
    // A traditional entry whose data came out wrong under a password not yet proven: asks for
    // another. True when one came that differs from the one that failed.
    bool askedAgainAfter(const ZipEntryInfo &entry, const Outcome &outcome);
    // The checks and folders of one entry; for a file, file names where it goes.
    Outcome extractOne(const ZipEntryInfo &entry, const ExtractOptions &options,
                       std::shared_ptr<ZipRestoredFile> &file);
    Outcome restoreFile(const ZipEntryInfo &entry, const ExtractOptions &options, Totals &totals,
                        const std::shared_ptr<ZipRestoredFile> &file, ZipRestoredFilePool &pool,
                        bool &queued);
    Outcome restoreLink(const ZipEntryInfo &entry, const ZipRestoredFile &file, Totals &totals);
    // A file where an entry's folder goes: whether it is replaced (success) or left.
    Outcome fileInTheWay(const ZipEntryInfo &entry, const QString &path,
                         const ExtractOptions &options);
    // Removes the file in the way and makes the folders from there down to folder.
    Outcome clearTheWay(const QString &inTheWay, const QString &folder);
    // The folder gives files made in it a default ACL (so their mode is not the one asked for).
    bool passesDefaultAcl(const QString &folder);
    // The name of an entry that lies below a link entry of the archive, or nothing.
    std::optional<std::pair<QString, QString>> nameBelowLink() const;
    // Makes the empty folders and gives the folder entries' mode and time.
    void applyFolders(const ExtractOptions &options);
    std::optional<ZipResult> settle(const ZipEntryInfo &entry, const Outcome &outcome,
                                    const ZipRestoredFile *file, Totals &totals);
    std::optional<QByteArray> nextPassword(const QString &entryName, bool previousWasWrong);
    ZipResult finishRun(const std::vector<ZipResult> &failures, bool skipped);
    void reportProgress(const Totals &totals);

    ZipPartSet m_parts;
    ZipReaderEvents *m_events = nullptr;
    std::vector<ZipEntryInfo> m_entries;
    QByteArray m_comment;
    QString m_path;
    QString m_errorText;
    std::optional<QByteArray> m_password;
    // m_password decrypted a traditional entry of this archive whose CRC matched.
    bool m_passwordProven = false;
    bool m_passwordGivenUp = false;
    bool m_open = false;
    std::atomic<bool> m_abort{false};

    // Held from one entry to the next: compressed and plain bytes, the whole-buffer
    // inflater, the folders of this extraction already checked or made.
    QByteArray m_packed;
    QByteArray m_plain;
    std::unique_ptr<ZipWholeInflater> m_inflater;
    QSet<QString> m_checkedFolders;
    QHash<QString, bool> m_aclFolders; // whether each folder passes on a default ACL
    QHash<QString, FollowedLink> m_followedLinks;
    QSet<QString> m_createdFolders;      // made by this extraction
    QSet<QString> m_filledFolders;       // received a file or link of this extraction
    QHash<QString, bool> m_inTheWay;     // files where a folder goes: replaced (true) or left
    QSet<QString> m_foldersWithContents; // chosen folder entries with chosen entries below
    unsigned m_umask = 022;
};

} // namespace quorin::zip
