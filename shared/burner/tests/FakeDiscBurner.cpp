/*
 * Plays a disc burner from scripts: media, burn plans and erase plans wait in queues and are taken
 * one per reading or start. startErase and startBurn check the selection, the medium and the plan,
 * and either refuse with a finished, failed status or reset the status and the step counter. Each
 * status() poll then moves the job one step, and finish() applies a successful outcome to the
 * current medium and the stored last session. A burn builds its new session in m_burning at start
 * and makes it the last session only on success, so failed, aborted and test burns leave the
 * disc's contents unchanged.
 */
#include "burner/tests/FakeDiscBurner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorin {

namespace {
// A session's directories and descriptors, on top of its files.
constexpr qint64 kSessionOverhead = 32 * DiscMedia::BlockSize;

// Rounds up to whole blocks: with block size B, a file of B + 1 bytes is charged 2B, and an empty
// file costs nothing.
qint64 roundToBlocks(qint64 bytes)
{
    return (bytes + DiscMedia::BlockSize - 1) / DiscMedia::BlockSize * DiscMedia::BlockSize;
}
} // namespace

// Starts with one listed writer and one blank, erasable medium that can simulate. No writer is
// selected until selectWriter succeeds.
FakeDiscBurner::FakeDiscBurner()
    : m_writers{BurnerDevice(QStringLiteral("Test Writer"), QStringLiteral("/dev/sr0"))}
{
    DiscMedia blank;
    blank.status = DiscStatus::Blank;
    blank.erasable = true;
    blank.canSimulate = true;
    blank.freeBytes = 700LL * 1024 * 1024;
    blank.profile = QStringLiteral("CD-RW");
    m_media.enqueue(blank);
}

// Clearing the last session makes the new disc read as empty, and any media queued earlier are
// dropped.
void FakeDiscBurner::setMedia(const DiscMedia &media)
{
    m_media.clear();
    m_media.enqueue(media);
    m_lastSession.clear();
}

// Adding a leading slash before cleanPath and cutting it off afterwards normalizes the name, so
// backup, /backup/ and backup/. all map to the key backup.
QString FakeDiscBurner::folderKey(const QString &folderName)
{
    return QDir::cleanPath(QLatin1Char('/') + folderName).mid(1);
}

QStringList FakeDiscBurner::namesOnDisc(const QString &folderName) const
{
    QStringList names;
    for (const StoredFile &file : m_lastSession.value(folderKey(folderName)))
        names << file.name;
    return names;
}

// Returns nullopt only when no writer is selected or the current medium reports no disc. An
// unknown folder yields an empty list.
std::optional<QList<DiscFile>> FakeDiscBurner::filesInFolder(const QString &folderName)
{
    if (m_driveText.isEmpty() || currentMedia().status == DiscStatus::NoDisc)
        return std::nullopt;
    QList<DiscFile> files;
    for (const StoredFile &file : m_lastSession.value(folderKey(folderName)))
        files.append({file.name, file.bytes.size()});
    return files;
}

// Compares by file name and full content; burns keep names unique within a folder, so at most one
// stored file matches. A local file that cannot be opened counts as no copy.
bool FakeDiscBurner::holdsCopyOf(const QString &folderName, const QString &localPath)
{
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        return false;
    const QString name = QFileInfo(localPath).fileName();
    const QByteArray bytes = local.readAll();
    for (const StoredFile &file : m_lastSession.value(folderKey(folderName)))
        if (file.name == name)
            return file.bytes == bytes;
    return false;
}

// m_media is never empty: construction and setMedia enqueue a medium, and media() dequeues only
// while more than one remains.
DiscMedia &FakeDiscBurner::currentMedia()
{
    return m_media.head();
}

// Refused while a job runs. An address counts when it is a pseudo-drive longer than six
// characters, so the bare stdio: prefix is rejected, or when it equals a listed writer's drive
// text.
bool FakeDiscBurner::selectWriter(const QString &driveText)
{
    if (m_status.job != BurnerJob::None && !m_status.finished)
        return false;
    bool known = BurnerDevice::isPseudoDrive(driveText) && driveText.size() > 6;
    for (const BurnerDevice &device : std::as_const(m_writers))
        known = known || device.driveText == driveText;
    if (known)
        m_driveText = driveText;
    return known;
}

// Without a selection it answers an empty medium. Queued media advance only between jobs, so the
// disc cannot change under a running job, and the last queued medium stays.
DiscMedia FakeDiscBurner::media()
{
    if (m_driveText.isEmpty())
        return DiscMedia{};
    if (m_media.size() > 1 && (m_status.job == BurnerJob::None || m_status.finished))
        return m_media.dequeue();
    return currentMedia();
}

// Leaves a finished, failed status for the job, so a wait started afterwards ends at once. It
// returns false so that the start methods can return its result directly.
bool FakeDiscBurner::refuse(BurnerJob job, const QString &error)
{
    m_status = BurnerStatus{};
    m_status.job = job;
    m_status.finished = true;
    m_status.failed = true;
    m_status.error = error;
    return false;
}

// Counts the attempt and takes a plan before the checks, so a refused start still uses up its
// queued plan.
bool FakeDiscBurner::startErase()
{
    if (m_status.job != BurnerJob::None && !m_status.finished)
        return false;
    ++m_eraseStarts;
    m_erase = m_erasePlans.isEmpty() ? ErasePlan{} : m_erasePlans.dequeue();
    if (m_driveText.isEmpty())
        return refuse(BurnerJob::Erase, QStringLiteral("No CD/DVD writer is selected."));
    if (!currentMedia().erasable)
        return refuse(BurnerJob::Erase, QStringLiteral("The disc in the drive cannot be erased."));
    if (!m_erase.starts)
        return refuse(BurnerJob::Erase, QStringLiteral("The erase did not start."));
    m_status = BurnerStatus{};
    m_status.job = BurnerJob::Erase;
    m_status.state = static_cast<int>(BurnerState::Erasing);
    m_step = 0;
    m_aborting = false;
    return true;
}

bool FakeDiscBurner::startBurn(const BurnRequest &request)
{
    if (m_status.job != BurnerJob::None && !m_status.finished)
        return false;
    // Each request that gets past the running-job check is recorded, refused ones included, and it
    // takes a plan as startErase does.
    m_requests.append(request);
    m_burn = m_burnPlans.isEmpty() ? BurnPlan{} : m_burnPlans.dequeue();
    if (m_driveText.isEmpty())
        return refuse(BurnerJob::Burn, QStringLiteral("No CD/DVD writer is selected."));
    const DiscMedia &media = currentMedia();
    if (!media.usable())
        return refuse(BurnerJob::Burn, QStringLiteral("There is no usable disc in the drive."));
    if (request.testMode && !media.canSimulate)
        return refuse(BurnerJob::Burn,
                      QStringLiteral("The disc in the drive cannot simulate a burn."));
    // The image estimate is the fixed overhead plus each file rounded to whole blocks; a missing
    // file has size 0 and adds nothing.
    qint64 imageBytes = kSessionOverhead;
    for (const QString &file : request.files)
        imageBytes += roundToBlocks(QFileInfo(file).size());
    // An exact fit is accepted here; the burn is refused only when the estimate exceeds the free
    // bytes.
    if (imageBytes > media.freeBytes)
        return refuse(BurnerJob::Burn,
                      QStringLiteral(
                          "There is not enough room on the disc: %1 bytes are needed, %2 are free.")
                          .arg(imageBytes)
                          .arg(media.freeBytes));
    if (!m_burn.accepted)
        return refuse(BurnerJob::Burn, m_burn.error);
    // The new session: the last one's files when it is imported, and the burned files.
    m_burning = request.importPreviousSession ? m_lastSession : Session{};
    QList<StoredFile> &folder = m_burning[folderKey(request.folderName)];
    for (const QString &path : request.files) {
        QFile file(path);
        StoredFile stored{QFileInfo(path).fileName(),
                          file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()};
        // With readsBack false the first byte is flipped, so holdsCopyOf later finds a mismatch.
        // An empty file has nothing to damage.
        if (!m_burn.readsBack && !stored.bytes.isEmpty())
            stored.bytes[0] = char(stored.bytes[0] ^ 0x5a);
        // A file of the same name replaces the earlier one, just as a newer file hides an imported
        // one with its name.
        folder.removeIf([&](const StoredFile &f) { return f.name == stored.name; });
        folder.append(stored);
    }
    m_status = BurnerStatus{};
    m_status.job = BurnerJob::Burn;
    m_status.state = static_cast<int>(BurnerState::Preparing);
    m_status.testMode = request.testMode;
    m_status.imageBytes = imageBytes;
    m_finalize = request.finalize;
    m_step = 0;
    m_aborting = false;
    return true;
}

// A failure leaves the medium and the last session untouched. A successful erase blanks the disc
// and forgets its files. A successful real burn charges the image bytes against free space,
// clamped at 0, and leaves the disc closed or appendable; a test burn changes nothing.
void FakeDiscBurner::finish(bool ok, const QString &error)
{
    m_status.state = static_cast<int>(BurnerState::Idle);
    m_status.finished = true;
    m_status.failed = !ok;
    m_status.error = ok ? QString() : error;
    if (!ok)
        return;
    DiscMedia &media = currentMedia();
    if (m_status.job == BurnerJob::Erase) {
        media.status = DiscStatus::Blank;
        m_lastSession.clear();
    } else if (!m_status.testMode) {
        m_lastSession = m_burning;
        m_status.bytesWritten = m_status.imageBytes;
        media.freeBytes = std::max<qint64>(0, media.freeBytes - m_status.imageBytes);
        media.status = m_finalize ? DiscStatus::Closed : DiscStatus::Appendable;
    }
}

// Counts every poll and answers a finished or absent job unchanged. Otherwise the step counter
// advances once per poll, and a pending abort ends the job on the first poll after it.
BurnerStatus FakeDiscBurner::status()
{
    ++m_polls;
    if (m_status.job == BurnerJob::None || m_status.finished)
        return m_status;
    const int step = m_step++;
    if (m_aborting) {
        finish(false, QStringLiteral("The burn was aborted."));
        return m_status;
    }
    if (m_status.job == BurnerJob::Erase) {
        // With polls = 2, steps 0 and 1 report Erasing and step 2 finishes; Never keeps erasing
        // until an abort.
        if (m_erase.ending == Ending::Never || step < m_erase.polls)
            m_status.state = static_cast<int>(BurnerState::Erasing);
        else
            finish(m_erase.ending == Ending::Success,
                   QStringLiteral("The disc could not be erased."));
        return m_status;
    }
    const int states = int(m_burn.states.size());
    if (step < states) {
        m_status.state = static_cast<int>(m_burn.states.at(step));
        if (m_burn.states.at(step) == BurnerState::Writing && m_burn.ending != Ending::Never) {
            int writingSoFar = 0;
            int writingAll = 0;
            for (int i = 0; i < states; ++i)
                if (m_burn.states.at(i) == BurnerState::Writing) {
                    ++writingAll;
                    if (i <= step)
                        ++writingSoFar;
                }
            // Progress is the share of writing states reached so far. With the default plan
            // (Preparing, Writing, Writing, ClosingTrack), step 1 gives imageBytes * 1 / 2 and
            // step 2 gives the full image. A never-ending plan leaves bytesWritten at 0.
            m_status.bytesWritten = m_status.imageBytes * writingSoFar / writingAll;
        }
        return m_status;
    }
    // A never-ending burn repeats its last state for ever, so only an abort ends it.
    if (m_burn.ending == Ending::Never)
        return m_status;
    // Step equal to the state count is the first poll past the plan; the poll after it finishes
    // the burn.
    if (m_burn.ending == Ending::Failure && step == states) {
        // A failing burner shows its error state for one poll before it stops.
        m_status.state = static_cast<int>(BurnerState::AbortingBurnError);
        return m_status;
    }
    finish(m_burn.ending == Ending::Success, m_burn.error);
    return m_status;
}

// Counted even when nothing runs. A running job shows the user-abort state at once and fails on
// its next poll.
void FakeDiscBurner::abort()
{
    ++m_aborts;
    if (m_status.job == BurnerJob::None || m_status.finished)
        return;
    m_aborting = true;
    m_status.state = static_cast<int>(BurnerState::AbortingByUser);
}

} // namespace quorin
