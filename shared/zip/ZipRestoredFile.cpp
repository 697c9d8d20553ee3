/*
 * Writes restored files beside their targets and moves them into place, on worker threads.
 * ZipPartFile owns one descriptor: it is made either as an O_TMPFILE file with no name or as a
 * hidden ".part" file, filled by write(), and then putInPlace() sets mode and time, closes, and
 * links or renames it onto the target. Its destructor closes and unlinks whatever was not placed.
 * ZipRestoredFilePool keeps submitted files in a list owned by the submitting thread and moves
 * them in batches to the shared queue under m_lock. Its threads run prepare, write each file
 * unnamed first and named when that fails, then publish result, reason and done under the lock and
 * wake waiters on m_done.
 */
#include "zip/ZipRestoredFile.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorin::zip {

namespace {

// Files held back before a batch goes to the threads.
constexpr std::size_t HandOverBatch = 32;
// Either limit triggers a hand-over, whichever is reached first: for example, three files of 400
// KiB reach 1200 KiB ≥ 1024 KiB, so they go at the third submit.
constexpr std::uint64_t HandOverBytes = 1024 * 1024;

// Reads errno as the failing call left it, so it must run before anything else can change errno.
// Out-of-space and quota errors become DiskFull; every other error becomes WriteError.
ZipResult writeError()
{
    return errno == ENOSPC || errno == EDQUOT ? ZipResult::DiskFull : ZipResult::WriteError;
}

} // namespace

// putInPlace clears m_path after a successful rename, so only a part that was not placed is
// removed here. An unnamed file has no path and is never unlinked by name.
ZipPartFile::~ZipPartFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.isEmpty())
        PathAt::unlink(m_path);
}

// O_EXCL makes a taken name fail with EEXIST, which named() reads as a cue to try the next number.
// Mode 0600 keeps the part private until putInPlace applies file.mode.
bool ZipPartFile::create(const QString &folder, const QString &fileName)
{
    return named(folder, fileName, [this](const QByteArray &path) {
        m_fd = PathAt::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return m_fd >= 0;
    });
}

bool ZipPartFile::createUnnamed(const QString &folder, std::optional<unsigned> mode)
{
    // O_TMPFILE opens the folder itself and makes a file with no directory entry. When a mode is
    // given it is applied at creation, and m_modeSet lets putInPlace skip fchmod.
    m_fd = PathAt::open(NativeName::encode(folder), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                        static_cast<mode_t>(mode.value_or(0600)));
    m_unnamed = m_fd >= 0;
    m_modeSet = m_unnamed && mode.has_value();
    return m_unnamed;
}

// Tries make(path) with fresh names ".<name>.<pid>-<n>.part" (".qor.<pid>-<n>.part" for
// long names) while the name is taken; the path is kept on success.
bool ZipPartFile::named(const QString &folder, const QString &fileName,
                        const std::function<bool(const QByteArray &)> &make)
{
    // One counter is shared by every part file and thread in the process, so names made by this
    // process differ in their number; the pid keeps processes apart.
    static std::atomic<unsigned> counter{0};
    const QString pid = QString::number(::getpid());
    // At most 100 names are tried. Only EEXIST moves on to the next name; any other failure
    // returns false at once with errno still set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For example, "a.txt" with pid 42 and counter value 7 gives ".a.txt.42-7.part"; a name
        // over 200 UTF-8 bytes is replaced by "qor".
        const QString name =
            fileName.toUtf8().size() > 200
                ? QStringLiteral(".qor.%1-%2.part").arg(pid).arg(++counter)
                : QStringLiteral(".%1.%2-%3.part").arg(fileName, pid).arg(++counter);
        const QByteArray path = NativeName::encode(QDir(folder).filePath(name));
        if (make(path)) {
            m_path = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Loops until every byte is out: short writes advance data and EINTR retries the same call. A
// return of zero counts as WriteError so the loop cannot spin forever.
ZipResult ZipPartFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return writeError();
        if (n == 0)
            return ZipResult::WriteError;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return ZipResult::Success;
}

// Mode and times are set through the descriptor before it is closed, and the name is given last,
// so the target only appears once its contents are complete.
ZipResult ZipPartFile::putInPlace(const ZipRestoredFile &file, QString &reason)
{
    // Skipped when createUnnamed already made the file with its mode.
    if (!m_modeSet && ::fchmod(m_fd, static_cast<mode_t>(file.mode)) != 0) {
        reason = QStringLiteral("cannot set the permissions of %1").arg(file.target);
        return ZipResult::WriteError;
    }
    if (file.modifiedMs) {
        const std::int64_t ms = *file.modifiedMs;
        // Seconds are floored so the nanoseconds stay within 0..999999999. For example, -1500 ms
        // gives (-1500-999)/1000 = -2 seconds and (-1500+2000)*1000000 = 500000000 ns. The access
        // time is set to now.
        const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        const timespec times[2] = {
            {0, UTIME_NOW},
            {static_cast<time_t>(seconds), static_cast<long>((ms - seconds * 1000) * 1000000)}};
        ::futimens(m_fd, times);
    }
    if (m_unnamed) {
        // Linked in under the target's name when none is there: one change to the folder.
        // Over an existing target, under a part name first, renamed over it below.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        const QByteArray target = NativeName::encode(file.target);
        const auto link = [&self](const QByteArray &path) {
            return PathAt::link(self, path, AT_SYMLINK_FOLLOW) == 0;
        };
        // link() with AT_SYMLINK_FOLLOW on the /proc/self/fd path gives the unnamed file a name.
        // It fails with EEXIST when the target already exists.
        if (link(target)) {
            m_unnamed = false;
            // Once linked, the file is the target, so a failure that only shows on close removes
            // the target again. errno is read by writeError before unlink can change it.
            if (::close(std::exchange(m_fd, -1)) == 0)
                return ZipResult::Success;
            const ZipResult result = writeError();
            PathAt::unlink(target);
            reason = QStringLiteral("cannot write %1").arg(file.target);
            return result;
        }
        // On EEXIST, named() links the file under a fresh part name and records it in m_path, and
        // the close and rename below put it over the target. Any other failure sets m_linkFailed,
        // so the pool writes the file again as a named part.
        if (errno != EEXIST || !named(file.folder, file.fileName, link)) {
            reason = QStringLiteral("cannot put %1 in place").arg(file.target);
            m_linkFailed = true;
            return ZipResult::WriteError;
        }
        m_unnamed = false;
    }
    // An error that only shows on closing counts.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        const ZipResult result = writeError();
        reason = result == ZipResult::DiskFull ? QStringLiteral("the disk is full")
                                               : QStringLiteral("cannot write %1").arg(file.target);
        return result;
    }
    // rename replaces an existing target in one step, so a reader sees either the old file or the
    // new one.
    if (PathAt::rename(m_path, NativeName::encode(file.target)) != 0) {
        const ZipResult result = errno == ENOSPC ? ZipResult::DiskFull : ZipResult::WriteError;
        reason = QStringLiteral("cannot put %1 in place").arg(file.target);
        return result;
    }
    m_path.clear();
    return ZipResult::Success;
}

ZipRestoredFilePool::ZipRestoredFilePool(int threads)
{
    // Each thread starts at once and waits on m_ready until files are handed over or m_stop is
    // set.
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

ZipRestoredFilePool::~ZipRestoredFilePool()
{
    // cancel() first marks every held and queued file Aborted, so the threads only finish the
    // files they already took. m_stop is set under the lock so no thread misses it between its
    // check and its wait.
    cancel();
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_ready.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ZipRestoredFilePool::submit(const std::shared_ptr<ZipRestoredFile> &file, std::uint64_t bytes)
{
    // m_held and m_heldBytes are used without the lock, so submit, waitFor and cancel must come
    // from the one submitting thread.
    m_held.push_back(file);
    m_heldBytes += bytes;
    if (m_held.size() >= HandOverBatch || m_heldBytes >= HandOverBytes)
        handOver();
}

void ZipRestoredFilePool::handOver()
{
    if (m_held.empty())
        return;
    // The count is taken before the files are moved out, to choose between waking one thread and
    // waking all of them.
    const std::size_t count = m_held.size();
    {
        std::lock_guard guard(m_lock);
        for (auto &file : m_held)
            m_queue.push_back(std::move(file));
    }
    m_held.clear();
    m_heldBytes = 0;
    // One file wakes one thread; waking them all for it only has them race for it.
    if (count == 1)
        m_ready.notify_one();
    else
        m_ready.notify_all();
}

bool ZipRestoredFilePool::isDone(const ZipRestoredFile &file)
{
    // The acquire load pairs with the release store of done, so result and reason written before
    // it are visible once true is seen.
    return file.done.load(std::memory_order_acquire);
}

void ZipRestoredFilePool::waitFor(const ZipRestoredFile &file)
{
    // Held files are handed over first; otherwise the awaited file could sit in m_held with no
    // thread to take it. work() sets done under m_lock, so no notification falls between the
    // predicate check and the wait.
    handOver();
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [&] { return file.done.load(std::memory_order_acquire); });
}

void ZipRestoredFilePool::cancel()
{
    // Files a thread has already taken are no longer in m_queue and finish normally. Held files
    // are marked as well, although they never reached the queue.
    const auto drop = [](const std::shared_ptr<ZipRestoredFile> &file) {
        file->result = ZipResult::Aborted;
        file->reason = QStringLiteral("aborted");
        file->done.store(true, std::memory_order_release);
    };
    {
        std::lock_guard guard(m_lock);
        for (const auto &file : m_held)
            drop(file);
        for (const auto &file : m_queue)
            drop(file);
        m_queue.clear();
    }
    m_held.clear();
    m_heldBytes = 0;
    m_done.notify_all();
}

// unnamedFailed ends true only when an unnamed file could not be created or linked in. Write and
// close errors leave it as the caller set it, so the caller retries as a named part only in those
// two cases.
ZipResult ZipRestoredFilePool::writeInPlace(const ZipRestoredFile &file, bool unnamed,
                                            QString &reason, bool &unnamedFailed)
{
    ZipPartFile part;
    const std::optional<unsigned> mode =
        file.modeOnCreation ? std::optional<unsigned>(file.mode) : std::nullopt;
    if (unnamed ? !part.createUnnamed(file.folder, mode)
                : !part.create(file.folder, file.fileName)) {
        // A named attempt that fails to create reports false here, so there is no further retry.
        unnamedFailed = unnamed;
        reason = QStringLiteral("cannot create a file in %1").arg(file.folder);
        return ZipResult::WriteError;
    }
    const ZipResult result =
        part.write(file.data.constData(), static_cast<std::size_t>(file.data.size()));
    if (result != ZipResult::Success) {
        reason =
            result == ZipResult::DiskFull ? QStringLiteral("the disk is full") : describe(result);
        return result;
    }
    const ZipResult placed = part.putInPlace(file, reason);
    unnamedFailed = part.linkFailed();
    return placed;
}

void ZipRestoredFilePool::work()
{
    for (;;) {
        std::shared_ptr<ZipRestoredFile> file;
        {
            std::unique_lock lock(m_lock);
            // With m_stop set, a thread still takes queued files and returns only once the queue
            // is empty.
            m_ready.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            file = std::move(m_queue.front());
            m_queue.pop_front();
        }
        QString reason;
        // prepare runs outside the lock. Its failure skips the write, and its reason is reported.
        ZipResult result = file->prepare ? file->prepare(*file, reason) : ZipResult::Success;
        if (result == ZipResult::Success) {
            // An unnamed file first; a named one where the file system or /proc has none.
            bool unnamedFailed = false;
            // For example, where the folder's file system refuses O_TMPFILE, the first call fails
            // to create and the second writes a named part; the second call's reason replaces the
            // first.
            result = writeInPlace(*file, true, reason, unnamedFailed);
            if (unnamedFailed)
                result = writeInPlace(*file, false, reason, unnamedFailed);
        }
        {
            std::lock_guard guard(m_lock);
            // Contents and callback are released once the file is finished. done is stored last
            // and under m_lock, matching the predicate in waitFor.
            file->data = QByteArray();
            file->prepare = nullptr;
            file->result = result;
            file->reason = reason;
            file->done.store(true, std::memory_order_release);
        }
        // notify_all is used because the submitter may be waiting on any one of several files.
        m_done.notify_all();
    }
}

} // namespace quorin::zip
