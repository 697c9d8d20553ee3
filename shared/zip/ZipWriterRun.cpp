#include "zip/ZipWriterRun.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include "zip/WinZipAes.h"
#include "zip/ZipBzip2Joiner.h"
#include "zip/ZipChunkCoder.h"
#include "zip/ZipCrypto.h"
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
ZipFileStatus statusOf(const QString &entryName, const QString &sourcePath, std::uint64_t size,
                       std::uint64_t compressedSize, std::uint32_t crc)
{
    ZipFileStatus status;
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

// Pieces handed to the workers at once, and the most in flight (small files are one piece each).
// Files planned between two looks at the pieces done while the planning goes on.
constexpr std::size_t PlanBatch = 256;
// Entries planned and not yet written, at most, while the planning goes on: beyond that the
// planning waits for the writer (every Entry holds its record and its worker state). A
// thousand small files ahead keep every worker busy and hold little memory.
constexpr std::size_t PlanAhead = 1024;
constexpr std::size_t IssueBatch = 256;
constexpr std::size_t MaxInFlight = 4096;
// A small file's compressed bytes up to this size keep their buffer with the recycled piece
// while no large piece is in flight: the next small file is compressed into it, with no
// allocation by a worker and no free by the writer (the threads share the heap, and its lock
// is what small files wait for).
constexpr qsizetype KeptOutput = 1024;
// Files looked at in one go by a worker, and the batches looked at ahead of the planning.
constexpr std::size_t LookBatch = 256;
constexpr std::size_t LookAhead = 8;
// Entries written go back to the caller's thread to be freed this many at a time.
constexpr std::size_t SpentBatch = 256;
// Entries written kept to be planned again, at most.
constexpr std::size_t Recycled = 2 * PlanBatch;

// Room a piece's buffer has beyond the piece: deflate's worst case, stored blocks' headers,
// the encryption header and authentication code.
constexpr std::int64_t PieceSlack = 64 * 1024;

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

// What a look at a file found that changes whenever the file does. The file read is the one
// looked at when, once every piece of it is read, the open file still matches it.
struct LookStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t statusChanged = 0;
    std::int32_t modifiedNs = 0;
    std::int32_t statusChangedNs = 0;

    static LookStamp of(const struct stat &info)
    {
        return {static_cast<std::uint64_t>(info.st_dev),
                static_cast<std::uint64_t>(info.st_ino),
                static_cast<std::int64_t>(info.st_mtim.tv_sec),
                static_cast<std::int64_t>(info.st_ctim.tv_sec),
                static_cast<std::int32_t>(info.st_mtim.tv_nsec),
                static_cast<std::int32_t>(info.st_ctim.tv_nsec)};
    }
    // A file that cannot tell what it is now counts as unchanged.
    bool matches(ZipSourceFile &file, std::uint64_t size) const
    {
        struct stat now
        {
        };
        if (!file.status(now))
            return true;
        const LookStamp stamp = of(now);
        return stamp.device == device && stamp.inode == inode &&
               static_cast<std::uint64_t>(now.st_size) == size && stamp.modified == modified &&
               stamp.modifiedNs == modifiedNs && stamp.statusChanged == statusChanged &&
               stamp.statusChangedNs == statusChangedNs;
    }
};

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

struct ZipWriterRun::Entry
{
    enum class Kind { File, Link, Folder };

    QString sourcePath;
    // The entry's name: the proposed one (normalized when it is needed) unless the handler
    // gave another; a folder's with its "/".
    const ZipWriterSource *input = nullptr;
    QString entryName;
    Kind kind = Kind::File;
    QByteArray linkTarget; // a link's contents, read when planned
    ZipEntryRecord record; // what the headers will say
    std::uint64_t plannedSize = 0;
    LookStamp looked;           // a file's, with plannedSize its size
    std::int64_t chunkSize = 0; // size of its pieces
    int chunkCount = 1;
    bool chunked = false;
    bool dropped = false; // a later file of the same name replaces it
    bool replaces = false;
    QByteArray random;     // AES salt or traditional header bytes
    std::uint32_t crc = 0; // of the data, also where the record carries none (AES)
    // Events of an entry written while the planning went on, told once it is over.
    enum Later { LaterWritten = 1, LaterSkipped = 2, LaterChanged = 4, LaterUnlisted = 8 };
    int later = 0;

    // Worker state, guarded by m_lock.
    std::unique_ptr<ZipSourceFile> file;
    bool openTried = false;
    bool failed = false;
    bool changed = false;
    int chunksRead = 0;
    std::vector<Chunk *> chunks;
    int nextSequential = 0;
    bool sequentialBusy = false;
    std::unique_ptr<ZipBzip2Joiner> joiner;
    std::unique_ptr<ZipCrypto> crypto;
    std::unique_ptr<WinZipAesEncryptor> aes;
};

// A file looked at ahead of its planning.
struct ZipWriterRun::Look : ZipSourceLook
{
    QByteArray name; // the proposed entry name's bytes, where it needs no normalizing
    bool utf8Name = false;
    bool excluded = false;
};

struct ZipWriterRun::Chunk
{
    Entry *entry = nullptr;
    int index = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool last = false;
    std::int64_t cost = 0;

    // Results; read by the writer once done.
    QByteArray out;
    std::uint32_t crc = 0;
    std::uint64_t readBytes = 0;
    std::uint16_t method = MethodStore;
    bool failed = false;
    bool compressed = false; // first stage finished
    // Set under m_lock once the results are there; the writer may look without the lock.
    std::atomic<bool> done{false};

    void clear()
    {
        entry = nullptr;
        index = 0;
        offset = 0;
        length = 0;
        last = false;
        cost = 0;
        out = QByteArray();
        crc = 0;
        readBytes = 0;
        method = MethodStore;
        failed = false;
        compressed = false;
        done.store(false, std::memory_order_relaxed);
    }
};

ZipWriterRun::ZipWriterRun(const ZipWriterSettings &settings, ZipWriterEvents &events,
                           std::atomic<bool> &abort, std::int64_t chunkSize)
    : m_settings(settings), m_events(events), m_abort(abort), m_chunkSize(chunkSize),
      m_password(settings.password.toUtf8()),
      m_opener(settings.sourceOpener ? settings.sourceOpener
                                     : std::make_shared<PosixSourceOpener>())
{}

ZipWriterRun::~ZipWriterRun()
{
    m_quit = true;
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

void ZipWriterRun::skip(const QString &path, SkipReason reason)
{
    m_skipped = true;
    m_events.skippingFile(path, reason, describe(reason));
}

void ZipWriterRun::pump(bool force)
{
    if (!onCaller())
        return;
    if (force || !m_pumpTimer.isValid() || m_pumpTimer.elapsed() >= 20) {
        m_events.idle();
        m_pumpTimer.start();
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
    Look &look = lookAt(static_cast<std::size_t>(&input - m_inputs->data()));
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
        m_events.fileLookedAt(input.path, info);
    QString name = normalizedName(input.entryName(), input.path);
    m_events.preprocessingFile(name, input.path, excluded);
    if (excluded) {
        skip(input.path, SkipReason::Excluded);
        return true;
    }
    if (m_settings.requiredAttributes != 0 && m_settings.hasAttributes &&
        !m_settings.hasAttributes(input.path, m_settings.requiredAttributes)) {
        skip(input.path, SkipReason::RequiredAttributeMissing);
        return true;
    }
    if (!look.looked) {
        skip(input.path, SkipReason::CannotRead);
        return true;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        skip(input.path, SkipReason::NotARegularFile);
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
        skip(input.path, SkipReason::NameTooLong);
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
            skip(input.path, SkipReason::CannotRead);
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
    entry->chunkSize = r.actualMethod == MethodBzip2
                           ? std::min(m_chunkSize, ZipBzip2Joiner::PieceSize)
                           : m_chunkSize;
    const auto pieceSize = static_cast<std::uint64_t>(entry->chunkSize);
    entry->chunked = entry->plannedSize > pieceSize;
    entry->chunkCount =
        entry->chunked ? static_cast<int>((entry->plannedSize + pieceSize - 1) / pieceSize) : 1;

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
    if (entry->chunked) {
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
    if (m_recycled.empty())
        return std::make_unique<Entry>();
    std::unique_ptr<Entry> entry = std::move(m_recycled.back());
    m_recycled.pop_back();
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

ZipWriterRun::Look &ZipWriterRun::lookAt(std::size_t index)
{
    Look &look = m_looks[index % (LookBatch * LookAhead)];
    const std::size_t batch = index / LookBatch;
    if (batch < m_lookReady)
        return look;
    // The batches up to LookAhead - 1 beyond this one go to the workers: the looks they
    // replace are those of files planned already.
    issueLooks(batch + LookAhead);
    std::unique_lock lock(m_lock);
    LookState &state = m_lookState[batch % LookAhead];
    const bool here = state == LookState::Queued; // no worker has got to it: looked at here
    if (here) {
        m_lookQueue.erase(std::find(m_lookQueue.begin(), m_lookQueue.end(), batch));
        state = LookState::Busy;
    }
    lock.unlock();
    if (here)
        lookBatch(batch);
    lock.lock();
    if (here) {
        state = LookState::Done;
    } else {
        m_lookAwaited = true;
        m_lookDone.wait(lock, [&] { return state == LookState::Done; });
        m_lookAwaited = false;
    }
    m_lookReady = batch + 1;
    return look;
}

void ZipWriterRun::issueLooks(std::size_t upTo)
{
    // One wake-up a batch.
    const std::size_t batches = (m_inputs->size() + LookBatch - 1) / LookBatch;
    int wake = 0;
    {
        std::lock_guard guard(m_lock);
        for (; m_lookIssued < std::min(upTo, batches); ++m_lookIssued, ++wake) {
            m_lookState[m_lookIssued % LookAhead] = LookState::Queued;
            m_lookQueue.push_back(m_lookIssued);
        }
    }
    for (; wake > 0; --wake)
        m_workReady.notify_one();
}

void ZipWriterRun::lookBatch(std::size_t batch)
{
    const std::size_t end = std::min((batch + 1) * LookBatch, m_inputs->size());
    ZipSourceFolder folder; // consecutive files of one folder are looked at relative to it
    for (std::size_t index = batch * LookBatch; index < end; ++index) {
        const Input &input = (*m_inputs)[index];
        Look &look = m_looks[index % (LookBatch * LookAhead)];
        look.linkTarget.clear();
        look.name.clear();
        look.excluded = look.looked = look.linkRead = false;
        if (isFolderPath(input.path)) // looked at when it is planned
            continue;
        look.excluded = m_exclusions.matches(input.path);
        if (look.excluded)
            continue;
        try {
            m_opener->lookAt(folder, input.path, look);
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
        if (m_abort.load())
            return false;
        pump(false);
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
    entry->entryName = name;
    ZipEntryRecord &r = entry->record;
    r.name = nameBytes(name);
    if (r.name.size() > LongestName) {
        skip(input.path, SkipReason::NameTooLong); // its "/" counts: what is below is longer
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
    // No data, never encrypted: a folder entry only carries its name, mode and time.
    ZipEntryRecord &r = entry.record;
    m_header.resize(0);
    r.appendLocalHeader(m_header);
    ZipResult result = m_sink->keepTogether(m_header.size());
    const ZipSink::Position at = m_sink->position();
    r.disk = at.disk;
    r.offset = at.offset;
    if (result == ZipResult::Success)
        result = m_sink->write(m_header);
    if (result == ZipResult::Success)
        m_central.append(r);
    return result;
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
        return inserted && !m_abort.load();
    };
    m_sink = std::make_unique<ZipSink>(options);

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
        m_budget = std::max<std::int64_t>(4 * m_chunkSize,
                                          static_cast<std::int64_t>(threads) * 5 * m_chunkSize / 4);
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
    m_lastTold = inputs.data();
    for (const Input &input : inputs) {
        if (m_abort.load())
            break;
        pump(false);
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
    if (m_abort.load()) {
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
    const Input *told = inputs.data();
    for (bool over = false; !over && !m_abort.load();) {
        std::vector<ToldBlock> blocks;
        {
            std::unique_lock lock(m_handLock);
            if (m_toldReady.empty() && !m_writerDone) {
                m_callerWaiting = true;
                m_callerWake.wait_for(lock, std::chrono::milliseconds(20),
                                      [&] { return !m_toldReady.empty() || m_writerDone; });
                m_callerWaiting = false;
            }
            blocks.swap(m_toldReady);
            over = m_writerDone;
        }
        for (ToldBlock &block : blocks) {
            const bool going = tellBlock(block, told);
            block = ToldBlock(); // told: its memory goes
            if (!going)
                break; // a handler stopped the run: nothing more is told, as when writing
        }
        freeSpent();
        pump(false);
    }
    stopWriter();
    if (m_writerFailure)
        std::rethrow_exception(m_writerFailure);
    if (m_abort.load())
        return ZipResult::Aborted;
    return m_writerResult;
}

void ZipWriterRun::startWriter()
{
    m_writer = std::thread([this] { writerLoop(); });
}

void ZipWriterRun::stopWriter()
{
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard guard(m_handLock);
        m_planDone = true;
    }
    m_planOver = true;
    m_handReady.notify_all();
    m_writer.join();
}

bool ZipWriterRun::handOver(bool last)
{
    freeSpent();
    const std::size_t count = m_planned.size();
    {
        std::lock_guard guard(m_handLock);
        if (m_writerDone) { // it stopped at an error: nothing more is written
            m_planned.clear();
            return false;
        }
        if (m_handed.empty())
            m_handed.swap(m_planned);
        else
            std::move(m_planned.begin(), m_planned.end(), std::back_inserter(m_handed));
        m_handedCount = m_handed.size();
        m_unwritten += count;
        if (last) {
            m_planDone = true;
            m_planOver = true;
        }
    }
    m_planned.clear();
    m_handReady.notify_one();
    // No more than PlanAhead entries wait for the writer: every one holds its record and its
    // worker state.
    while (!last && m_unwritten.load() > PlanAhead && !m_abort.load()) {
        std::unique_lock lock(m_handLock);
        m_callerWaiting = true;
        m_callerWake.wait_for(lock, std::chrono::milliseconds(20), [&] {
            return m_unwritten.load() <= PlanAhead - PlanBatch || m_writerDone;
        });
        m_callerWaiting = false;
        if (m_writerDone)
            break;
        lock.unlock();
        freeSpent();
        pump(false);
    }
    return true;
}

void ZipWriterRun::handBackSpent()
{
    std::vector<std::unique_ptr<Entry>> spent;
    spent.reserve(SpentBatch);
    spent.swap(m_spent);
    std::lock_guard guard(m_handLock);
    m_spentReady.push_back(std::move(spent));
}

void ZipWriterRun::freeSpent()
{
    std::vector<std::vector<std::unique_ptr<Entry>>> spent;
    {
        std::lock_guard guard(m_handLock);
        spent.swap(m_spentReady);
    }
    // A few planned again: no allocation an entry, and no lock of the heap's to wait for.
    for (std::vector<std::unique_ptr<Entry>> &entries : spent)
        for (std::unique_ptr<Entry> &entry : entries)
            if (m_recycled.size() < Recycled)
                m_recycled.push_back(std::move(entry));
}

void ZipWriterRun::takeHanded()
{
    if (m_handedCount.load() == 0)
        return;
    std::vector<std::unique_ptr<Entry>> handed;
    {
        std::lock_guard guard(m_handLock);
        handed.swap(m_handed);
        m_handedCount = 0;
    }
    dropWritten();
    m_entries.insert(m_entries.end(), std::make_move_iterator(handed.begin()),
                     std::make_move_iterator(handed.end()));
}

void ZipWriterRun::writerLoop()
{
    ZipResult result = ZipResult::Success;
    try {
        for (bool over = false; !over;) {
            {
                std::unique_lock lock(m_handLock);
                m_handReady.wait(lock, [&] { return !m_handed.empty() || m_planDone; });
                over = m_planDone; // the last batch is in m_handed by now
            }
            takeHanded();
            result = writeReady();
            if (result != ZipResult::Success)
                break;
            if (m_quit.load()) {
                result = ZipResult::Aborted;
                break;
            }
        }
    } catch (...) {
        // Nothing may leave the thread: the caller's thread throws it again.
        m_writerFailure = std::current_exception();
        result = ZipResult::WriteError;
    }
    publishTold();
    {
        std::lock_guard guard(m_handLock);
        m_writerResult = result;
        m_writerDone = true;
    }
    m_callerWake.notify_all();
}

ZipResult ZipWriterRun::run(const std::vector<Input> &inputs)
{
    m_caller = std::this_thread::get_id();
    m_exclusions = ZipExclusions(m_settings.excludes);
    m_inputs = &inputs;
    m_looks.resize(std::min(inputs.size(), LookBatch * LookAhead));
    m_lookState.assign(LookAhead, LookState::Done);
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
    if (result == ZipResult::Success && m_abort.load())
        result = ZipResult::Aborted;
    if (result == ZipResult::Success)
        result = writeEnd();
    if (result == ZipResult::Success && m_abort.load())
        result = ZipResult::Aborted;
    if (result == ZipResult::Success)
        result = m_sink->commit();
    if (result != ZipResult::Success) {
        if (m_sink) {
            m_writeErrorNumber = m_sink->errorNumber();
            m_sink->discard();
            m_sink.reset();
        }
        if (result == ZipResult::InsertDiskCancelled && m_abort.load())
            result = ZipResult::Aborted;
        return result;
    }
    const std::uint32_t parts = m_sink->partCount();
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
    const int level = m_settings.method == ZipMethod::Deflate ? m_settings.level : 6;
    if (!m_workers.empty())
        return;
    m_stop = false;
    for (int i = 0; i < threads; ++i)
        m_workers.emplace_back([this, level] { workerLoop(level); });
}

void ZipWriterRun::stopWorkers()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        m_queue.clear();
        m_lookQueue.clear();
    }
    m_workReady.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
    m_inFlight.clear();
}

void ZipWriterRun::issueChunks()
{
    // Pieces go out in batches, each with one wake-up: when the workers are quicker than the
    // writer, a piece handed over each time one is written would wake a worker per file. Once
    // pieces are in flight, more go out only when a batch fits.
    if (!m_inFlight.empty() &&
        (m_inFlight.size() + IssueBatch > MaxInFlight || m_budget - m_inFlightBytes < m_budget / 4))
        return;
    std::vector<std::unique_ptr<Chunk>> fresh;
    std::int64_t freshBytes = 0;
    while (m_issueEntry < m_entries.size()) {
        // A folder or dropped entry may be done with (and gone) before the issuing gets to it.
        if (!m_entries[m_issueEntry] || m_entries[m_issueEntry]->dropped ||
            m_entries[m_issueEntry]->kind == Entry::Kind::Folder) {
            ++m_issueEntry;
            m_issueChunk = 0;
            continue;
        }
        Entry &entry = *m_entries[m_issueEntry];
        const std::uint64_t offset =
            static_cast<std::uint64_t>(m_issueChunk) * static_cast<std::uint64_t>(entry.chunkSize);
        const std::uint64_t length =
            entry.chunked ? std::min<std::uint64_t>(entry.chunkSize, entry.plannedSize - offset)
                          : entry.plannedSize;
        const std::int64_t cost = static_cast<std::int64_t>(length) + 4096;
        // One piece always goes, however large; the others only within the budget. The
        // pieces of this batch count as well: they are not in flight yet.
        const bool nothingOut = m_inFlight.empty() && fresh.empty();
        if (!nothingOut &&
            (m_inFlightBytes + cost > m_budget || m_inFlight.size() + fresh.size() >= MaxInFlight))
            break;
        std::unique_ptr<Chunk> chunk;
        if (fresh.empty())
            fresh.reserve(IssueBatch);
        if (m_spareChunks.empty()) {
            chunk = std::make_unique<Chunk>();
        } else {
            chunk = std::move(m_spareChunks.back());
            m_spareChunks.pop_back();
        }
        chunk->entry = &entry;
        chunk->index = m_issueChunk;
        chunk->offset = offset;
        chunk->length = length;
        chunk->last = m_issueChunk + 1 == entry.chunkCount;
        chunk->cost = cost;
        m_inFlightBytes += cost;
        if (pooled(length) && m_pooledInFlight++ == 0)
            for (const std::unique_ptr<Chunk> &spare : m_spareChunks)
                spare->out = QByteArray(); // large pieces hold the memory now: small ones keep none
        freshBytes += static_cast<std::int64_t>(length);
        fresh.push_back(std::move(chunk));
        if (++m_issueChunk >= entry.chunkCount) {
            ++m_issueEntry;
            m_issueChunk = 0;
        }
        if (fresh.size() >= IssueBatch)
            break;
    }
    if (fresh.empty())
        return;
    {
        std::lock_guard guard(m_lock);
        for (auto &chunk : fresh) {
            Entry &entry = *chunk->entry;
            // A one-piece entry's piece is the only one its sequential stage sees.
            if (entry.chunkCount > 1 && entry.chunks.empty())
                entry.chunks.assign(static_cast<std::size_t>(entry.chunkCount), nullptr);
            if (entry.chunkCount > 1)
                entry.chunks[static_cast<std::size_t>(chunk->index)] = chunk.get();
            m_queue.push_back(chunk.get());
            m_inFlight.push_back(std::move(chunk));
        }
    }
    // Small pieces take one wake-up: the worker woken wakes the next while pieces are left, so
    // that the writer does not pay for waking every worker for little work. Larger work wakes
    // them all at once.
    if (freshBytes < m_chunkSize)
        m_workReady.notify_one();
    else
        m_workReady.notify_all();
}

bool ZipWriterRun::waitFor(Chunk &chunk)
{
    for (;;) {
        takeHanded();
        issueChunks();
        if (chunk.done.load(std::memory_order_acquire))
            return true; // its results were set before, under the lock
        {
            std::unique_lock lock(m_lock);
            if (chunk.done)
                return true;
            if (m_planOver.load() && !m_toldOpen.bytes.isEmpty()) {
                // The caller tells the events of the entries written while this one is read.
                lock.unlock();
                publishTold();
                lock.lock();
                if (chunk.done)
                    return true;
            }
            m_awaited = &chunk;
            m_chunkDone.wait_for(lock, std::chrono::milliseconds(20),
                                 [&] { return chunk.done.load(); });
            m_awaited = nullptr;
            if (chunk.done)
                return true;
        }
        pump(false);
        if (m_abort.load() || m_quit.load())
            return false;
    }
}

void ZipWriterRun::releaseChunk()
{
    std::unique_ptr<Chunk> chunk = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    giveBack(chunk->out);
    m_inFlightBytes -= chunk->cost;
    const bool large = pooled(chunk->length);
    if (m_spareChunks.size() < MaxInFlight) {
        QByteArray kept;
        if (!large && m_pooledInFlight == 0 && chunk->out.isDetached() &&
            chunk->out.capacity() <= KeptOutput)
            kept = std::move(chunk->out);
        chunk->clear();
        kept.resize(0); // its room stays
        chunk->out = std::move(kept);
        m_spareChunks.push_back(std::move(chunk));
    }
    if (large) {
        --m_pooledInFlight;
        m_smallSinceLarge = 0;
    } else if (++m_smallSinceLarge == MaxInFlight && m_pooledInFlight == 0) {
        // A whole window of small pieces and no large one left in flight, so no worker holds
        // a pooled buffer: all are back, and they go back to the system until large pieces
        // come again. Small files that follow large ones do not keep the large files' memory.
        std::vector<QByteArray> spare;
        {
            std::lock_guard guard(m_spareLock);
            spare.swap(m_spare);
        }
    }
}

QByteArray ZipWriterRun::takeBuffer()
{
    {
        std::lock_guard guard(m_spareLock);
        if (!m_spare.empty()) {
            QByteArray buffer = std::move(m_spare.back());
            m_spare.pop_back();
            return buffer;
        }
    }
    QByteArray buffer;
    buffer.reserve(m_chunkSize + PieceSlack);
    return buffer;
}

void ZipWriterRun::giveBack(QByteArray &buffer)
{
    if (buffer.capacity() < m_chunkSize + PieceSlack || !buffer.isDetached())
        return;
    buffer.resize(0);
    std::lock_guard guard(m_spareLock);
    m_spare.push_back(std::move(buffer));
}

ZipWriterRun::Chunk &ZipWriterRun::nextChunk()
{
    if (m_inFlight.empty())
        issueChunks();
    return *m_inFlight.front();
}

void ZipWriterRun::drainEntry(Entry &entry, int fromChunk)
{
    for (int i = fromChunk; i < entry.chunkCount; ++i) {
        if (!waitFor(nextChunk()))
            return;
        releaseChunk();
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
            if (m_deferring && entry.later != 0)
                keepTold(entry);
            if (m_streaming) {
                // Freed on the caller's thread, which waits for the writer now and then.
                m_spent.push_back(std::move(m_entries[m_written]));
                if (m_spent.size() >= SpentBatch)
                    handBackSpent();
            } else {
                m_entries[m_written].reset();
            }
            ++m_written;
            if (m_streaming && m_unwritten.fetch_sub(1) - 1 <= PlanAhead - PlanBatch &&
                m_callerWaiting.load()) {
                // The planning waits for room.
                {
                    std::lock_guard guard(m_handLock);
                }
                m_callerWake.notify_one();
            }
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
        entry.chunks.clear();
        entry.file.reset();
        entry.joiner.reset();
        entry.crypto.reset();
        entry.aes.reset();
        done();
        if (m_abort.load())
            return ZipResult::Aborted;
        pump(false);
    }
    issueChunks();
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
        entry.later |= Entry::LaterSkipped;
    else
        m_events.skippingFile(entry.sourcePath, SkipReason::CannotRead,
                              describe(SkipReason::CannotRead));
}

void ZipWriterRun::entryWarning(Entry &entry, ZipWarning code)
{
    if (m_deferring)
        entry.later |=
            code == ZipWarning::UnlistedData ? Entry::LaterUnlisted : Entry::LaterChanged;
    else
        m_events.warning(entryNameOf(entry), code, describe(code));
}

void ZipWriterRun::entryWritten(Entry &entry)
{
    if (m_deferring) {
        entry.later |= Entry::LaterWritten;
        return;
    }
    const ZipEntryRecord &r = entry.record;
    m_events.fileStatus(
        statusOf(entryNameOf(entry), entry.sourcePath, r.size, r.compressedSize, entry.crc));
}

namespace {

constexpr int LaterRenamed = 16;
// Bytes of packed events a block holds while the planning goes on; once it is over, the
// entries written go to the caller a few at a time.
constexpr qsizetype ToldBlockSize = 64 * 1024;
constexpr qsizetype ToldBlockOver = 4 * 1024;
constexpr std::size_t ToldEager = 64;

void putVarint(QByteArray &out, std::uint64_t value)
{
    for (; value >= 0x80; value >>= 7)
        out.append(static_cast<char>(value | 0x80));
    out.append(static_cast<char>(value));
}

std::uint64_t takeVarint(const char *&at)
{
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return value;
    }
}

} // namespace

void ZipWriterRun::keepTold(const Entry &entry)
{
    // The input as the distance from the one before, the events due, and for a written entry
    // its sizes and checksum: a few bytes where most files are small.
    constexpr qsizetype Longest = 3 * 10 + 1 + 4;
    QByteArray &out = m_toldOpen.bytes;
    if (out.size() + Longest > out.capacity()) {
        publishTold();
        out.reserve(m_planOver.load() ? ToldBlockOver : ToldBlockSize);
    }
    putVarint(out, static_cast<std::uint64_t>(entry.input - m_lastTold));
    m_lastTold = entry.input;
    out.append(static_cast<char>(entry.later | (entry.entryName.isNull() ? 0 : LaterRenamed)));
    if (!entry.entryName.isNull())
        m_toldOpen.names.push_back(entry.entryName);
    if (entry.later & Entry::LaterWritten) {
        putVarint(out, entry.record.size);
        putVarint(out, entry.record.compressedSize);
        format::put32(out, entry.crc);
    }
    if (++m_sincePublished >= ToldEager && m_planOver.load())
        publishTold();
}

void ZipWriterRun::publishTold()
{
    m_sincePublished = 0;
    if (m_toldOpen.bytes.isEmpty())
        return;
    bool wake = false;
    {
        std::lock_guard guard(m_handLock);
        m_toldReady.push_back(std::move(m_toldOpen));
        wake = m_callerWaiting.load();
    }
    m_toldOpen = ToldBlock();
    if (wake)
        m_callerWake.notify_one();
}

bool ZipWriterRun::tellBlock(const ToldBlock &block, const Input *&input)
{
    auto renamed = block.names.begin();
    for (const char *at = block.bytes.constData(), *end = at + block.bytes.size(); at < end;) {
        Told told;
        input += takeVarint(at);
        told.input = input;
        told.later = static_cast<unsigned char>(*at++);
        if (told.later & LaterRenamed)
            told.renamed = *renamed++;
        if (told.later & Entry::LaterWritten) {
            told.size = takeVarint(at);
            told.compressedSize = takeVarint(at);
            told.crc = format::get32(at);
            at += 4;
        }
        tell(told);
        if (m_abort.load())
            return false;
    }
    return true;
}

void ZipWriterRun::tell(const Told &told)
{
    // The events of an entry written while the planning went on, in the order they came.
    const QString name = !told.renamed.isNull()
                             ? told.renamed
                             : normalizedName(told.input->entryName(), told.input->path);
    if (told.later & Entry::LaterUnlisted)
        m_events.warning(name, ZipWarning::UnlistedData, describe(ZipWarning::UnlistedData));
    if (told.later & Entry::LaterSkipped) {
        m_events.skippingFile(told.input->path, SkipReason::CannotRead,
                              describe(SkipReason::CannotRead));
        progress(false);
    }
    if (told.later & Entry::LaterChanged)
        m_events.warning(name, ZipWarning::FileChangedWhileRead,
                         describe(ZipWarning::FileChangedWhileRead));
    if (told.later & Entry::LaterWritten) {
        m_events.fileStatus(
            statusOf(name, told.input->path, told.size, told.compressedSize, told.crc));
        progress(false);
    }
    pump(false);
}

ZipResult ZipWriterRun::writeEntry(Entry &entry)
{
    Chunk *first = &nextChunk();
    if (!waitFor(*first))
        return ZipResult::Aborted;

    const auto skipEntry = [&](int fromChunk) {
        drainEntry(entry, fromChunk);
        entrySkipped(entry);
        ++m_filesDone;
        m_bytesDone += entry.plannedSize;
        progress(false);
        return m_abort.load() ? ZipResult::Aborted : ZipResult::Success;
    };
    if (first->failed && m_abort.load())
        return ZipResult::Aborted;
    if (first->failed) {
        releaseChunk();
        return skipEntry(1);
    }
    if (entry.replaces)
        m_events.replacingFile(entryNameOf(entry), entry.sourcePath);

    ZipEntryRecord &r = entry.record;
    const ZipSink::Position start = m_sink->position();
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;

    if (!entry.chunked) {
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

    m_header.resize(0); // its room stays for the next entry
    r.appendLocalHeader(m_header);
    ZipResult result = m_sink->keepTogether(m_header.size());
    const ZipSink::Position headerAt = m_sink->position();
    r.disk = headerAt.disk;
    r.offset = headerAt.offset;
    if (result == ZipResult::Success)
        result = m_sink->write(m_header);
    if (result == ZipResult::Success)
        result = m_sink->write(first->out);
    if (entry.chunked) {
        crc = first->crc;
        size = first->readBytes;
        compressed = static_cast<std::uint64_t>(first->out.size());
    }
    m_bytesDone += first->readBytes;
    releaseChunk();
    if (result != ZipResult::Success)
        return result;

    for (int c = 1; c < entry.chunkCount; ++c) {
        Chunk &chunk = nextChunk();
        if (!waitFor(chunk))
            return ZipResult::Aborted;
        if (chunk.failed && m_abort.load())
            return ZipResult::Aborted;
        if (chunk.failed) {
            releaseChunk();
            if (!m_sink->rewind(start))
                entryWarning(entry, ZipWarning::UnlistedData);
            m_bytesDone -= size;
            return skipEntry(c + 1);
        }
        crc = static_cast<std::uint32_t>(
            crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.readBytes)));
        size += chunk.readBytes;
        compressed += static_cast<std::uint64_t>(chunk.out.size());
        result = m_sink->write(chunk.out);
        m_bytesDone += chunk.readBytes;
        releaseChunk();
        if (result != ZipResult::Success)
            return result;
        progress(false);
        if (m_abort.load())
            return ZipResult::Aborted;
    }

    if (entry.chunked) {
        r.crc = r.aesStrength ? 0 : crc;
        r.size = size;
        r.compressedSize = compressed;
        result = m_sink->writeRecord(r.dataDescriptor());
        if (result != ZipResult::Success)
            return result;
    }
    // Set by the workers before each piece was done, as seen by waitFor.
    if (entry.changed || size != entry.plannedSize)
        entryWarning(entry, ZipWarning::FileChangedWhileRead);
    m_bytesDone += entry.plannedSize - std::min(entry.plannedSize, size);
    r.crc = r.aesStrength ? 0 : crc;
    m_central.append(r);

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
    ZipEndRecord end;
    end.entries = m_central.count();
    // The first record decides the part where the directory starts.
    ZipResult result = ZipResult::Success;
    m_central.walk([&](const char *, qsizetype size) {
        result = m_sink->keepTogether(size);
        return false;
    });
    if (result != ZipResult::Success)
        return result;
    const ZipSink::Position start = m_sink->position();
    end.centralDisk = start.disk;
    end.centralOffset = start.offset;
    // Parts only follow each other: the records on the last part are those since it began.
    std::uint32_t disk = start.disk;
    std::uint64_t onDisk = 0;
    const bool walked = m_central.walk([&](const char *record, qsizetype size) {
        result = m_sink->keepTogether(size);
        if (result != ZipResult::Success)
            return false;
        if (m_sink->position().disk != disk) {
            disk = m_sink->position().disk;
            onDisk = 0;
        }
        ++onDisk;
        result = m_sink->write(record, size);
        return result == ZipResult::Success;
    });
    if (result != ZipResult::Success)
        return result;
    if (!walked) // the records set aside in a temporary file could not be read back
        return ZipResult::WriteError;
    end.centralSize = m_sink->position().logical - start.logical;

    if (m_settings.stubPath.isEmpty()) {
        end.comment = m_settings.comment.toUtf8();
    } else {
        QString texts = QString::fromLatin1(SfxTextsTag);
        for (const auto &[key, value] : m_settings.stubTexts) {
            QString escaped = value;
            escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            texts += QLatin1Char('\n') + key + QLatin1Char('=') + escaped;
        }
        end.comment = texts.toUtf8();
    }
    end.comment.truncate(0xFFFF);

    // Placed whole in one part; the part it lands in decides the counts.
    end.lastDisk = m_sink->position().disk;
    QByteArray bytes = end.encode();
    if (const ZipResult r = m_sink->keepTogether(bytes.size()); r != ZipResult::Success)
        return r;
    end.lastDisk = m_sink->position().disk;
    end.zip64EndOffset = m_sink->position().offset;
    end.entriesOnLastDisk = end.lastDisk == disk ? onDisk : 0;
    bytes = end.encode();
    return m_sink->write(bytes);
}

void ZipWriterRun::workerLoop(int level)
{
    ZipChunkCoder coder(level);
    QByteArray input;
    ZipSourceFolder folder; // the files a worker reads one after another share folders
    for (;;) {
        Chunk *chunk = nullptr;
        std::size_t batch = 0;
        bool wakeNext = false;
        {
            std::unique_lock lock(m_lock);
            const auto ready = [&] {
                return m_stop || !m_queue.empty() || !m_lookQueue.empty();
            };
            // A worker that was woken wakes the next one while work is left: at most one
            // wake-up a sleeping worker, none while the workers are busy.
            const bool slept = !ready();
            ++m_idle;
            m_workReady.wait(lock, ready);
            --m_idle;
            if (m_stop)
                return;
            // Looks first: the planning waits for them.
            if (!m_lookQueue.empty()) {
                batch = m_lookQueue.front();
                m_lookQueue.pop_front();
                m_lookState[batch % LookAhead] = LookState::Busy;
            } else {
                chunk = m_queue.front();
                m_queue.pop_front();
            }
            wakeNext = slept && m_idle > 0 && (!m_queue.empty() || !m_lookQueue.empty());
        }
        if (wakeNext)
            m_workReady.notify_one();
        if (chunk) {
            processChunk(*chunk, coder, input, folder);
            continue;
        }
        lookBatch(batch);
        std::unique_lock lock(m_lock);
        m_lookState[batch % LookAhead] = LookState::Done;
        const bool awaited = m_lookAwaited;
        lock.unlock();
        if (awaited)
            m_lookDone.notify_one();
    }
}

void ZipWriterRun::processChunk(Chunk &chunk, ZipChunkCoder &coder, QByteArray &smallInput,
                                ZipSourceFolder &folder)
{
    Entry &entry = *chunk.entry;
    ZipSourceFile *file = nullptr;
    std::unique_ptr<ZipSourceFile> own; // a one-piece entry's file, opened without holding the lock
    if (entry.kind == Entry::Kind::Link) {
        // Its contents were read when it was planned; nothing is opened through it.
        own = std::make_unique<BytesSource>(entry.linkTarget);
        file = own.get();
    } else if (!entry.chunked) {
        if (!m_abort.load())
            own = m_opener->openIn(folder, entry.sourcePath, entry.plannedSize);
        if (own)
            file = own.get();
        else
            chunk.failed = true;
    } else {
        // The pieces of a large file share one open file.
        std::lock_guard guard(m_lock);
        if (!entry.failed && !entry.openTried && !m_abort.load()) {
            entry.openTried = true;
            entry.file = m_opener->openIn(folder, entry.sourcePath, entry.plannedSize);
            if (!entry.file)
                entry.failed = true;
        }
        if (entry.failed || m_abort.load())
            chunk.failed = true;
        else
            file = entry.file.get();
    }

    // The last piece reads one byte more to notice a file that grew. A large piece is read
    // into a pooled buffer, given back once the piece is done with it: the worker itself keeps
    // only what small files need.
    const std::int64_t want = static_cast<std::int64_t>(chunk.length) + (chunk.last ? 1 : 0);
    QByteArray pooledInput;
    if (pooled(chunk.length) && !chunk.failed)
        pooledInput = takeBuffer();
    QByteArray &input = pooled(chunk.length) ? pooledInput : smallInput;
    bool changed = false;
    if (!chunk.failed) {
        if (input.capacity() < want) {
            // Exactly what the piece needs: growing by resize() would take up to twice that.
            input = QByteArray();
            input.reserve(want);
        }
        input.resize(want);
        const std::int64_t got =
            file->readAt(static_cast<std::int64_t>(chunk.offset), input.data(), want);
        if (got < 0) {
            chunk.failed = true;
        } else {
            input.resize(std::min<std::int64_t>(got, static_cast<std::int64_t>(chunk.length)));
            changed = got != static_cast<std::int64_t>(chunk.length);
        }
    }
    // A file of one piece is read in full: the open file is compared with the look here.
    if (own && entry.kind == Entry::Kind::File && !chunk.failed &&
        !entry.looked.matches(*own, entry.plannedSize))
        changed = true;
    own.reset();
    if (chunk.failed)
        input.resize(0);
    chunk.readBytes = static_cast<std::uint64_t>(input.size());
    if (!chunk.failed)
        chunk.crc = libdeflate_crc32(0, input.constData(), static_cast<std::size_t>(input.size()));

    const std::uint16_t method = entry.record.actualMethod;
    std::unique_ptr<ZipSourceFile> lastReader; // of a large file: every piece of it is read
    {
        std::lock_guard guard(m_lock);
        if (chunk.failed)
            entry.failed = true;
        if (changed)
            entry.changed = true;
        if (++entry.chunksRead == entry.chunkCount)
            lastReader = std::move(entry.file);
    }
    // The pieces are read in any order (the last may be read first): once the last reader is
    // done, the open file is compared with the look, before this piece is done and so before
    // the writer looks at the entry.
    if (lastReader) {
        changed = !entry.looked.matches(*lastReader, entry.plannedSize);
        lastReader.reset();
        if (changed) {
            std::lock_guard guard(m_lock);
            entry.changed = true;
        }
    }

    bool ok = !chunk.failed && !m_abort.load();
    if (!ok)
        chunk.failed = true;
    chunk.method = method;
    if (ok) {
        const auto *data = input.constData();
        const auto size = static_cast<std::size_t>(input.size());
        bool stored = method == MethodStore;
        if (method == MethodDeflate) {
            if (pooled(chunk.length))
                chunk.out = takeBuffer();
            if (entry.chunked)
                coder.deflatePiece(data, size, chunk.last, chunk.out);
            else
                stored = !coder.deflateWhole(data, size, chunk.out);
            if (!pooled(chunk.length) && chunk.out.capacity() > KeptOutput)
                chunk.out.squeeze(); // it waits its turn to be written: hold only what it needs
        } else if (method == MethodBzip2) {
            // A piece of a large file becomes a one-block stream, joined in order later.
            chunk.out.clear();
            ok = ZipChunkCoder::bzip2(data, size, chunk.out);
            stored = ok && !entry.chunked && chunk.out.size() >= input.size();
        }
        if (ok && stored) {
            // Store, or a whole entry that does not get smaller: kept as it is.
            chunk.method = MethodStore;
            giveBack(chunk.out);
            chunk.out = std::move(input);
            input = QByteArray();
        }
        if (!ok)
            chunk.failed = true;
    }
    giveBack(pooledInput);

    const bool sequential =
        m_settings.encryption != ZipEncryption::None || (entry.chunked && method == MethodBzip2);
    std::unique_lock lock(m_lock);
    chunk.compressed = true;
    if (chunk.failed)
        entry.failed = true;
    if (!sequential) {
        chunk.done = true;
        const bool awaited = m_awaited == &chunk; // the writer only waits for its next piece
        lock.unlock();
        if (awaited)
            m_chunkDone.notify_all();
        return;
    }
    // The stage that runs piece after piece: whoever finishes the piece that is next in line
    // runs it, and goes on with the following pieces that are ready.
    if (entry.sequentialBusy || entry.nextSequential != chunk.index)
        return;
    entry.sequentialBusy = true;
    for (;;) {
        Chunk &next = entry.chunkCount == 1
                          ? chunk
                          : *entry.chunks[static_cast<std::size_t>(entry.nextSequential)];
        const bool failed = entry.failed || next.failed || m_stop || m_abort.load();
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
        const bool more = index < static_cast<std::size_t>(entry.chunkCount) &&
                          entry.chunks[index] != nullptr && entry.chunks[index]->compressed;
        if (!more)
            entry.sequentialBusy = false;
        // The last touch of the entry where this piece is its last: the writer, which may see
        // it done without the lock, is then free to let the entry go.
        next.done = true;
        m_chunkDone.notify_all();
        if (!more)
            return;
    }
}

void ZipWriterRun::sequentialStage(Chunk &chunk)
{
    Entry &entry = *chunk.entry;
    const std::optional<AesStrength> aes = aesStrengthOf(m_settings.encryption);
    if (entry.chunked && entry.record.actualMethod == MethodBzip2) {
        if (!entry.joiner)
            entry.joiner = std::make_unique<ZipBzip2Joiner>();
        QByteArray joined;
        if (!entry.joiner->append(chunk.out, joined)) {
            chunk.failed = true;
            return;
        }
        if (chunk.last)
            entry.joiner->finish(joined);
        chunk.out = std::move(joined);
    }
    if (m_settings.encryption == ZipEncryption::None)
        return;

    QByteArray header;
    if (chunk.index == 0) {
        if (aes) {
            entry.aes = std::make_unique<WinZipAesEncryptor>(m_password, *aes, entry.random);
            header = entry.aes->header();
        } else {
            entry.crypto = std::make_unique<ZipCrypto>(m_password);
            std::array<std::uint8_t, ZipCrypto::HeaderSize - 1> random{};
            std::memcpy(random.data(), entry.random.constData(), random.size());
            const bool descriptor = entry.record.flags & FlagDataDescriptor;
            header = entry.crypto->makeHeader(
                random, ZipCrypto::checkByteFor(chunk.crc, entry.record.dos.time, descriptor));
        }
    }
    if (entry.aes)
        entry.aes->encrypt(chunk.out.data(), static_cast<std::size_t>(chunk.out.size()));
    else if (entry.crypto)
        entry.crypto->encrypt(chunk.out.data(), static_cast<std::size_t>(chunk.out.size()));
    if (!header.isEmpty())
        chunk.out.prepend(header);
    if (chunk.last && entry.aes)
        chunk.out.append(entry.aes->finish());
}

} // namespace quorin::zip
