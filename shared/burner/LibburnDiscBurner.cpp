/*
 * Burns files to CD/DVD/BD writers and to "stdio:" image files through libburn and libisoburn,
 * erases rewritable discs, and reads back the last session to list or compare files. startErase
 * and startBurn only start a job: it runs in the library's own thread, and the caller polls
 * status() until the status is finished. Impl holds the shared library, the selected drive and the
 * last status. While a job runs, Impl also owns the grabbed drive, the prepared disc and the write
 * options. endJob frees these only once status() has seen the drive idle and, for a write, the
 * write thread's end mark. While running() is true, selectWriter, media, the start methods and the
 * disc queries refuse or return cached data. A start that fails leaves a finished, failed status,
 * so the caller reads the reason from status().
 */
#include "burner/LibburnDiscBurner.h"

#include "burner/BurnApi.h"
#include "burner/BurnLibrary.h"
#include "burner/GrabbedDrive.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

using namespace burn;

namespace quorin {

namespace {

using namespace burner_detail;

constexpr qint64 kBlock = DiscMedia::BlockSize;

// Maps libburn's drive state to a BurnerState as an int; the read states count as importing a
// session.
int stateCode(burn_drive_status status)
{
    switch (status) {
    case BURN_DRIVE_IDLE:
        return static_cast<int>(BurnerState::Idle);
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_SYNC:
        return static_cast<int>(BurnerState::Writing);
    case BURN_DRIVE_ERASING:
        return static_cast<int>(BurnerState::Erasing);
    case BURN_DRIVE_FORMATTING:
        return static_cast<int>(BurnerState::BackgroundFormatting);
    case BURN_DRIVE_WRITING_LEADOUT:
    case BURN_DRIVE_CLOSING_TRACK:
    case BURN_DRIVE_CLOSING_SESSION:
        return static_cast<int>(BurnerState::ClosingTrack);
    case BURN_DRIVE_READING:
    case BURN_DRIVE_READING_SYNC:
        return static_cast<int>(BurnerState::ImportingSession);
    case BURN_DRIVE_SPAWNING:
    case BURN_DRIVE_GRABBING:
    case BURN_DRIVE_WRITING_LEADIN:
    case BURN_DRIVE_WRITING_PREGAP:
        return static_cast<int>(BurnerState::Preparing);
    }
    // Reached only for a value outside the cases listed, which is reported as preparing.
    return static_cast<int>(BurnerState::Preparing);
}

// A full disc counts as closed, and any status not listed counts as unusable.
DiscStatus discStatus(burn_disc_status status)
{
    switch (status) {
    case BURN_DISC_BLANK:
        return DiscStatus::Blank;
    case BURN_DISC_APPENDABLE:
        return DiscStatus::Appendable;
    case BURN_DISC_FULL:
        return DiscStatus::Closed;
    case BURN_DISC_EMPTY:
    case BURN_DISC_UNREADY:
    case BURN_DISC_UNGRABBED:
        return DiscStatus::NoDisc;
    case BURN_DISC_UNSUITABLE:
        return DiscStatus::Unusable;
    }
    return DiscStatus::Unusable;
}

// libburn's answer to a job started while the thread of the previous one on the same drive
// is still winding down (the drive already reads idle by then).
constexpr int kOperationStillGoingOn = 0x00020102;

// Example: ("The burn failed.", "drive busy") gives "The burn failed.\ndrive busy"; empty details
// give the text alone.
QString withDetails(const QString &text, const QString &details)
{
    return details.isEmpty() ? text : text + QLatin1Char('\n') + details;
}

// Falls back to the numeric code when libisofs has no text for it.
QString isoError(int code)
{
    const char *text = iso_error_to_msg(code);
    return text ? QString::fromLocal8Bit(text) : QString::number(code);
}

// The folder path on the disc as its parts; nullopt when a part is "." or "..".
std::optional<QStringList> folderParts(const QString &folderName)
{
    // Splits on both slash and backslash and drops empty parts, so "/a//b\c/" gives [a, b, c], and
    // "" or "/" gives an empty list, which means the root. "a/../b" is refused.
    const QStringList parts =
        folderName.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    return parts;
}

// The image of the disc's last session; with import false (or on a blank disc) an empty one.
std::unique_ptr<IsoImage, ImageReleaser> readSession(burn_drive *drive, bool import)
{
    isoburn_read_opts *rawReadOpts = nullptr;
    if (isoburn_ropt_new(&rawReadOpts, 0) <= 0)
        return nullptr;
    std::unique_ptr<isoburn_read_opts, ReadOptsDeleter> readOpts(rawReadOpts);
    int readExtensions = isoburn_ropt_noacl | isoburn_ropt_noea | isoburn_ropt_noaaip;
    // pretend_blank makes libisoburn hand back an empty tree even when the disc holds sessions.
    if (!import)
        readExtensions |= isoburn_ropt_pretend_blank;
    isoburn_ropt_set_extensions(readOpts.get(), readExtensions);
    IsoImage *rawImage = nullptr;
    if (isoburn_read_image(drive, readOpts.get(), &rawImage) <= 0 || !rawImage)
        return nullptr;
    return std::unique_ptr<IsoImage, ImageReleaser>(rawImage);
}

// A folder of an image, or nullptr when it is not there.
IsoDir *findFolder(IsoImage *image, const QStringList &parts)
{
    // Walks one part at a time from the root; an empty list yields the root, and a missing part or
    // one naming a file yields nullptr.
    IsoDir *dir = iso_image_get_root(image);
    for (const QString &part : parts) {
        IsoNode *node = nullptr;
        if (iso_dir_get_node(dir, QFile::encodeName(part).constData(), &node) != 1 ||
            iso_node_get_type(node) != LIBISO_DIR)
            return nullptr;
        dir = reinterpret_cast<IsoDir *>(node);
    }
    return dir;
}

// The bytes of a file of an imported image (read from the disc) equal those of a local file.
bool sameBytes(IsoFile *file, const QString &localPath)
{
    QFile local(localPath);
    // Sizes are compared first, so files of different lengths never cause a read from the disc.
    if (!local.open(QIODevice::ReadOnly) || iso_file_get_size(file) != local.size())
        return false;
    IsoStream *stream = iso_file_get_stream(file);
    if (!stream || iso_stream_open(stream) < 0)
        return false;
    constexpr qint64 Chunk = 1 << 16;
    QByteArray fromDisc(Chunk, Qt::Uninitialized);
    bool same = true;
    // Compares in 64 KiB chunks; a 150000-byte file takes chunks of 65536, 65536 and 18928. The
    // inner loop repeats because a stream read may return fewer bytes than asked; a read of zero
    // or less leaves got short, which makes same false and ends the outer loop.
    for (qint64 left = local.size(); same && left > 0;) {
        const qint64 want = std::min(left, Chunk);
        qint64 got = 0;
        while (got < want) {
            const int n =
                iso_stream_read(stream, fromDisc.data() + got, static_cast<size_t>(want - got));
            if (n <= 0)
                break;
            got += n;
        }
        same = got == want && local.read(want) == QByteArrayView(fromDisc.constData(), want);
        left -= want;
    }
    // Reached on every path after a successful open, including a mismatch.
    iso_stream_close(stream);
    return same;
}

} // namespace

// State shared by the public methods; the job fields below are empty whenever no job runs.
struct LibburnDiscBurner::Impl
{
    // Null when the libraries could not start; every use of the drive goes through grabSelected,
    // which checks this.
    std::shared_ptr<BurnLibrary> library;
    QStringList pseudoDrives;
    // With No, writers() never scans and lists only the pseudo-drives.
    DriveScan scan = DriveScan::Yes;
    QList<BurnerDevice> foundWriters;
    // Lets selectWriter scan once on demand before checking a real drive's address.
    bool scanned = false;
    QString driveText;
    // What media() returns while a job holds the drive.
    DiscMedia lastMedia;
    BurnerStatus status;

    // The running job.
    std::unique_ptr<GrabbedDrive> drive;
    // The disc and write options are used by the write thread, so they live here until endJob.
    std::unique_ptr<burn_disc, DiscDeleter> disc;
    std::unique_ptr<burn_write_opts, WriteOptsDeleter> writeOpts;
    bool abortRequested = false;
    // A count above this value means that this write's thread has ended.
    int writeThreadsEndedBefore = 0; // the library's count when the running write started
    bool emulated = false;           // a medium whose sessions libisoburn emulates (files, DVD+RW)
    QString pseudoFile;              // the file of a pseudo-drive
    // True by default, so endJob never removes anything for a real drive.
    bool pseudoFileExisted = true;

    // A refused job is finished at once, and a status with no job means nothing was ever started;
    // neither counts as running.
    bool running() const { return status.job != BurnerJob::None && !status.finished; }

    // Our own text, followed by what the libraries queued about it.
    QString messages(const QString &text)
    {
        // Takes the queued messages, so each one is reported once.
        return withDetails(text, library ? library->takeMessages() : BurnLibrary::startError());
    }

    std::unique_ptr<GrabbedDrive> grabSelected(QString *error)
    {
        if (!library) {
            *error = BurnLibrary::startError();
            return nullptr;
        }
        if (driveText.isEmpty()) {
            *error = QStringLiteral("No CD/DVD writer is selected.");
            return nullptr;
        }
        auto grabbed = GrabbedDrive::grab(driveText, error);
        if (!grabbed)
            *error = messages(*error);
        return grabbed;
    }

    // Starts from a fresh status, so no progress from an earlier job remains. It always returns
    // false, so callers can return its result directly.
    bool refuse(BurnerJob job, const QString &error)
    {
        status = BurnerStatus{};
        status.job = job;
        status.finished = true;
        status.failed = true;
        status.error = error;
        return false;
    }

    // The disc and options are freed before the drive is released; the test-mode cleanup below
    // runs only once the drive is let go.
    void endJob(bool ok, const QString &error)
    {
        disc.reset();
        writeOpts.reset();
        drive.reset();
        if (status.testMode && !pseudoFileExisted && !pseudoFile.isEmpty()) {
            // A simulated burn may leave an empty file behind; a test leaves nothing.
            QFileInfo info(pseudoFile);
            if (info.exists() && info.isFile() && info.size() == 0)
                QFile::remove(pseudoFile);
        }
        status.state = static_cast<int>(BurnerState::Idle);
        status.finished = true;
        status.failed = !ok;
        status.error = ok ? QString() : error;
        // A successful burn shows as complete even when the last poll saw fewer bytes.
        if (ok && status.job == BurnerJob::Burn)
            status.bytesWritten = status.imageBytes;
        if (library)
            library->takeMessages();
        abortRequested = false;
    }

    // Starts a fast blank and tells whether the drive took it. An erase that leaves the drive
    // idle at once was refused (or, on an emulated medium, is already done: details then
    // stays empty); one refused because the previous job's thread is still ending is tried
    // again for a bounded time.
    bool startErase(burn_drive *drive, QString *details)
    {
        // Retries every 20 ms for up to 10 s, and only while the previous thread is still ending;
        // any other refusal returns at once with its messages.
        QDeadlineTimer deadline(std::chrono::seconds(10));
        for (;;) {
            isoburn_disc_erase(drive, 1);
            if (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE)
                return true;
            QList<int> codes;
            *details = library->takeMessages(&codes);
            if (!codes.contains(kOperationStillGoingOn) || deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
    }

    // Starts the write and tells whether it ran. A write may also end before the drive is
    // first looked at; its thread's end mark shows it ran. A write refused because the
    // previous job's thread is still ending is tried again for a bounded time.
    bool startWrite(burn_drive *drive, burn_write_opts *opts, burn_disc *toWrite, QString *details)
    {
        QDeadlineTimer retryDeadline(std::chrono::seconds(10));
        for (;;) {
            // Emptied before each attempt, so the codes gathered below belong to this attempt
            // alone.
            library->takeMessages();
            writeThreadsEndedBefore = library->writeThreadsEnded();
            isoburn_disc_write(opts, toWrite);
            if (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE)
                return true;
            // Collects the queued messages' codes without taking their texts, which are still
            // wanted as details.
            QList<int> codes = library->collect();
            if (!codes.contains(kOperationStillGoingOn)) {
                // Waits up to 2 s, polling every 2 ms, for the end mark of a write that may
                // already have finished.
                QDeadlineTimer markDeadline(std::chrono::seconds(2));
                while (library->writeThreadsEnded() <= writeThreadsEndedBefore &&
                       !markDeadline.hasExpired()) {
                    QThread::msleep(2);
                    library->collect();
                }
                if (library->writeThreadsEnded() > writeThreadsEndedBefore)
                    return true;
                *details = library->takeMessages();
                return false;
            }
            if (retryDeadline.hasExpired()) {
                *details = library->takeMessages();
                return false;
            }
            QThread::msleep(20);
        }
    }

    // Example: "stdio:/tmp/a.iso" gives the file "/tmp/a.iso". Whether it existed beforehand
    // decides whether endJob may remove an empty leftover after a test burn.
    void notePseudoFile()
    {
        pseudoFile.clear();
        pseudoFileExisted = true;
        if (BurnerDevice::isPseudoDrive(driveText)) {
            pseudoFile = driveText.mid(6);
            pseudoFileExisted = QFileInfo::exists(pseudoFile);
        }
    }
};

// The library is shared with other users, and it may be null; isAvailable reports that.
LibburnDiscBurner::LibburnDiscBurner(const QStringList &pseudoDrives, DriveScan scan)
    : d(std::make_unique<Impl>())
{
    d->library = BurnLibrary::shared();
    d->pseudoDrives = pseudoDrives;
    d->scan = scan;
}

// A running job is aborted and status() is polled every 50 ms for up to 30 s, so the job ends the
// usual way and frees its objects before d goes.
LibburnDiscBurner::~LibburnDiscBurner()
{
    if (!d->running())
        return;
    abort();
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (d->running() && !deadline.hasExpired()) {
        status();
        if (d->running())
            QThread::msleep(50);
    }
    if (d->running()) {
        // The drive never came back: never release a busy drive, nor shut the libraries
        // down under it. Everything is left as it is, on purpose, for the rest of the process.
        (void)d.release();
    }
}

bool LibburnDiscBurner::isAvailable() const
{
    return d->library != nullptr;
}

QList<BurnerDevice> LibburnDiscBurner::writers()
{
    // Rescans on every call unless scanning is off or a job runs; in those cases the earlier list
    // stands.
    if (d->library && d->scan == DriveScan::Yes && !d->running()) {
        d->foundWriters.clear();
        burn_drive_info *infos = nullptr;
        unsigned int count = 0;
        int result = 0;
        QDeadlineTimer deadline(std::chrono::seconds(60));
        // A scan result of 0 is retried every 10 ms for up to 60 s; a negative result stops at
        // once and leaves the list empty.
        while ((result = burn_drive_scan(&infos, &count)) == 0 && !deadline.hasExpired())
            QThread::msleep(10);
        if (result > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {};
                if (burn_drive_get_adr(&infos[i], adr) <= 0)
                    continue;
                // Example: vendor "ACME   " and product "DVDRW 1 " give "ACME DVDRW 1".
                const QString model = QString::fromLocal8Bit(infos[i].vendor).trimmed() +
                                      QLatin1Char(' ') +
                                      QString::fromLocal8Bit(infos[i].product).trimmed();
                d->foundWriters.append(BurnerDevice(model, QString::fromLocal8Bit(adr)));
            }
        }
        if (infos)
            burn_drive_info_free(infos);
        d->library->takeMessages();
        d->scanned = true;
    }
    QList<BurnerDevice> all = d->foundWriters;
    // Pseudo-drives are appended afresh on every call and never stored in foundWriters.
    for (const QString &pseudo : std::as_const(d->pseudoDrives))
        all.append(BurnerDevice(QStringLiteral("Image file"), pseudo));
    return all;
}

bool LibburnDiscBurner::selectWriter(const QString &driveText)
{
    if (d->running())
        return false;
    // A pseudo-drive only needs something after its six-character prefix; its file is not checked
    // here. A real drive must appear in the scan, so with scanning off only pseudo-drives are
    // accepted.
    bool known = BurnerDevice::isPseudoDrive(driveText) && driveText.size() > 6;
    if (!known) {
        if (!d->scanned)
            writers();
        for (const BurnerDevice &device : std::as_const(d->foundWriters))
            known = known || device.driveText == driveText;
    }
    // An unknown address keeps the earlier selection and returns false.
    if (known)
        d->driveText = driveText;
    return known;
}

QString LibburnDiscBurner::selectedDriveText() const
{
    return d->driveText;
}

// Grabs the selected drive for each call, so it is slow, and it is not available while a job holds
// the drive.
DiscMedia LibburnDiscBurner::media()
{
    if (d->running())
        return d->lastMedia;
    DiscMedia media;
    QString error;
    auto grabbed = d->grabSelected(&error);
    if (grabbed) {
        burn_drive *drive = grabbed->drive();
        media.status = discStatus(isoburn_disc_get_status(drive));
        media.erasable = isoburn_disc_erasable(drive) != 0;
        // Free space is asked for only on a blank or appendable disc; otherwise it stays 0, and a
        // negative answer becomes 0.
        if (media.usable())
            media.freeBytes = std::max<qint64>(0, isoburn_disc_available_space(drive, nullptr));
        burn_multi_caps *caps = nullptr;
        if (burn_disc_get_multi_caps(drive, BURN_WRITE_NONE, &caps, 0) >= 0 && caps)
            media.canSimulate = caps->might_simulate != 0;
        burn_disc_free_multi_caps(&caps);
        int profileNumber = 0;
        char profileName[80] = {};
        if (burn_disc_get_profile(drive, &profileNumber, profileName) > 0)
            media.profile = QString::fromLocal8Bit(profileName).trimmed();
        grabbed.reset();
        d->library->takeMessages();
    }
    // Stored even when the grab failed, in which case the cached media shows no disc.
    d->lastMedia = media;
    return media;
}

bool LibburnDiscBurner::startErase()
{
    if (d->running())
        return false;
    d->abortRequested = false;
    d->notePseudoFile();
    QString error;
    auto grabbed = d->grabSelected(&error);
    if (!grabbed)
        return d->refuse(BurnerJob::Erase, error);
    burn_drive *drive = grabbed->drive();
    // Checked before the drive is kept, so a disc that cannot be erased is refused without
    // starting a job.
    if (isoburn_disc_erasable(drive) == 0) {
        d->library->takeMessages();
        return d->refuse(BurnerJob::Erase,
                         QStringLiteral("The disc in the drive cannot be erased."));
    }
    d->emulated = isoburn_needs_emulation(drive) == 1;
    QString details;
    const bool busy = d->startErase(drive, &details);
    // An emulated medium is blanked at once; a real drive that stays idle refused the erase.
    if (!busy && (!d->emulated || !details.isEmpty()))
        return d->refuse(BurnerJob::Erase,
                         withDetails(QStringLiteral("The erase did not start."), details));
    // The drive stays grabbed in Impl until status() sees the erase end.
    d->drive = std::move(grabbed);
    d->status = BurnerStatus{};
    d->status.job = BurnerJob::Erase;
    d->status.state = static_cast<int>(BurnerState::Erasing);
    return true;
}

bool LibburnDiscBurner::startBurn(const BurnRequest &request)
{
    if (d->running())
        return false;
    d->abortRequested = false;
    d->notePseudoFile();

    // The request itself.
    if (request.files.isEmpty())
        return d->refuse(BurnerJob::Burn, QStringLiteral("There is no file to burn."));
    for (const QString &file : request.files) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return d->refuse(BurnerJob::Burn, QStringLiteral("Cannot read the file %1.").arg(file));
    }
    const auto folder = folderParts(request.folderName);
    if (!folder)
        return d->refuse(
            BurnerJob::Burn,
            QStringLiteral("The disc folder name %1 is not valid.").arg(request.folderName));

    // The disc.
    QString error;
    auto grabbed = d->grabSelected(&error);
    if (!grabbed)
        return d->refuse(BurnerJob::Burn, error);
    burn_drive *drive = grabbed->drive();
    // A closed, empty or unsuitable disc is refused here, before any image work.
    const burn_disc_status discState = isoburn_disc_get_status(drive);
    if (discState != BURN_DISC_BLANK && discState != BURN_DISC_APPENDABLE)
        return d->refuse(BurnerJob::Burn,
                         d->messages(QStringLiteral("There is no usable disc in the drive.")));
    if (request.testMode) {
        burn_multi_caps *caps = nullptr;
        bool simulates = burn_disc_get_multi_caps(drive, BURN_WRITE_NONE, &caps, 0) >= 0 && caps &&
                         caps->might_simulate != 0;
        burn_disc_free_multi_caps(&caps);
        if (!simulates)
            return d->refuse(BurnerJob::Burn,
                             QStringLiteral("The disc in the drive cannot simulate a burn."));
    }

    // The image: the last session's tree when it is imported, else an empty one.
    const auto image = readSession(drive, request.importPreviousSession);
    if (!image)
        return d->refuse(BurnerJob::Burn,
                         d->messages(QStringLiteral("Cannot read the session on the disc.")));

    // Walks the folder path, creating each missing folder. A file that has the name of a needed
    // folder stops the burn.
    IsoDir *target = iso_image_get_root(image.get());
    for (const QString &part : *folder) {
        const QByteArray name = QFile::encodeName(part);
        IsoNode *node = nullptr;
        if (iso_dir_get_node(target, name.constData(), &node) == 1) {
            if (iso_node_get_type(node) != LIBISO_DIR)
                return d->refuse(
                    BurnerJob::Burn,
                    QStringLiteral("The disc holds a file named %1 where the folder belongs.")
                        .arg(part));
            target = reinterpret_cast<IsoDir *>(node);
            continue;
        }
        IsoDir *created = nullptr;
        const int result = iso_tree_add_new_dir(target, name.constData(), &created);
        if (result < 0)
            return d->refuse(
                BurnerJob::Burn,
                QStringLiteral("Cannot create the folder %1: %2").arg(part, isoError(result)));
        target = created;
    }
    // The largest file size decides the ISO level set below.
    qint64 largest = 0;
    for (const QString &file : request.files) {
        const QFileInfo info(file);
        largest = std::max(largest, info.size());
        const QByteArray name = QFile::encodeName(info.fileName());
        IsoNode *existing = nullptr;
        if (iso_dir_get_node(target, name.constData(), &existing) == 1)
            iso_node_remove(existing); // the new session's copy replaces the old entry
        IsoNode *added = nullptr;
        // Adds the local file under its bare file name; the source path is only where its bytes
        // are read from.
        const int result = iso_tree_add_new_node(image.get(), target, name.constData(),
                                                 QFile::encodeName(file).constData(), &added);
        if (result < 0)
            return d->refuse(
                BurnerJob::Burn,
                QStringLiteral("Cannot add the file %1: %2").arg(file, isoError(result)));
    }

    isoburn_imgen_opts *rawImgen = nullptr;
    if (isoburn_igopt_new(&rawImgen, 0) <= 0)
        return d->refuse(BurnerJob::Burn,
                         d->messages(QStringLiteral("Cannot prepare the disc image.")));
    std::unique_ptr<isoburn_imgen_opts, ImgenOptsDeleter> imgen(rawImgen);
    // Files of 4 GiB and more need level 3 (files in several extents).
    isoburn_igopt_set_level(imgen.get(), largest >= 0xFFFFFFFFLL ? 3 : 2);
    isoburn_igopt_set_extensions(imgen.get(), isoburn_igopt_rockridge | isoburn_igopt_joliet);
    isoburn_igopt_set_sort_files(imgen.get(), 1);
    // Joliet names of up to 103 characters, as long job names need for readers without Rock Ridge.
    int relaxed = 0;
    // Keeps the relaxations that the options object already has, and adds the two Joliet ones.
    isoburn_igopt_get_relaxed(imgen.get(), &relaxed);
    isoburn_igopt_set_relaxed(imgen.get(), relaxed | isoburn_igopt_joliet_longer_paths |
                                               isoburn_igopt_joliet_long_names);

    burn_disc *rawDisc = nullptr;
    if (isoburn_prepare_disc(drive, &rawDisc, imgen.get()) <= 0 || !rawDisc)
        return d->refuse(BurnerJob::Burn,
                         d->messages(QStringLiteral("Cannot prepare the disc image.")));
    std::unique_ptr<burn_disc, DiscDeleter> disc(rawDisc);
    // After isoburn_prepare_disc succeeds, every refusal goes through here, so the prepared write
    // is cancelled before the failure is reported.
    auto cancelPrepared = [&](const QString &why) {
        isoburn_cancel_prepared_write(drive, nullptr, 0);
        return d->refuse(BurnerJob::Burn, d->messages(why));
    };

    // Only the first session's tracks are counted. Example: tracks of 1000 and 24 sectors give
    // 1024 × 2048 = 2097152 bytes.
    qint64 imageBytes = 0;
    int sessionCount = 0;
    burn_session **sessions = burn_disc_get_sessions(disc.get(), &sessionCount);
    if (sessionCount > 0) {
        int trackCount = 0;
        burn_track **tracks = burn_session_get_tracks(sessions[0], &trackCount);
        for (int i = 0; i < trackCount; ++i)
            imageBytes += qint64(burn_track_get_sectors(tracks[i])) * kBlock;
    }

    std::unique_ptr<burn_write_opts, WriteOptsDeleter> writeOpts(burn_write_opts_new(drive));
    if (!writeOpts)
        return cancelPrepared(QStringLiteral("Cannot prepare the burn."));
    // Overwritable media (DVD+RW, BD-RE, files) have no sessions of their own: libisoburn
    // emulates them and keeps such a medium appendable, so it is never "closed".
    const bool emulated = isoburn_needs_emulation(drive) == 1;
    // Finalizing, or an emulated medium, writes with multi off; otherwise the session is left open
    // for later appends.
    burn_write_opts_set_multi(writeOpts.get(), request.finalize || emulated ? 0 : 1);
    burn_write_opts_set_simulate(writeOpts.get(), request.testMode ? 1 : 0);
    burn_write_opts_set_underrun_proof(writeOpts.get(), request.underrunProtection ? 1 : 0);
    burn_write_opts_set_perform_opc(writeOpts.get(), 0);

    // Room is asked with these write options, and a negative answer counts as 0. An image exactly
    // as large as the room still fits.
    const qint64 room = std::max<qint64>(0, isoburn_disc_available_space(drive, writeOpts.get()));
    if (imageBytes > room)
        return cancelPrepared(
            QStringLiteral(
                "There is not enough room on the disc: %1 bytes are needed, %2 are free.")
                .arg(imageBytes)
                .arg(room));
    char reasons[BURN_REASONS_LEN] = {};
    // libburn picks a write type for this disc and these options; BURN_WRITE_NONE means none fits,
    // and reasons then holds its explanation.
    if (burn_write_opts_auto_write_type(writeOpts.get(), disc.get(), reasons, 0) == BURN_WRITE_NONE)
        return cancelPrepared(QStringLiteral("The disc cannot be written this way: %1")
                                  .arg(QString::fromLocal8Bit(reasons).trimmed()));

    // A write that leaves the drive idle at once never ran: the drive's "wrote well" still
    // tells about the previous job then, so it must not be read as this burn's outcome.
    QString details;
    if (!d->startWrite(drive, writeOpts.get(), disc.get(), &details))
        return cancelPrepared(withDetails(QStringLiteral("The burn did not start."), details));

    // The status is set only after the write started, so a refused burn keeps the status that
    // refuse wrote.
    d->status = BurnerStatus{};
    d->status.job = BurnerJob::Burn;
    d->status.state = static_cast<int>(BurnerState::Preparing);
    d->status.testMode = request.testMode;
    d->status.imageBytes = imageBytes;
    d->emulated = emulated;
    // Ownership moves to Impl only here; on every earlier return these locals free the disc and
    // options and release the drive.
    d->drive = std::move(grabbed);
    d->disc = std::move(disc);
    d->writeOpts = std::move(writeOpts);
    return true;
}

BurnerStatus LibburnDiscBurner::status()
{
    // A finished or refused job returns its stored status unchanged on every later call.
    if (!d->running() || !d->drive)
        return d->status;
    burn_drive *drive = d->drive->drive();
    d->library->collect();
    burn_progress progress{};
    const burn_drive_status busy = burn_drive_get_status(drive, &progress);
    if (busy != BURN_DRIVE_IDLE) {
        d->status.state =
            d->abortRequested ? static_cast<int>(BurnerState::AbortingByUser) : stateCode(busy);
        // Progress is not read while the drive is spawning. Example: sector 500 gives 1024000
        // bytes written, clamped to imageBytes.
        if (d->status.job == BurnerJob::Burn && busy != BURN_DRIVE_SPAWNING) {
            if (progress.sectors > 0 && d->status.imageBytes <= 0)
                d->status.imageBytes = qint64(progress.sectors) * kBlock;
            const qint64 written = qint64(std::max(0, progress.sector)) * kBlock;
            d->status.bytesWritten = std::clamp<qint64>(written, 0, d->status.imageBytes);
        }
        return d->status;
    }

    // The job has ended.
    if (d->status.job == BurnerJob::Erase) {
        bool ok = burn_drive_wrote_well(drive) == 1;
        const QString error =
            ok ? QString() : d->messages(QStringLiteral("The disc could not be erased."));
        d->endJob(ok, error);
        // The drive shows the new state only when it is opened again: check it really is blank.
        if (ok && media().status != DiscStatus::Blank) {
            d->status.failed = true;
            d->status.error = QStringLiteral("The disc is not blank after the erase.");
        }
        return d->status;
    }
    // The drive reads idle a moment before the write thread lets go of it and of the disc:
    // wait for the thread's end mark before anything is freed or released.
    QDeadlineTimer threadDeadline(std::chrono::seconds(10));
    // Waits up to 10 s, polling every 2 ms, collecting messages as it goes.
    while (d->library->writeThreadsEnded() <= d->writeThreadsEndedBefore &&
           !threadDeadline.hasExpired()) {
        QThread::msleep(2);
        d->library->collect();
    }
    if (d->library->writeThreadsEnded() <= d->writeThreadsEndedBefore) {
        // Never free what a live thread may still use: the job's objects, and a share of
        // the libraries, are left as they are on purpose for the rest of the process.
        (void)d->drive.release();
        (void)d->disc.release();
        (void)d->writeOpts.release();
        (void)std::make_unique<std::shared_ptr<BurnLibrary>>(d->library).release();
        d->endJob(false, QStringLiteral("The writer did not let go of the drive."));
        return d->status;
    }
    // An aborted burn counts as failed even when the drive reports a good write.
    bool ok = isoburn_drive_wrote_well(drive) == 1 && !d->abortRequested;
    if (ok && !d->status.testMode)
        ok = isoburn_activate_session(drive) > 0;
    if (ok)
        isoburn_sync_after_write(drive, nullptr, 0);
    else
        isoburn_cancel_prepared_write(drive, nullptr, 0);
    QString error;
    if (!ok)
        error = d->abortRequested ? QStringLiteral("The burn was aborted.")
                                  : d->messages(QStringLiteral("The burn failed."));
    d->endJob(ok, error);
    return d->status;
}

void LibburnDiscBurner::abort()
{
    // A request with no running job, or with no drive held, does nothing.
    if (!d->running() || !d->drive)
        return;
    d->abortRequested = true;
    d->status.state = static_cast<int>(BurnerState::AbortingByUser);
    // Only a burn is cancelled in the drive; an erase runs to its end, and the request then shows
    // only in the reported state.
    if (d->status.job == BurnerJob::Burn)
        burn_drive_cancel(d->drive->drive());
}

// Returns nullopt while a job runs, for a folder path with "." or "..", when the drive cannot be
// grabbed, or when the session cannot be read. A folder that is not on the disc gives an empty
// list.
std::optional<QList<DiscFile>> LibburnDiscBurner::filesInFolder(const QString &folderName)
{
    const auto folder = folderParts(folderName);
    QString error;
    if (d->running() || !folder)
        return std::nullopt;
    auto grabbed = d->grabSelected(&error);
    if (!grabbed)
        return std::nullopt;
    const auto image = readSession(grabbed->drive(), true);
    d->library->takeMessages();
    if (!image)
        return std::nullopt;
    QList<DiscFile> files;
    IsoDir *dir = findFolder(image.get(), *folder);
    IsoDirIter *iter = nullptr;
    if (dir && iso_dir_get_children(dir, &iter) == 1) {
        IsoNode *node = nullptr;
        while (iso_dir_iter_next(iter, &node) == 1) {
            // Only regular files are listed; subfolders and other node types are skipped.
            if (iso_node_get_type(node) == LIBISO_FILE)
                files.append(
                    {QFile::decodeName(iso_node_get_name(node)),
                     static_cast<qint64>(iso_file_get_size(reinterpret_cast<IsoFile *>(node)))});
        }
        iso_dir_iter_free(iter);
    }
    return files;
}

// Looks up localPath's file name in the disc folder and compares their bytes; any failure along
// the way gives false.
bool LibburnDiscBurner::holdsCopyOf(const QString &folderName, const QString &localPath)
{
    const auto folder = folderParts(folderName);
    QString error;
    if (d->running() || !folder)
        return false;
    auto grabbed = d->grabSelected(&error);
    if (!grabbed)
        return false;
    const auto image = readSession(grabbed->drive(), true);
    IsoDir *dir = image ? findFolder(image.get(), *folder) : nullptr;
    IsoNode *node = nullptr;
    const bool same =
        dir &&
        iso_dir_get_node(dir, QFile::encodeName(QFileInfo(localPath).fileName()).constData(),
                         &node) == 1 &&
        iso_node_get_type(node) == LIBISO_FILE &&
        sameBytes(reinterpret_cast<IsoFile *>(node), localPath);
    d->library->takeMessages();
    return same;
}

} // namespace quorin
