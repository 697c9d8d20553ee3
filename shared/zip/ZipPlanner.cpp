#include "zip/ZipPlanner.h"

#include "core/NativeName.h"
#include "core/PathAt.h"
#include "zip/ZipWriterEntry.h"

#include <QFileInfo>

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include <sys/stat.h>

namespace quorin::zip {

using namespace format;

namespace {

// Entries of this size or more carry their sizes in a Zip64 field from the start: their
// compressed size cannot pass 4 GiB otherwise, even with encryption and incompressible data.
constexpr std::uint64_t Zip64Threshold = 0xF0000000ull;

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

// Files looked at in one go by a worker.
constexpr std::size_t LookBatch = 256;

} // namespace

// A file looked at ahead of its planning.
struct ZipPlanner::FileLook : ZipSourceLook
{
    QByteArray name; // the proposed entry name's bytes, where it needs no normalizing
    bool utf8Name = false;
    bool excluded = false;
};

ZipPlanner::ZipPlanner(const ZipWriterSettings &settings, ZipWriterEvents &events,
                       ZipSourceOpener &opener, ZipPiecePool &pool, std::int64_t pieceSize,
                       std::atomic<bool> &skipped)
    : m_settings(settings), m_events(events), m_opener(opener), m_pool(pool),
      m_pieceSize(pieceSize), m_skipped(skipped)
{}

ZipPlanner::~ZipPlanner() = default;

void ZipPlanner::begin(const std::vector<Input> &inputs)
{
    m_exclusions = ZipExclusions(m_settings.excludes);
    m_inputs = &inputs;
    m_looks.resize(std::min(inputs.size(), LookBatch * LookAhead));
}

void ZipPlanner::fillRandom(QByteArray &bytes)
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

void ZipPlanner::skip(const Input &input, SkipReason reason)
{
    m_skipped.store(true);
    m_events.skippingFile(indexOf(input), input.path, reason, describe(reason));
}

bool ZipPlanner::streamable() const
{
    const std::vector<Input> &inputs = *m_inputs;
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

void ZipPlanner::planOne(const Input &input, Entries &into)
{
    // One look at the file, taken ahead by a worker and told to the handler before the file is
    // announced so that it needs no look of its own. A link is the link itself, never what it
    // points to.
    FileLook &look = lookOf(static_cast<std::size_t>(&input - m_inputs->data()));
    if (isFolderPath(input.path)) {
        // A folder left out by an exclusion, or gone, has no entry; its files say the rest.
        if (!m_exclusions.matchesFolder(input.path.chopped(1)))
            planFolder(input, into);
        return;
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
        return;
    }
    if (m_settings.requiredAttributes != 0 && m_settings.hasAttributes &&
        !m_settings.hasAttributes(input.path, m_settings.requiredAttributes)) {
        skip(input, SkipReason::RequiredAttributeMissing);
        return;
    }
    if (!look.looked) {
        skip(input, SkipReason::CannotRead);
        return;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        skip(input, SkipReason::NotARegularFile);
        return;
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
        return;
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
            return;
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
    r.dos = dosOf(static_cast<std::int64_t>(info.st_mtim.tv_sec));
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
            into[*it]->dropped = true;
            entry->replaces = true;
        }
        m_byName.insert(r.name, into.size());
    }
    into.push_back(std::move(entry));
}

DosDateTime ZipPlanner::dosOf(std::int64_t unixSeconds)
{
    if (!m_dosMade || unixSeconds != m_dosSecond) {
        m_dos = toDosDateTime(unixSeconds);
        m_dosSecond = unixSeconds;
        m_dosMade = true;
    }
    return m_dos;
}

std::unique_ptr<ZipWriterEntry> ZipPlanner::newEntry()
{
    if (m_reusable.empty())
        return std::make_unique<Entry>();
    std::unique_ptr<Entry> entry = std::move(m_reusable.back());
    m_reusable.pop_back();
    *entry = Entry();
    return entry;
}

ZipPlanner::FileLook &ZipPlanner::lookOf(std::size_t index)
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

void ZipPlanner::issueLooks(std::size_t upTo)
{
    const std::size_t batches = (m_inputs->size() + LookBatch - 1) / LookBatch;
    const std::size_t end = std::max(m_lookIssued, std::min(upTo, batches));
    m_pool.queueLooks(m_lookIssued, end);
    m_lookIssued = end;
}

void ZipPlanner::lookBatch(std::size_t batch)
{
    const std::size_t end = std::min((batch + 1) * LookBatch, m_inputs->size());
    ZipSourceFolder folder; // consecutive files of one folder are looked at relative to it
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
            m_opener.lookAt(folder, input.path, look);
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

void ZipPlanner::countAndSalt(Entry &entry)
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

void ZipPlanner::planFolder(const Input &input, Entries &into)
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
    if (m_folderNames.contains(r.name))
        return;
    m_folderNames.insert(r.name);
    if (!isAscii(r.name) && !NativeName::holdsRawBytes(name))
        r.flags |= FlagUtf8;
    r.actualMethod = MethodStore;
    r.method = MethodStore;
    r.mtime = toExtendedTime(info.st_mtim.tv_sec);
    r.dos = toDosDateTime(static_cast<std::int64_t>(info.st_mtim.tv_sec));
    r.mode = info.st_mode & 0177777; // S_IFDIR and the permission bits
    into.push_back(std::move(entry));
}

void ZipPlanner::settle(Entries &entries)
{
    // A link whose name is also a folder of other entries (a linked folder an include entry
    // names, met as a link by another entry's walk) gives way to what was read through it:
    // an archive never holds names below one of its links.
    if (!m_linkNames.isEmpty()) {
        QSet<QByteArray> shadowed;
        for (const auto &entry : entries) {
            if (entry->dropped)
                continue;
            const QByteArray &name = entry->record.name;
            for (qsizetype slash = name.indexOf('/'); slash > 0;
                 slash = name.indexOf('/', slash + 1))
                if (m_linkNames.contains(name.left(slash)))
                    shadowed.insert(name.left(slash));
        }
        for (auto &entry : entries)
            if (entry->kind == Entry::Kind::Link && shadowed.contains(entry->record.name))
                entry->dropped = true;
    }

    // Totals and random bytes, in archive order, once the list is final.
    for (auto &entry : entries) {
        if (entry->dropped || entry->kind == Entry::Kind::Folder)
            continue;
        countAndSalt(*entry);
    }
}

} // namespace quorin::zip
