#pragma once
// Reads zip archives: a plain file, one behind a prefix (a self-restoring archive),
// a split set or a spanned set. Lists the entries, tests them, and extracts chosen
// entries into a folder.
//
// Extraction never writes outside its folder and never through a link, and puts each file in
// place only once it was read in full and checked. extract() runs a ZipExtraction
// (ZipExtraction.h), whose header states exactly what it never follows, when folders get
// their mode and time, what a name below a link of the same archive does, and what becomes of
// a file where a folder goes and of a folder where a file goes.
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
#include "zip/ZipReaderEvents.h"
#include "zip/ZipResult.h"

#include <QByteArray>
#include <QHash>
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

class ZipWholeInflater;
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
    // The extraction reads the entries, the followed links, the events and the abort flag,
    // reads each entry's data through decodeEntry() and readWhole(), and sets the failure text
    // through fail() and keepFirstFailure().
    friend class ZipExtraction;

    // Deflated entries up to this size, plain and compressed, are inflated whole in memory;
    // files up to it are restored from memory by the extraction's writing threads.
    static constexpr std::uint64_t WholeInflateLimit = 8 * 1024 * 1024;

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
    // The run's progress and results so far, of a test or an extraction.
    struct Totals
    {
        ZipProgress progress;
        std::uint64_t lastReported = 0;
        int successes = 0;
        bool skipped = false;
        std::vector<ZipResult> failures;
    };

    ZipResult fail(ZipResult result, const QString &text);
    // Keeps text as the failure text unless an earlier failure's is there.
    void keepFirstFailure(const QString &text);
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
    // Reads an entry of up to WholeInflateLimit whole for a file restored from memory: leaves
    // its decoding and checks to the writing threads (file.prepare), or decodes it here into
    // file.data when a traditional password not yet proven decrypts it.
    Outcome readWhole(const ZipEntryInfo &entry, ZipRestoredFile &file, Totals &totals);
    // A traditional entry whose data came out wrong under a password not yet proven: asks for
    // another. True when one came that differs from the one that failed.
    bool askedAgainAfter(const ZipEntryInfo &entry, const Outcome &outcome);
    std::optional<QByteArray> nextPassword(const QString &entryName, bool previousWasWrong);
    static ZipResult finishRun(const std::vector<ZipResult> &failures, bool skipped);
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

    // Held from one entry to the next: compressed and plain bytes, the whole-buffer inflater.
    QByteArray m_packed;
    QByteArray m_plain;
    std::unique_ptr<ZipWholeInflater> m_inflater;
    QHash<QString, FollowedLink> m_followedLinks;
};

} // namespace quorin::zip
