#include "zip/ZipWriterRun.h"
#include "zip/ZipWriterEntry.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include "zip/WinZipAes.h"
#include "zip/ZipBzip2Joiner.h"
#include "zip/ZipPieceCoder.h"
#include "zip/ZipPiecePool.h"
#include "zip/ZipCrypto.h"
#include "zip/ZipEntryWriter.h"
#include "zip/ZipExclusions.h"
#include "zip/ZipFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <libdeflate.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <climits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::zip {

using namespace format;

namespace {

// What fileStatus tells of an entry in the archive.
ZipFileStatus statusOf(std::size_t input, const QString &entryName, const QString &sourcePath,
                       std::uint64_t size, std::uint64_t compressedSize, std::uint32_t crc)
{
    ZipFileStatus status;
    status.input = input;
    status.entryName = entryName;
    status.sourcePath = sourcePath;
    status.size = size;
    status.compressedSize = compressedSize;
    status.crc = crc;
    if (size > 0 && compressedSize < size)
        status.ratio = static_cast<int>(
            std::lround(100.0 * (1.0 - static_cast<double>(compressedSize) / size)));
    return status;
}

// Files planned between two looks at the pieces done while the planning goes on.
constexpr std::size_t PlanBatch = 256;
// Entries planned and not yet written, at most, while the planning goes on: beyond that the
// planning waits for the writer (every Entry holds its record and its worker state). A
// thousand small files ahead keep every worker busy and hold little memory.
constexpr std::size_t PlanAhead = 1024;
// Files looked at in one go by a worker, and the batches looked at ahead of the planning.
constexpr std::size_t LookBatch = 256;
constexpr std::size_t LookAhead = 8;
// Entries written kept to be planned again, at most.
constexpr std::size_t Reusable = 2 * PlanBatch;

// Entries of this size or more carry their sizes in a Zip64 field from the start: their
// compressed size cannot pass 4 GiB otherwise, even with encryption and incompressible data.
constexpr std::uint64_t Zip64Threshold = 0xF0000000ull;

std::optional<AesStrength> aesStrengthOf(ZipEncryption encryption)
{
    switch (encryption) {
    case ZipEncryption::Aes128:
        return AesStrength::Aes128;
    case ZipEncryption::Aes192:
        return AesStrength::Aes192;
    case ZipEncryption::Aes256:
        return AesStrength::Aes256;
    default:
        return std::nullopt;
    }
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString normalizedName(const QString &proposed, const QString &sourcePath)
{
    QString name = proposed;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QFileInfo(sourcePath).fileName();
    return name;
}

qsizetype leadingSlashes(const QString &name)
{
    qsizetype count = 0;
    while (count < name.size() && name[count] == QLatin1Char('/'))
        ++count;
    return count;
}

// An entry's name as its records carry it. A longer name than its records hold is never cut
// (two entries could then share one name): the file or folder is skipped.
QByteArray nameBytes(const QString &name)
{
    QByteArray bytes = NativeName::encode(name);
    bytes.squeeze(); // the encoding leaves room for three bytes a character
    return bytes;
}

constexpr qsizetype LongestName = 0xFFFF;

// A source path that ends in "/" names a folder: its entry carries its mode and time.
bool isFolderPath(const QString &path)
{
    return path.size() > 1 && path.endsWith(QLatin1Char('/'));
}

std::uint16_t deflateFlags(int level)
{
    if (level >= 8)
        return FlagDeflateMaximum;
    if (level == 2)
        return FlagDeflateFast;
    if (level == 1)
        return FlagDeflateSuperFast;
    return 0;
}

// A link's contents, handed to the pieces as a file's would be.
class BytesSource : public ZipSourceFile
{
public:
    explicit BytesSource(const QByteArray &bytes) : m_bytes(bytes) {}
    std::int64_t readAt(std::int64_t offset, char *data, std::int64_t size) override
    {
        const std::int64_t n =
            std::clamp<std::int64_t>(m_bytes.size() - offset, 0, std::max<std::int64_t>(size, 0));
        std::memcpy(data, m_bytes.constData() + offset, static_cast<std::size_t>(n));
        return n;
    }

private:
    const QByteArray &m_bytes;
};

} // namespace

// A file looked at ahead of its planning.
struct ZipWriterRun::FileLook
{
    struct stat info
    {
    };
    QByteArray linkTarget;
    QByteArray name; // the proposed entry name's bytes, where it needs no normalizing
    bool utf8Name = false;
    bool excluded = false;
    bool looked = false;
    bool linkRead = false;
};

ZipWriterRun::ZipWriterRun(const ZipWriterSettings &settings, ZipWriterEvents &events,
                           std::atomic<bool> &abort, std::int64_t pieceSize)
    : m_settings(settings), m_events(events), m_stop(abort), m_pieceSize(pieceSize),
      m_password(settings.password.toUtf8()),
      m_opener(settings.sourceOpener ? settings.sourceOpener
                                     : std::make_shared<PosixSourceOpener>()),
      m_writerThread(PlanAhead, PlanAhead - PlanBatch), m_pool(*this, pieceSize, LookAhead)
{}

ZipWriterRun::~ZipWriterRun()
{
    m_stop.stop(); // the run is left: every stage stops where it is
    stopWriter();
    stopWorkers();
    if (m_sink)
        m_sink->discard();
}

void ZipWriterRun::fillRandom(QByteArray &bytes)
{
    auto *data = reinterpret_cast<std::uint8_t *>(bytes.data());
    if (m_settings.randomBytes) {
        m_settings.randomBytes(
            std::span<std::uint8_t>(data, static_cast<std::size_t>(bytes.size())));
        return;
    }
    if (RAND_bytes(data, static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes");
}

void ZipWriterRun::skip(const Input &input, SkipReason reason)
{
    m_skipped = true;
    m_events.skippingFile(indexOf(input), input.path, reason, describe(reason));
}

void ZipWriterRun::tellIdle(bool force)
{
    if (!onCaller())
        return;
    if (force || !m_idleTimer.isValid() || m_idleTimer.elapsed() >= 20) {
        m_events.idle();
        m_idleTimer.start();
    }
}

void ZipWriterRun::progress(bool force)
{
    if (!onCaller() || m_progressHeld)
        return; // told once the planning is over, and only on the caller's thread
    if (!force && m_progressTimer.isValid() && m_progressTimer.elapsed() < 50)
        return;
    m_progressTimer.start();
    ZipGlobalStatus status;
    status.filesProcessed = m_filesDone;
    status.filesTotal = m_filesTotal;
    status.bytesProcessed = m_bytesDone;
    status.bytesTotal = m_bytesTotal;
    m_events.globalStatus(status);
}

bool ZipWriterRun::streamable(const std::vector<Input> &inputs) const
{
    // Entries are written while later ones are still planned only where planning can never
    // take one back: no two files of one name (the later would replace the earlier), no link
    // whose name is a folder of other entries (it would give way to them), no handler that
    // renames, no medium to ask for (its request would come amid the planning's events) and
    // no stub to read first.
    if (m_settings.spanned || !m_settings.stubPath.isEmpty() || !m_events.keepsEntryNames())
        return false;
    // The names of the files and of every folder that holds an entry (at any depth, possibly
    // more than once), sorted by their hash: equal names meet side by side.
    struct Key
    {
        std::size_t hash;
        QStringView name;
        bool operator<(const Key &other) const
        {
            return hash != other.hash ? hash < other.hash : name < other.name;
        }
    };
    std::vector<Key> files;
    std::vector<Key> folders;
    files.reserve(inputs.size());
    QStringView lastParent;
    for (const Input &input : inputs) {
        QStringView name(input.entryName());
        while (name.startsWith(QLatin1Char('/')))
            name = name.mid(1);
        if (name.isEmpty())
            return false;
        const bool folder = isFolderPath(input.path);
        if (!folder && name.endsWith(QLatin1Char('/')))
            return false;
        if (!folder)
            files.push_back({qHash(name), name});
        if (folder && name.endsWith(QLatin1Char('/')))
            name.chop(1); // the folder's own name, as planFolder gives it its "/"
        for (qsizetype slash = folder ? name.size() : name.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = name.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const QStringView parent = name.left(slash);
            if (parent == lastParent)
                break; // it and those above it are in already
            folders.push_back({qHash(parent), parent});
        }
        if (const qsizetype slash = name.lastIndexOf(QLatin1Char('/')); slash > 0)
            lastParent = name.left(slash);
    }
    std::sort(files.begin(), files.end());
    if (std::adjacent_find(files.begin(), files.end(), [](const Key &a, const Key &b) {
            return a.hash == b.hash && a.name == b.name;
        }) != files.end())
        return false;
    std::sort(folders.begin(), folders.end());
    auto folder = folders.begin();
    for (const Key &file : files) {
        while (folder != folders.end() && *folder < file)
            ++folder;
        if (folder != folders.end() && folder->hash == file.hash && folder->name == file.name)
            return false;
    }
    return true;
}

bool ZipWriterRun::planOne(const Input &input)
{
    // One look at the file, taken ahead by a worker and told to the handler before the file is
    // announced so that it needs no look of its own. A link is the link itself, never what it
    // points to.
    FileLook &look = lookOf(static_cast<std::size_t>(&input - m_inputs->data()));
    if (isFolderPath(input.path)) {
        // A folder left out by an exclusion, or gone, has no entry; its files say the rest.
        if (!m_exclusions.matchesFolder(input.path.chopped(1)))
            planFolder(input, m_folderNames);
        return true;
    }
    const ZipMethod method = m_settings.method;
    const std::optional<AesStrength> aes = aesStrengthOf(m_settings.encryption);
    const bool encrypted = m_settings.encryption != ZipEncryption::None;
    bool excluded = look.excluded;
    const struct stat &info = look.info;
    if (look.looked)
        m_events.fileLookedAt(indexOf(input), input.path, info);
    QString name = normalizedName(input.entryName(), input.path);
    m_events.preprocessingFile(indexOf(input), name, input.path, excluded);
    if (excluded) {
        skip(input, SkipReason::Excluded);
        return true;
    }
    if (m_settings.requiredAttributes != 0 && m_settings.hasAttributes &&
        !m_settings.hasAttributes(input.path, m_settings.requiredAttributes)) {
        skip(input, SkipReason::RequiredAttributeMissing);
        return true;
    }
    if (!look.looked) {
        skip(input, SkipReason::CannotRead);
        return true;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        skip(input, SkipReason::NotARegularFile);
        return true;
    }
    name = normalizedName(name, input.path);
    // The name's bytes (the proposed name's were encoded with the look). One longer than an
    // entry holds is never cut, which could make it another entry's name: the file is skipped.
    const bool renamed =
        name != QStringView(input.entryName()).sliced(leadingSlashes(input.entryName()));
    const bool proposed = !renamed && !look.name.isNull();
    QByteArray stored = proposed ? std::move(look.name) : nameBytes(name);
    if (stored.size() > LongestName) {
        skip(input, SkipReason::NameTooLong);
        return true;
    }

    std::unique_ptr<Entry> entry = newEntry();
    entry->sourcePath = input.path;
    entry->input = &input;
    if (renamed)
        entry->entryName = name;
    if (S_ISLNK(info.st_mode)) {
        entry->kind = Entry::Kind::Link;
        if (!look.linkRead) {
            skip(input, SkipReason::CannotRead);
            return true;
        }
        entry->linkTarget = std::move(look.linkTarget);
        m_linkNames.insert(NativeName::encode(name));
    }
    entry->plannedSize = entry->kind == Entry::Kind::Link
                             ? static_cast<std::uint64_t>(entry->linkTarget.size())
                             : static_cast<std::uint64_t>(info.st_size);
    ZipEntryRecord &r = entry->record;
    if (entry->plannedSize == 0 || method == ZipMethod::Store || entry->kind == Entry::Kind::Link)
        r.actualMethod = MethodStore;
    else
        r.actualMethod = method == ZipMethod::Bzip2 ? MethodBzip2 : MethodDeflate;
    // Bzip2 pieces fit one bzip2 block each.
    entry->pieceSize = r.actualMethod == MethodBzip2
                           ? std::min(m_pieceSize, ZipBzip2Joiner::PieceSize)
                           : m_pieceSize;
    const auto pieceSize = static_cast<std::uint64_t>(entry->pieceSize);
    entry->inPieces = entry->plannedSize > pieceSize;
    entry->pieceCount =
        entry->inPieces ? static_cast<int>((entry->plannedSize + pieceSize - 1) / pieceSize) : 1;

    // A name that is not valid UTF-8 travels as the file system spells it, without the
    // UTF-8 flag: readers on Linux take such bytes as they are.
    r.name = std::move(stored);
    if ((proposed && look.utf8Name) ||
        (!proposed && !isAscii(r.name) && !NativeName::holdsRawBytes(name)))
        r.flags |= FlagUtf8;
    r.mtime = toExtendedTime(info.st_mtim.tv_sec);
    r.dos = toDosDateTime(static_cast<std::int64_t>(info.st_mtim.tv_sec));
    r.mode = info.st_mode & 0177777;
    entry->looked = LookStamp::of(info);
    if (entry->inPieces) {
        r.flags |= FlagDataDescriptor;
        r.zip64Sizes = entry->plannedSize >= Zip64Threshold;
    }
    if (encrypted)
        r.flags |= FlagEncrypted;
    if (aes)
        r.aesStrength = static_cast<std::uint8_t>(*aes);

    if (m_streaming) {
        // No later file can take its place: counted and salted now, in archive order.
        countAndSalt(*entry);
    } else {
        if (const auto it = m_byName.constFind(r.name); it != m_byName.constEnd()) {
            m_entries[*it]->dropped = true;
            entry->replaces = true;
        }
        m_byName.insert(r.name, m_entries.size());
    }
    keepPlanned(std::move(entry));
    return true;
}

std::unique_ptr<ZipWriterRun::Entry> ZipWriterRun::newEntry()
{
    if (m_reusable.empty())
        return std::make_unique<Entry>();
    std::unique_ptr<Entry> entry = std::move(m_reusable.back());
    m_reusable.pop_back();
    *entry = Entry();
    return entry;
}

void ZipWriterRun::keepPlanned(std::unique_ptr<Entry> entry)
{
    if (m_streaming)
        m_planned.push_back(std::move(entry)); // handed to the writer a batch at a time
    else
        m_entries.push_back(std::move(entry));
}

ZipWriterRun::FileLook &ZipWriterRun::lookOf(std::size_t index)
{
    FileLook &look = m_looks[index % (LookBatch * LookAhead)];
    const std::size_t batch = index / LookBatch;
    if (batch < m_lookReady)
        return look;
    // The batches up to LookAhead - 1 beyond this one go to the workers: the looks they
    // replace are those of files planned already.
    issueLooks(batch + LookAhead);
    if (m_pool.claimLook(batch)) { // no worker has got to it: looked at here
        lookBatch(batch);
        m_pool.lookDone(batch);
    } else {
        m_pool.waitLook(batch);
    }
    m_lookReady = batch + 1;
    return look;
}

void ZipWriterRun::issueLooks(std::size_t upTo)
{
    const std::size_t batches = (m_inputs->size() + LookBatch - 1) / LookBatch;
    const std::size_t end = std::max(m_lookIssued, std::min(upTo, batches));
    m_pool.queueLooks(m_lookIssued, end);
    m_lookIssued = end;
}

void ZipWriterRun::lookBatch(std::size_t batch)
{
    const std::size_t end = std::min((batch + 1) * LookBatch, m_inputs->size());
    for (std::size_t index = batch * LookBatch; index < end; ++index) {
        const Input &input = (*m_inputs)[index];
        FileLook &look = m_looks[index % (LookBatch * LookAhead)];
        look.linkTarget.clear();
        look.name.clear();
        look.excluded = look.looked = look.linkRead = false;
        if (isFolderPath(input.path)) // looked at when it is planned
            continue;
        look.excluded = m_exclusions.matches(input.path);
        if (look.excluded)
            continue;
        try {
            look.looked = m_opener->look(input.path, look.info);
            if (look.looked && S_ISLNK(look.info.st_mode))
                look.linkRead = m_opener->readLink(input.path, look.linkTarget);
            const qsizetype slashes = leadingSlashes(input.entryName());
            if (look.looked && slashes < input.entryName().size()) {
                const QString proposed = input.entryName().sliced(slashes);
                look.name = nameBytes(proposed);
                look.utf8Name = !isAscii(look.name) && !NativeName::holdsRawBytes(proposed);
            }
        } catch (...) {
            // Nothing may leave a worker thread: the file cannot be read.
            look.looked = false;
        }
    }
}

void ZipWriterRun::countAndSalt(Entry &entry)
{
    ++m_filesTotal;
    m_bytesTotal += entry.plannedSize;
    const std::optional<AesStrength> aes = aesStrengthOf(m_settings.encryption);
    if (aes)
        entry.random.resize(winzipaes::saltSize(*aes));
    else if (m_settings.encryption == ZipEncryption::Traditional)
        entry.random.resize(ZipCrypto::HeaderSize - 1);
    if (!entry.random.isEmpty())
        fillRandom(entry.random);
}

bool ZipWriterRun::plan(const std::vector<Input> &inputs)
{
    for (const Input &input : inputs) {
        if (m_stop.stopped())
            return false;
        tellIdle(false);
        planOne(input);
    }

    // A link whose name is also a folder of other entries (a linked folder an include entry
    // names, met as a link by another entry's walk) gives way to what was read through it:
    // an archive never holds names below one of its links.
    if (!m_linkNames.isEmpty()) {
        QSet<QByteArray> shadowed;
        for (const auto &entry : m_entries) {
            if (entry->dropped)
                continue;
            const QByteArray &name = entry->record.name;
            for (qsizetype slash = name.indexOf('/'); slash > 0;
                 slash = name.indexOf('/', slash + 1))
                if (m_linkNames.contains(name.left(slash)))
                    shadowed.insert(name.left(slash));
        }
        for (auto &entry : m_entries)
            if (entry->kind == Entry::Kind::Link && shadowed.contains(entry->record.name))
                entry->dropped = true;
    }

    // Totals and random bytes, in archive order, once the list is final.
    for (auto &entry : m_entries) {
        if (entry->dropped || entry->kind == Entry::Kind::Folder)
            continue;
        countAndSalt(*entry);
    }
    return true;
}

void ZipWriterRun::planFolder(const Input &input, QSet<QByteArray> &folders)
{
    const QString path = input.path.chopped(1);
    QString name = normalizedName(input.entryName(), path);
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    struct stat info
    {
    };
    // The trailing "/" follows a link: the folder an include entry names may be one.
    if (name == QLatin1String("/") || PathAt::stat(NativeName::encode(input.path), info) != 0 ||
        !S_ISDIR(info.st_mode))
        return;
    std::unique_ptr<Entry> entry = newEntry();
    entry->kind = Entry::Kind::Folder;
    entry->sourcePath = input.path;
    entry->input = &input;
    entry->entryName = name;
    ZipEntryRecord &r = entry->record;
    r.name = nameBytes(name);
    if (r.name.size() > LongestName) {
        skip(input, SkipReason::NameTooLong); // its "/" counts: what is below is longer
        return;
    }
    if (folders.contains(r.name))
        return;
    folders.insert(r.name);
    if (!isAscii(r.name) && !NativeName::holdsRawBytes(name))
        r.flags |= FlagUtf8;
    r.actualMethod = MethodStore;
    r.method = MethodStore;
    r.mtime = toExtendedTime(info.st_mtim.tv_sec);
    r.dos = toDosDateTime(static_cast<std::int64_t>(info.st_mtim.tv_sec));
    r.mode = info.st_mode & 0177777; // S_IFDIR and the permission bits
    keepPlanned(std::move(entry));
}

ZipResult ZipWriterRun::writeFolder(Entry &entry)
{
    return m_entryWriter->writeFolder(entry.record);
}

ZipResult ZipWriterRun::openSink()
{
    QByteArray stub;
    if (!m_settings.stubPath.isEmpty()) {
        QFile file(m_settings.stubPath);
        if (!file.open(QIODevice::ReadOnly))
            return ZipResult::ReadError;
        stub = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return ZipResult::ReadError;
    }
    m_hasStub = !stub.isEmpty();

    ZipSink::Options options;
    options.archivePath = m_settings.archivePath;
    options.factory = m_settings.outputFactory;
    options.freeSpace = m_settings.freeSpace;
    options.partSize = m_settings.partSize;
    options.splitMarker = stub.isEmpty();
    if (m_settings.partSize > 0)
        options.mode = ZipSink::Mode::Split;
    else if (m_settings.spanned)
        options.mode = ZipSink::Mode::Spanned;
    options.insertDisk = [this](int disk) {
        const bool inserted = m_events.insertDisk(disk);
        return inserted && !m_stop.stopped();
    };
    m_sink = std::make_unique<ZipSink>(options);
    m_entryWriter = std::make_unique<ZipEntryWriter>(*m_sink);

    ZipResult result = m_sink->open();
    if (result == ZipResult::Success && !stub.isEmpty())
        result = m_sink->write(stub);
    if (result == ZipResult::Success) {
        const int threads =
            m_settings.threads > 0
                ? m_settings.threads
                : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        // Pieces read, compressed or waiting to be written: one and a quarter per thread keep
        // every thread busy while the writer waits for the oldest, and bound the memory (a
        // large piece holds a buffer of a whole piece until it is written).
        m_pool.setBudget(std::max<std::int64_t>(
            4 * m_pieceSize, static_cast<std::int64_t>(threads) * 5 * m_pieceSize / 4));
        startWorkers();
    }
    return result;
}

ZipResult ZipWriterRun::plannedAhead(const std::vector<Input> &inputs)
{
    // The entries planned so far go to the workers, and those done go into the archive on the
    // writer's thread, while the planning goes on: their events wait until it is over, and are
    // then told here in the order they came, so that every event comes in the same order as
    // when all is planned first.
    m_deferring = true;
    m_progressHeld = true;
    ZipResult early = ZipResult::Success;
    bool opened = false;
    std::size_t sincePlanned = 0;
    for (const Input &input : inputs) {
        if (m_stop.stopped())
            break;
        tellIdle(false);
        planOne(input);
        if (++sincePlanned < PlanBatch && &input != &inputs.back())
            continue;
        sincePlanned = 0;
        if (early != ZipResult::Success) {
            m_planned.clear(); // never written
            continue;
        }
        if (m_filesTotal == 0)
            continue;
        if (!opened) {
            opened = true;
            if ((early = openSink()) != ZipResult::Success) {
                m_planned.clear();
                continue;
            }
            startWriter();
        }
        handOver(&input == &inputs.back());
    }
    if (m_stop.stopped()) {
        stopWriter();
        return ZipResult::Aborted;
    }
    if (m_filesTotal == 0)
        return ZipResult::NothingToDo;
    m_progressHeld = false;
    progress(true);
    if (early != ZipResult::Success)
        return early; // the archive could not be opened: nothing was written

    // The events of the entries written, as the writer hands them back.
    // A handler that stops the run stops the telling: nothing more is told, as when writing.
    const auto tellEntry = [this](const ZipEventQueue::EntryEvents &entry) {
        tell(entry);
        return !m_stop.stopped();
    };
    for (bool over = false; !over && !m_stop.stopped();) {
        over = m_eventQueue.tellPublished(std::chrono::milliseconds(20), tellEntry);
        takeBackWritten();
        tellIdle(false);
    }
    stopWriter();
    if (m_writerThread.failure())
        std::rethrow_exception(m_writerThread.failure());
    if (m_stop.stopped())
        return ZipResult::Aborted;
    return m_writerThread.result();
}

void ZipWriterRun::startWriter()
{
    m_writerThread.start(
        [this] {
            takePlanned();
            const ZipResult result = writeReady();
            return result == ZipResult::Success && m_stop.stopped() ? ZipResult::Aborted : result;
        },
        [this] {
            m_eventQueue.close();
        }); // what is left goes to the caller, which then waits no more
}

void ZipWriterRun::stopWriter()
{
    if (!m_writerThread.started())
        return;
    m_eventQueue.hurry();
    m_writerThread.stop();
}

bool ZipWriterRun::handOver(bool last)
{
    takeBackWritten();
    if (last)
        m_eventQueue.hurry();
    return m_writerThread.handOver(m_planned, last, m_stop, [this] {
        takeBackWritten();
        tellIdle(false);
    });
}

void ZipWriterRun::takeBackWritten()
{
    m_writerThread.takeWritten(m_reusable, Reusable);
}

void ZipWriterRun::takePlanned()
{
    if (!m_writerThread.hasPlanned())
        return;
    dropWritten();
    m_writerThread.takePlanned(m_entries);
}

ZipResult ZipWriterRun::run(const std::vector<Input> &inputs)
{
    m_caller = std::this_thread::get_id();
    m_exclusions = ZipExclusions(m_settings.excludes);
    m_inputs = &inputs;
    m_looks.resize(std::min(inputs.size(), LookBatch * LookAhead));
    startWorkers();
    issueLooks(LookAhead); // the workers look at the first files while the run gets ready
    m_streaming = streamable(inputs);
    ZipResult result = ZipResult::Success;
    if (m_streaming) {
        result = plannedAhead(inputs);
        if (result == ZipResult::NothingToDo)
            return result;
    } else {
        if (!plan(inputs))
            return ZipResult::Aborted;
        if (m_filesTotal == 0)
            return ZipResult::NothingToDo;
        result = openSink();
        if (result == ZipResult::ReadError)
            return result;
        if (result == ZipResult::Success) {
            progress(true);
            result = writeReady();
        }
    }
    stopWorkers();
    if (result == ZipResult::Success && m_stop.stopped())
        result = ZipResult::Aborted;
    if (result == ZipResult::Success)
        result = writeEnd();
    if (result == ZipResult::Success && m_stop.stopped())
        result = ZipResult::Aborted;
    if (result == ZipResult::Success)
        result = m_sink->commit();
    if (result != ZipResult::Success) {
        if (m_sink) {
            m_writeErrorNumber = m_sink->errorNumber();
            m_sink->discard();
            m_entryWriter.reset();
            m_sink.reset();
        }
        if (result == ZipResult::InsertDiskCancelled && m_stop.stopped())
            result = ZipResult::Aborted;
        return result;
    }
    const std::uint32_t parts = m_sink->partCount();
    m_entryWriter.reset();
    m_sink.reset();
    if (m_hasStub) {
        // The file that starts with the stub runs as a program.
        const QString first =
            parts <= 1 ? m_settings.archivePath : ZipSink::partPath(m_settings.archivePath, 0);
        struct stat info
        {
        };
        const QByteArray native = NativeName::encode(first);
        if (::stat(native.constData(), &info) == 0)
            ::chmod(native.constData(), (info.st_mode | ((info.st_mode & 0444) >> 2)) & 07777);
    }
    progress(true);
    return m_skipped ? ZipResult::FilesSkipped : ZipResult::Success;
}

void ZipWriterRun::startWorkers()
{
    const int threads = m_settings.threads > 0
                            ? m_settings.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    m_pool.start(threads, m_settings.method == ZipMethod::Deflate ? m_settings.level : 6);
}

void ZipWriterRun::stopWorkers()
{
    m_pool.close();
}

void ZipWriterRun::issuePieces()
{
    // Pieces go out in batches, each with one wake-up: when the workers are quicker than the
    // writer, a piece handed over each time one is written would wake a worker per file.
    if (!m_pool.roomForBatch())
        return;
    std::vector<std::unique_ptr<Piece>> fresh;
    std::int64_t freshBytes = 0;
    while (m_issueEntry < m_entries.size()) {
        // A folder or dropped entry may be done with (and gone) before the issuing gets to it.
        if (!m_entries[m_issueEntry] || m_entries[m_issueEntry]->dropped ||
            m_entries[m_issueEntry]->kind == Entry::Kind::Folder) {
            ++m_issueEntry;
            m_issuePiece = 0;
            continue;
        }
        Entry &entry = *m_entries[m_issueEntry];
        const std::uint64_t offset =
            static_cast<std::uint64_t>(m_issuePiece) * static_cast<std::uint64_t>(entry.pieceSize);
        const std::uint64_t length =
            entry.inPieces ? std::min<std::uint64_t>(entry.pieceSize, entry.plannedSize - offset)
                           : entry.plannedSize;
        const std::int64_t cost = static_cast<std::int64_t>(length) + 4096;
        // One piece always goes, however large; the others only within the budget.
        if (!m_pool.fits(cost, fresh.size()))
            break;
        if (fresh.empty())
            fresh.reserve(ZipPiecePool::IssueBatch);
        std::unique_ptr<Piece> piece = m_pool.newPiece(length, cost);
        piece->entry = &entry;
        piece->index = m_issuePiece;
        piece->offset = offset;
        piece->last = m_issuePiece + 1 == entry.pieceCount;
        freshBytes += static_cast<std::int64_t>(length);
        fresh.push_back(std::move(piece));
        if (++m_issuePiece >= entry.pieceCount) {
            ++m_issueEntry;
            m_issuePiece = 0;
        }
        if (fresh.size() >= ZipPiecePool::IssueBatch)
            break;
    }
    m_pool.hand(fresh, freshBytes, [](Piece &piece) {
        Entry &entry = *piece.entry;
        // A one-piece entry's piece is the only one its sequential stage sees.
        if (entry.pieceCount > 1 && entry.pieces.empty())
            entry.pieces.assign(static_cast<std::size_t>(entry.pieceCount), nullptr);
        if (entry.pieceCount > 1)
            entry.pieces[static_cast<std::size_t>(piece.index)] = &piece;
    });
}

bool ZipWriterRun::waitFor(Piece &piece)
{
    for (;;) {
        takePlanned();
        issuePieces();
        if (piece.done.load(std::memory_order_acquire))
            return true; // its results were set before, under the lock
        if (m_writerThread.planOver() && m_eventQueue.hasUnpublished())
            m_eventQueue.publish(); // told by the caller while this piece is read
        if (m_pool.waitDone(piece, std::chrono::milliseconds(20)))
            return true;
        tellIdle(false);
        if (m_stop.stopped())
            return false;
    }
}

void ZipWriterRun::releasePiece()
{
    m_pool.releaseOldest();
}

ZipWriterRun::Piece &ZipWriterRun::nextPiece()
{
    if (!m_pool.inFlight())
        issuePieces();
    return m_pool.oldest();
}

void ZipWriterRun::drainEntry(Entry &entry, int fromPiece)
{
    for (int i = fromPiece; i < entry.pieceCount; ++i) {
        if (!waitFor(nextPiece()))
            return;
        releasePiece();
    }
}

void ZipWriterRun::dropWritten()
{
    // The places of the entries written go once they are most of the list.
    if (m_written < PlanAhead || m_written * 2 < m_entries.size())
        return;
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_written));
    m_issueEntry -= std::min(m_issueEntry, m_written); // those before are gone already
    m_written = 0;
}

ZipResult ZipWriterRun::writeReady()
{
    // Every entry planned, waiting for the workers as needed; while the planning goes on, also
    // those handed over meanwhile.
    while (m_written < m_entries.size()) {
        Entry &entry = *m_entries[m_written];
        // An entry written is done with: its record is in the central directory's list, and
        // what its events that wait need is kept aside.
        const auto done = [&] {
            if (m_deferring && entry.eventsDue != 0)
                m_eventQueue.add({indexOf(*entry.input), entry.entryName, entry.eventsDue,
                                  entry.record.size, entry.record.compressedSize, entry.crc});
            if (m_streaming)
                m_writerThread.written(std::move(m_entries[m_written]));
            else
                m_entries[m_written].reset();
            ++m_written;
        };
        if (entry.dropped) {
            done();
            continue;
        }
        if (entry.kind == Entry::Kind::Folder) {
            if (const ZipResult result = writeFolder(entry); result != ZipResult::Success)
                return result;
            done();
            continue;
        }
        const ZipResult result = writeEntry(entry);
        if (result != ZipResult::Success)
            return result; // workers may still use the entry: it lives until they are stopped
        // Every piece of the entry is written: no worker refers to it any more. Each piece was
        // seen done under the lock or after it (acquire), and the last worker to touch the
        // entry set that while holding it.
        entry.pieces.clear();
        entry.file.reset();
        entry.joiner.reset();
        entry.crypto.reset();
        entry.aes.reset();
        done();
        if (m_stop.stopped())
            return ZipResult::Aborted;
        tellIdle(false);
    }
    issuePieces();
    return ZipResult::Success;
}

QString ZipWriterRun::entryNameOf(const Entry &entry)
{
    // Made when an event needs it: most entries keep no name of their own.
    if (!entry.entryName.isNull() || !entry.input)
        return entry.entryName;
    return normalizedName(entry.input->entryName(), entry.sourcePath);
}

void ZipWriterRun::entrySkipped(Entry &entry)
{
    m_skipped = true;
    if (m_deferring)
        entry.eventsDue |= ZipEventQueue::Skipped;
    else
        m_events.skippingFile(indexOf(*entry.input), entry.sourcePath, SkipReason::CannotRead,
                              describe(SkipReason::CannotRead));
}

void ZipWriterRun::entryWarning(Entry &entry, ZipWarning code)
{
    if (m_deferring)
        entry.eventsDue |=
            code == ZipWarning::UnlistedData ? ZipEventQueue::Unlisted : ZipEventQueue::Changed;
    else
        m_events.warning(indexOf(*entry.input), entryNameOf(entry), code, describe(code));
}

void ZipWriterRun::entryWritten(Entry &entry)
{
    if (m_deferring) {
        entry.eventsDue |= ZipEventQueue::Written;
        return;
    }
    const ZipEntryRecord &r = entry.record;
    m_events.fileStatus(statusOf(indexOf(*entry.input), entryNameOf(entry), entry.sourcePath,
                                 r.size, r.compressedSize, entry.crc));
}

void ZipWriterRun::tell(const ZipEventQueue::EntryEvents &told)
{
    // The events of an entry written while the planning went on, in the order they came.
    const Input &source = (*m_inputs)[told.input];
    const QString name =
        !told.renamed.isNull() ? told.renamed : normalizedName(source.entryName(), source.path);
    const std::size_t input = told.input;
    if (told.events & ZipEventQueue::Unlisted)
        m_events.warning(input, name, ZipWarning::UnlistedData, describe(ZipWarning::UnlistedData));
    if (told.events & ZipEventQueue::Skipped) {
        m_events.skippingFile(input, source.path, SkipReason::CannotRead,
                              describe(SkipReason::CannotRead));
        progress(false);
    }
    if (told.events & ZipEventQueue::Changed)
        m_events.warning(input, name, ZipWarning::FileChangedWhileRead,
                         describe(ZipWarning::FileChangedWhileRead));
    if (told.events & ZipEventQueue::Written) {
        m_events.fileStatus(
            statusOf(input, name, source.path, told.size, told.compressedSize, told.crc));
        progress(false);
    }
    tellIdle(false);
}

ZipResult ZipWriterRun::writeEntry(Entry &entry)
{
    Piece *first = &nextPiece();
    if (!waitFor(*first))
        return ZipResult::Aborted;

    const auto skipEntry = [&](int fromPiece) {
        drainEntry(entry, fromPiece);
        entrySkipped(entry);
        ++m_filesDone;
        m_bytesDone += entry.plannedSize;
        progress(false);
        return m_stop.stopped() ? ZipResult::Aborted : ZipResult::Success;
    };
    if (first->failed && m_stop.stopped())
        return ZipResult::Aborted;
    if (first->failed) {
        releasePiece();
        return skipEntry(1);
    }
    if (entry.replaces)
        m_events.replacingFile(indexOf(*entry.input), entryNameOf(entry), entry.sourcePath);

    ZipEntryRecord &r = entry.record;
    const ZipSink::Position start = m_entryWriter->position();
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;

    if (!entry.inPieces) {
        r.actualMethod = first->method;
        crc = first->crc;
        size = first->readBytes;
        compressed = static_cast<std::uint64_t>(first->out.size());
    }
    if (r.actualMethod == MethodDeflate)
        r.flags |= deflateFlags(m_settings.level);
    r.method = r.aesStrength ? MethodAes : r.actualMethod;
    r.versionNeeded = VersionDefault;
    if (r.actualMethod == MethodDeflate || (r.flags & FlagEncrypted))
        r.versionNeeded = VersionDeflate;
    if (r.zip64Sizes)
        r.versionNeeded = VersionZip64;
    if (r.actualMethod == MethodBzip2)
        r.versionNeeded = VersionBzip2;
    if (r.aesStrength)
        r.versionNeeded = VersionAes;
    r.crc = r.aesStrength ? 0 : crc;
    r.size = size;
    r.compressedSize = compressed;

    ZipResult result = m_entryWriter->writeLocalHeader(r);
    if (result == ZipResult::Success)
        result = m_entryWriter->writeData(first->out);
    if (entry.inPieces) {
        crc = first->crc;
        size = first->readBytes;
        compressed = static_cast<std::uint64_t>(first->out.size());
    }
    m_bytesDone += first->readBytes;
    releasePiece();
    if (result != ZipResult::Success)
        return result;

    for (int c = 1; c < entry.pieceCount; ++c) {
        Piece &piece = nextPiece();
        if (!waitFor(piece))
            return ZipResult::Aborted;
        if (piece.failed && m_stop.stopped())
            return ZipResult::Aborted;
        if (piece.failed) {
            releasePiece();
            if (!m_entryWriter->takeBack(start))
                entryWarning(entry, ZipWarning::UnlistedData);
            m_bytesDone -= size;
            return skipEntry(c + 1);
        }
        crc = static_cast<std::uint32_t>(
            crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.readBytes)));
        size += piece.readBytes;
        compressed += static_cast<std::uint64_t>(piece.out.size());
        result = m_entryWriter->writeData(piece.out);
        m_bytesDone += piece.readBytes;
        releasePiece();
        if (result != ZipResult::Success)
            return result;
        progress(false);
        if (m_stop.stopped())
            return ZipResult::Aborted;
    }

    if (entry.inPieces) {
        r.crc = r.aesStrength ? 0 : crc;
        r.size = size;
        r.compressedSize = compressed;
        result = m_entryWriter->writeDescriptor(r);
        if (result != ZipResult::Success)
            return result;
    }
    // Set by the workers before each piece was done, as seen by waitFor.
    if (entry.changed || size != entry.plannedSize)
        entryWarning(entry, ZipWarning::FileChangedWhileRead);
    m_bytesDone += entry.plannedSize - std::min(entry.plannedSize, size);
    r.crc = r.aesStrength ? 0 : crc;
    m_entryWriter->list(r);

    r.size = size;
    r.compressedSize = compressed;
    entry.crc = crc;
    ++m_filesDone;
    entryWritten(entry);
    progress(false);
    return ZipResult::Success;
}

ZipResult ZipWriterRun::writeEnd()
{
    if (m_settings.stubPath.isEmpty())
        return m_entryWriter->writeEnd(m_settings.comment.toUtf8());
    QString texts = QString::fromLatin1(SfxTextsTag);
    for (const auto &[key, value] : m_settings.stubTexts) {
        QString escaped = value;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        texts += QLatin1Char('\n') + key + QLatin1Char('=') + escaped;
    }
    return m_entryWriter->writeEnd(texts.toUtf8());
}

void ZipWriterRun::processPiece(Piece &piece, ZipPieceCoder &coder, QByteArray &smallInput)
{
    Entry &entry = *piece.entry;
    ZipSourceFile *file = nullptr;
    std::unique_ptr<ZipSourceFile> own; // a one-piece entry's file, opened without holding the lock
    if (entry.kind == Entry::Kind::Link) {
        // Its contents were read when it was planned; nothing is opened through it.
        own = std::make_unique<BytesSource>(entry.linkTarget);
        file = own.get();
    } else if (!entry.inPieces) {
        if (!m_stop.stopped())
            own = m_opener->open(entry.sourcePath);
        if (own)
            file = own.get();
        else
            piece.failed = true;
    } else {
        // The pieces of a large file share one open file.
        std::lock_guard guard(m_pool.lock());
        if (!entry.failed && !entry.openTried && !m_stop.stopped()) {
            entry.openTried = true;
            entry.file = m_opener->open(entry.sourcePath);
            if (!entry.file)
                entry.failed = true;
        }
        if (entry.failed || m_stop.stopped())
            piece.failed = true;
        else
            file = entry.file.get();
    }

    // The last piece reads one byte more to notice a file that grew. A large piece is read
    // into a pooled buffer, given back once the piece is done with it: the worker itself keeps
    // only what small files need.
    const std::int64_t want = static_cast<std::int64_t>(piece.length) + (piece.last ? 1 : 0);
    QByteArray pooledInput;
    if (m_pool.pooled(piece.length) && !piece.failed)
        pooledInput = m_pool.buffers().take();
    QByteArray &input = m_pool.pooled(piece.length) ? pooledInput : smallInput;
    bool changed = false;
    if (!piece.failed) {
        if (input.capacity() < want) {
            // Exactly what the piece needs: growing by resize() would take up to twice that.
            input = QByteArray();
            input.reserve(want);
        }
        input.resize(want);
        const std::int64_t got =
            file->readAt(static_cast<std::int64_t>(piece.offset), input.data(), want);
        if (got < 0) {
            piece.failed = true;
        } else {
            input.resize(std::min<std::int64_t>(got, static_cast<std::int64_t>(piece.length)));
            changed = got != static_cast<std::int64_t>(piece.length);
        }
    }
    // A file of one piece is read in full: the open file is compared with the look here.
    if (own && entry.kind == Entry::Kind::File && !piece.failed &&
        !entry.looked.matches(*own, entry.plannedSize))
        changed = true;
    own.reset();
    if (piece.failed)
        input.resize(0);
    piece.readBytes = static_cast<std::uint64_t>(input.size());
    if (!piece.failed)
        piece.crc = libdeflate_crc32(0, input.constData(), static_cast<std::size_t>(input.size()));

    const std::uint16_t method = entry.record.actualMethod;
    std::unique_ptr<ZipSourceFile> lastReader; // of a large file: every piece of it is read
    {
        std::lock_guard guard(m_pool.lock());
        if (piece.failed)
            entry.failed = true;
        if (changed)
            entry.changed = true;
        if (++entry.piecesRead == entry.pieceCount)
            lastReader = std::move(entry.file);
    }
    // The pieces are read in any order (the last may be read first): once the last reader is
    // done, the open file is compared with the look, before this piece is done and so before
    // the writer looks at the entry.
    if (lastReader) {
        changed = !entry.looked.matches(*lastReader, entry.plannedSize);
        lastReader.reset();
        if (changed) {
            std::lock_guard guard(m_pool.lock());
            entry.changed = true;
        }
    }

    bool ok = !piece.failed && !m_stop.stopped();
    if (!ok)
        piece.failed = true;
    piece.method = method;
    if (ok) {
        const auto *data = input.constData();
        const auto size = static_cast<std::size_t>(input.size());
        bool stored = method == MethodStore;
        if (method == MethodDeflate) {
            if (m_pool.pooled(piece.length))
                piece.out = m_pool.buffers().take();
            if (entry.inPieces)
                coder.deflatePiece(data, size, piece.last, piece.out);
            else
                stored = !coder.deflateWhole(data, size, piece.out);
            if (!m_pool.pooled(piece.length) && piece.out.capacity() > ZipPiecePool::KeptOutput)
                piece.out.squeeze(); // it waits its turn to be written: hold only what it needs
        } else if (method == MethodBzip2) {
            // A piece of a large file becomes a one-block stream, joined in order later.
            piece.out.clear();
            ok = ZipPieceCoder::bzip2(data, size, piece.out);
            stored = ok && !entry.inPieces && piece.out.size() >= input.size();
        }
        if (ok && stored) {
            // Store, or a whole entry that does not get smaller: kept as it is.
            piece.method = MethodStore;
            m_pool.buffers().giveBack(piece.out);
            piece.out = std::move(input);
            input = QByteArray();
        }
        if (!ok)
            piece.failed = true;
    }
    m_pool.buffers().giveBack(pooledInput);

    const bool sequential =
        m_settings.encryption != ZipEncryption::None || (entry.inPieces && method == MethodBzip2);
    std::unique_lock lock(m_pool.lock());
    piece.compressed = true;
    if (piece.failed)
        entry.failed = true;
    if (!sequential) {
        m_pool.finish(piece, lock);
        return;
    }
    // The stage that runs piece after piece: whoever finishes the piece that is next in line
    // runs it, and goes on with the following pieces that are ready.
    if (entry.sequentialBusy || entry.nextSequential != piece.index)
        return;
    entry.sequentialBusy = true;
    for (;;) {
        Piece &next = entry.pieceCount == 1
                          ? piece
                          : *entry.pieces[static_cast<std::size_t>(entry.nextSequential)];
        const bool failed = entry.failed || next.failed || m_pool.closing() || m_stop.stopped();
        lock.unlock();
        if (!failed) {
            try {
                sequentialStage(next);
            } catch (...) {
                // Nothing may leave a worker thread: the piece fails and its file is skipped.
                next.failed = true;
            }
        }
        lock.lock();
        if (failed)
            next.failed = true; // never handed on unencrypted
        if (next.failed)
            entry.failed = true;
        ++entry.nextSequential;
        const auto index = static_cast<std::size_t>(entry.nextSequential);
        const bool more = index < static_cast<std::size_t>(entry.pieceCount) &&
                          entry.pieces[index] != nullptr && entry.pieces[index]->compressed;
        if (!more)
            entry.sequentialBusy = false;
        // The last touch of the entry where this piece is its last: the writer, which may see
        // it done without the lock, is then free to let the entry go.
        m_pool.finishLocked(next);
        if (!more)
            return;
    }
}

void ZipWriterRun::sequentialStage(Piece &piece)
{
    Entry &entry = *piece.entry;
    const std::optional<AesStrength> aes = aesStrengthOf(m_settings.encryption);
    if (entry.inPieces && entry.record.actualMethod == MethodBzip2) {
        if (!entry.joiner)
            entry.joiner = std::make_unique<ZipBzip2Joiner>();
        QByteArray joined;
        if (!entry.joiner->append(piece.out, joined)) {
            piece.failed = true;
            return;
        }
        if (piece.last)
            entry.joiner->finish(joined);
        piece.out = std::move(joined);
    }
    if (m_settings.encryption == ZipEncryption::None)
        return;

    QByteArray header;
    if (piece.index == 0) {
        if (aes) {
            entry.aes = std::make_unique<WinZipAesEncryptor>(m_password, *aes, entry.random);
            header = entry.aes->header();
        } else {
            entry.crypto = std::make_unique<ZipCrypto>(m_password);
            std::array<std::uint8_t, ZipCrypto::HeaderSize - 1> random{};
            std::memcpy(random.data(), entry.random.constData(), random.size());
            const bool descriptor = entry.record.flags & FlagDataDescriptor;
            header = entry.crypto->makeHeader(
                random, ZipCrypto::checkByteFor(piece.crc, entry.record.dos.time, descriptor));
        }
    }
    if (entry.aes)
        entry.aes->encrypt(piece.out.data(), static_cast<std::size_t>(piece.out.size()));
    else if (entry.crypto)
        entry.crypto->encrypt(piece.out.data(), static_cast<std::size_t>(piece.out.size()));
    if (!header.isEmpty())
        piece.out.prepend(header);
    if (piece.last && entry.aes)
        piece.out.append(entry.aes->finish());
}

} // namespace quorin::zip
