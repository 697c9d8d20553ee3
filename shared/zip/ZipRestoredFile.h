#pragma once
// Restored files put in place: each is written beside its target (under a name of its own,
// or without a name where the file system allows), given its permissions and time, and
// given the target's name only once complete, so a failure leaves an existing target as it
// was. ZipRestoredFilePool does this on a few threads of its own for files that fit in
// memory, decoding and checking them first when asked; the reader reports the results in
// archive order on its own thread.

#include "zip/ZipResult.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorin::zip {

struct ZipRestoredFile
{
    QString folder; // the target's folder, which exists (unless inTheWay is set)
    // A file standing where one of the target's folders goes, to be replaced by the folders
    // once the target was read in full; meanwhile the target is written beside that file.
    QString inTheWay;
    QString fileName;
    QString target;
    unsigned mode = 0644;
    // An unnamed file may be made with mode at once, no change after: the umask takes nothing
    // from it and the folder passes on no default ACL.
    bool modeOnCreation = false;
    std::optional<std::int64_t> modifiedMs; // since the epoch
    QByteArray data;                        // the whole contents, for the pool
    // Run by the pool first when set: fills data, or fails with a reason.
    std::function<ZipResult(ZipRestoredFile &file, QString &reason)> prepare;
    bool decodedByPool = false;

    // Set when done (under the pool's lock when it goes through the pool); done last, so
    // that result and reason may be read once done is seen.
    ZipResult result = ZipResult::Success;
    QString reason;
    std::atomic<bool> done{false};
};

// A file being written beside its target; removed unless it was put in place.
class ZipPartFile
{
public:
    ZipPartFile() = default;
    ~ZipPartFile();
    ZipPartFile(const ZipPartFile &) = delete;
    ZipPartFile &operator=(const ZipPartFile &) = delete;

    // A new file ".<name>.<pid>-<n>.part" in the folder (".qor.<pid>-<n>.part" for long names).
    bool create(const QString &folder, const QString &fileName);
    // A file without a name in the folder (false where the file system has none), made with
    // mode, else private until putInPlace() gives it its mode.
    bool createUnnamed(const QString &folder, std::optional<unsigned> mode = std::nullopt);
    ZipResult write(const char *data, std::size_t size);
    // Permissions, time, close, and the target's name: renamed onto it, or for an unnamed
    // file linked in under it. The result and its reason.
    ZipResult putInPlace(const ZipRestoredFile &file, QString &reason);
    // An unnamed file that could not be given a name (no /proc): write it named instead.
    bool linkFailed() const { return m_linkFailed; }

private:
    bool named(const QString &folder, const QString &fileName,
               const std::function<bool(const QByteArray &)> &make);

    int m_fd = -1;
    QByteArray m_path;
    bool m_unnamed = false;
    bool m_modeSet = false;
    bool m_linkFailed = false;
};

class ZipRestoredFilePool
{
public:
    explicit ZipRestoredFilePool(int threads);
    // Files not started are dropped (Aborted); the others are waited for.
    ~ZipRestoredFilePool();
    ZipRestoredFilePool(const ZipRestoredFilePool &) = delete;
    ZipRestoredFilePool &operator=(const ZipRestoredFilePool &) = delete;

    // Files (of about bytes each) are handed to the threads in batches, one wake-up each:
    // handed over one at a time they would wake a thread per file. So a file submitted may
    // not start until waitFor() is called for it or files submitted after it fill a batch.
    void submit(const std::shared_ptr<ZipRestoredFile> &file, std::uint64_t bytes);
    bool isDone(const ZipRestoredFile &file);
    void waitFor(const ZipRestoredFile &file);
    // Files not started yet are dropped and done with Aborted.
    void cancel();

private:
    void handOver();
    void work();
    static ZipResult writeInPlace(const ZipRestoredFile &file, bool unnamed, QString &reason,
                                  bool &unnamedFailed);

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<ZipRestoredFile>> m_queue;
    std::vector<std::shared_ptr<ZipRestoredFile>> m_held; // the submitter's, not handed over yet
    std::uint64_t m_heldBytes = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace quorin::zip
