#pragma once
// Writes one zip archive from a list of files. The files are compressed and encrypted
// on a pool of threads, in pieces for large files, while the calling thread writes the
// results in the order the files were added and raises the events. Memory stays bounded
// whatever the file sizes. Apart from random salts the bytes do not depend on the
// number of threads.
//
// Throws: run() throws std::runtime_error when an encrypted archive gets no random bytes
// (OpenSSL's generator or settings.randomBytes failed), and passes on whatever an event
// handler throws; the workers are stopped and the archive is left unfinished either way.
// Every other failure is its ZipResult. The other calls do not throw. An OpenSSL failure
// while a worker encrypts an entry (the AES or HMAC set-up) fails that entry's piece on the
// worker: the file is skipped as one that cannot be read, and the archive holds the others.

#include "zip/ZipResult.h"
#include "zip/ZipWriterEvents.h"
#include "zip/ZipWriterSettings.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace quorin::zip {

// One file to add: where it is and the name proposed for its entry. The name is most often the
// path itself: only a name of its own is held apart (by the ZipWriter), so the list of a
// million files holds one string a file.
struct ZipWriterSource
{
    QString path;
    const QString *otherName = nullptr; // the proposed name when it is not the path

    const QString &entryName() const { return otherName ? *otherName : path; }
};

class ZipWriter
{
public:
    explicit ZipWriter(ZipWriterSettings settings);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // The settings are checked by run(); this tells the problem beforehand. problem, when
    // given, receives a sentence that says what is wrong.
    static ZipResult validate(const ZipWriterSettings &settings, QString *problem = nullptr);
    // The problem behind the last InvalidSettings result, or the system's reason behind the last
    // WriteError or DiskFull ("No such file or directory"; empty when none is known).
    const QString &problem() const { return m_problem; }

    void setEvents(ZipWriterEvents *events) { m_events = events; }
    // entryName: the proposed name inside the archive ("/" separators). A symbolic link is
    // stored as a link entry (its Unix mode, its target as the data), never followed. A
    // sourcePath that ends in "/" names a folder: a folder entry with its mode and time
    // (a link there is followed), which counts as no file and goes through no event but a
    // skip when its name is too long. A name longer than 65,535 bytes is never cut: the
    // file or folder is skipped (SkipReason::NameTooLong).
    void addFile(const QString &sourcePath, const QString &entryName);
    // Room for `more` files about to be added: a long list is not moved a step at a time.
    void reserveFiles(std::size_t more)
    {
        if (m_files.size() + more > m_files.capacity())
            m_files.reserve(std::max(m_files.size() + more, 2 * m_files.capacity()));
    }
    void clearFiles()
    {
        m_files.clear();
        m_otherNames.clear();
    }
    std::size_t fileCount() const { return m_files.size(); }
    // The file added as `input` (its place in the list); not during run().
    const ZipWriterSource &file(std::size_t input) const { return m_files[input]; }

    // Writes the archive. Success, FilesSkipped (valid archive, some files left out),
    // NothingToDo, Aborted, InsertDiskCancelled, WriteError, DiskFull, ReadError (the
    // stub) or InvalidSettings. On any result but the first two nothing is left behind.
    ZipResult run();
    // Stops a run at the next opportunity; callable from any thread or an event handler.
    void abort() { m_abort.store(true); }

    // Pieces large files are cut into (fixed, so that the output never depends on threads).
    // Each piece in flight holds a buffer or two of this size: three quarters of a MiB keep
    // them small and the threads as busy as larger pieces do.
    static constexpr std::int64_t PieceSize = 768 << 10;

private:
    ZipWriterSettings m_settings;
    ZipWriterEvents *m_events = nullptr;
    std::vector<ZipWriterSource> m_files;
    std::deque<QString> m_otherNames; // the names that are not their file's path; never moved
    std::atomic<bool> m_abort{false};
    QString m_problem;
};

} // namespace quorin::zip
