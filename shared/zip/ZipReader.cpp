#include "zip/ZipReader.h"
#include "core/LocalTime.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include "zip/WinZipAes.h"
#include "zip/ZipCrypto.h"
#include "zip/ZipDecompressor.h"
#include "zip/ZipEntryName.h"
#include "zip/ZipReaderEvents.h"
#include "zip/ZipRestoredFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace quorin::zip {

namespace {

// The times utimensat() and futimens() take to set a modification time (to the millisecond)
// and leave the access time alone.
std::array<timespec, 2> modificationTimes(const QDateTime &modified)
{
    const std::int64_t ms = modified.toMSecsSinceEpoch();
    std::array<timespec, 2> times{};
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    times[1].tv_nsec = static_cast<long>(((ms % 1000) + 1000) % 1000 * 1'000'000);
    return times;
}

constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr int EndSize = 22;
constexpr int Zip64LocatorSize = 20;
constexpr int Zip64EndSize = 56;
constexpr std::int64_t ChunkSize = 256 * 1024;
constexpr std::uint16_t MethodDeflate = 8;
// Deflated entries up to this size, plain and compressed, are inflated whole in memory;
// files up to it are restored from memory by the pool.
constexpr std::uint64_t WholeInflateLimit = 8 * 1024 * 1024;
// What may wait for the pool that decodes and writes restored files (files up to
// WholeInflateLimit, held packed and then plain; one file alone may be larger), and its
// threads. With the buffers of an entry streamed here and the read window of the parts,
// this bounds the data an extraction holds.
constexpr std::uint64_t QueuedBytesLimit = 8 * 1024 * 1024;
constexpr std::size_t QueuedFilesLimit = 1024;
constexpr int WriterThreads = 3;
constexpr std::uint64_t ProgressStep = 1024 * 1024;
constexpr std::int64_t FileTimeUnixEpoch = 116444736000000000LL; // 100 ns ticks from 1601 to 1970

std::uint16_t le16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const QByteArray &b, qsizetype at)
{
    return static_cast<std::uint32_t>(le16(b, at)) |
           (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}

std::uint64_t le64(const QByteArray &b, qsizetype at)
{
    return static_cast<std::uint64_t>(le32(b, at)) |
           (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

// The moment of a DOS date, a local wall time, in UTC.
QDateTime fromDos(std::uint16_t date, std::uint16_t time)
{
    const std::optional<std::int64_t> seconds =
        LocalTime::unixSecondsOf(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                                 (time >> 5) & 0x3F, (time & 0x1F) * 2);
    if (!seconds)
        return {};
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
}

// Calls fn(id, data) for each well-formed field of an extra-field block.
template <typename Fn> void forEachExtra(const QByteArray &extra, Fn fn)
{
    qsizetype pos = 0;
    while (pos + 4 <= extra.size()) {
        const std::uint16_t id = le16(extra, pos);
        const std::uint16_t size = le16(extra, pos + 2);
        if (pos + 4 + size > extra.size())
            return;
        fn(id, extra.mid(pos + 4, size));
        pos += 4 + size;
    }
}

} // namespace

// Lets go of the buffers an extraction or a test grew, whichever way it ends.
class BufferRelease
{
public:
    BufferRelease(QByteArray &packed, QByteArray &plain) : m_packed(packed), m_plain(plain) {}
    ~BufferRelease()
    {
        m_packed = QByteArray();
        m_plain = QByteArray();
    }
    BufferRelease(const BufferRelease &) = delete;
    BufferRelease &operator=(const BufferRelease &) = delete;

private:
    QByteArray &m_packed;
    QByteArray &m_plain;
};

// An entry's data opened for reading: its decryption and how much data follows.
struct ZipReader::Opened
{
    std::optional<ZipCrypto> traditional;
    std::unique_ptr<WinZipAesDecryptor> aes;
    std::int64_t remaining = 0; // bytes of data after the encryption header
    QByteArray packed;          // the data, when read whole
    QByteArray authCode;        // AES: the code after the data

    void decrypt(char *data, std::int64_t size);
};

struct ZipReader::Totals
{
    ZipProgress progress;
    std::uint64_t lastReported = 0;
    int successes = 0;
    bool skipped = false;
    std::vector<ZipResult> failures;
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

void ZipReader::setEvents(ZipReaderEvents *events)
{
    m_events = events;
    m_parts.setEvents(events);
}

void ZipReader::setPassword(const QString &password)
{
    m_password = password.toUtf8();
    m_passwordProven = false;
    m_passwordGivenUp = false;
}

void ZipReader::close()
{
    m_parts.close();
    m_entries.clear();
    m_comment.clear();
    m_open = false;
    m_passwordProven = false;
}

ZipResult ZipReader::fail(ZipResult result, const QString &text)
{
    m_errorText = text;
    return result;
}

QStringList ZipReader::entryNames() const
{
    QStringList names;
    for (const ZipEntryInfo &e : m_entries)
        names.append(e.name);
    return names;
}

bool ZipReader::needsPassword() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const ZipEntryInfo &e) { return e.encrypted; });
}

ZipResult ZipReader::open(const QString &path)
{
    close();
    m_errorText.clear();
    m_path = path;

    // A spanned set opened while another of its disks is in: ask for the last one.
    const QString firstPart = path.left(path.lastIndexOf(QLatin1Char('.'))) + QLatin1String(".z01");
    while (!QFileInfo::exists(path) && path.endsWith(QLatin1String(".zip")) &&
           QFileInfo::exists(firstPart)) {
        if (!m_events || !m_events->insertDisk(0, path))
            return fail(ZipResult::InsertDiskCancelled,
                        QStringLiteral("The last part of %1 is missing.").arg(path));
    }

    ZipResult r = ZipResult::Success;
    if (path.endsWith(QLatin1String(".001")))
        r = m_parts.openNumbered(path);
    else if (!QFileInfo::exists(path) && QFileInfo::exists(path + QLatin1String(".001")))
        r = m_parts.openNumbered(path + QLatin1String(".001"));
    else
        r = m_parts.openSingle(path);
    if (r != ZipResult::Success)
        return fail(r, m_parts.errorText());

    // The end record sits in the last part, within its last 64 KiB + 22 bytes.
    const std::int64_t size = m_parts.lastDiskSize();
    const std::int64_t tailLength =
        std::min<std::int64_t>(size, 0xFFFF + EndSize + Zip64LocatorSize);
    QByteArray tail(tailLength, '\0');
    if ((r = m_parts.seek(0, static_cast<std::uint64_t>(size - tailLength))) !=
            ZipResult::Success ||
        (r = m_parts.read(tail.data(), tailLength)) != ZipResult::Success)
        return fail(r, m_parts.errorText());
    qsizetype at = -1;
    for (qsizetype i = tail.size() - EndSize; i >= 0; --i) {
        if (le32(tail, i) == EndSignature && i + EndSize + le16(tail, i + 20) <= tail.size()) {
            // Prefer a record whose comment ends the file; else the one nearest the end.
            if (i + EndSize + le16(tail, i + 20) == tail.size()) {
                at = i;
                break;
            }
            if (at < 0)
                at = i;
        }
    }
    if (at < 0)
        return fail(ZipResult::NotAnArchive,
                    QStringLiteral("%1 is not a zip archive or is damaged.").arg(path));

    const std::int64_t endPos = size - tailLength + at;
    std::uint32_t thisDisk = le16(tail, at + 4);
    std::uint32_t cdDisk = le16(tail, at + 6);
    std::uint64_t count = le16(tail, at + 10);
    std::uint64_t cdSize = le32(tail, at + 12);
    std::uint64_t cdOffset = le32(tail, at + 16);
    m_comment = tail.mid(at + EndSize, le16(tail, at + 20));

    const bool zip64 =
        at >= Zip64LocatorSize && le32(tail, at - Zip64LocatorSize) == Zip64LocatorSignature;
    std::uint32_t diskCount = thisDisk + 1;
    std::uint32_t zip64Disk = 0;
    std::uint64_t zip64Offset = 0;
    if (zip64) {
        zip64Disk = le32(tail, at - Zip64LocatorSize + 4);
        zip64Offset = le64(tail, at - Zip64LocatorSize + 8);
        diskCount = std::max<std::uint32_t>(le32(tail, at - Zip64LocatorSize + 16), 1);
    }

    if (diskCount > 1) {
        if (m_parts.layout() != ZipPartSet::Layout::Single)
            return fail(ZipResult::UnsupportedFeature,
                        QStringLiteral("%1 mixes two kinds of split archive.").arg(path));
        if ((r = m_parts.openSplit(path, static_cast<int>(diskCount))) != ZipResult::Success)
            return fail(r, m_parts.errorText());
    }
    const bool split = m_parts.layout() == ZipPartSet::Layout::Split;

    std::int64_t cdEnd = endPos; // where the central directory should end on the last disk
    if (zip64) {
        QByteArray record(Zip64EndSize, '\0');
        std::uint32_t recordDisk = zip64Disk;
        std::uint64_t recordPos = zip64Offset;
        if (!split) {
            // Behind a prefix the recorded offset is too small: the record sits just before the
            // locator.
            recordDisk = 0;
            recordPos = static_cast<std::uint64_t>(endPos - Zip64LocatorSize - Zip64EndSize);
        }
        if ((r = m_parts.seek(recordDisk, recordPos)) != ZipResult::Success ||
            (r = m_parts.read(record.data(), Zip64EndSize)) != ZipResult::Success)
            return fail(r == ZipResult::InsertDiskCancelled ? r : ZipResult::NotAnArchive,
                        m_parts.errorText());
        if (le32(record, 0) != Zip64EndSignature)
            return fail(ZipResult::NotAnArchive,
                        QStringLiteral("%1 has a damaged Zip64 end record.").arg(path));
        thisDisk = le32(record, 16);
        cdDisk = le32(record, 20);
        count = le64(record, 32);
        cdSize = le64(record, 40);
        cdOffset = le64(record, 48);
        cdEnd = static_cast<std::int64_t>(recordPos);
    }

    if (!split) {
        // A self-restoring file: the stub in front moves the archive. Offsets counted from
        // the start of the file need no shift; offsets counted from the zip data do.
        const std::int64_t shift =
            cdEnd - static_cast<std::int64_t>(cdSize) - static_cast<std::int64_t>(cdOffset);
        if (shift < 0)
            return fail(ZipResult::NotAnArchive,
                        QStringLiteral("%1 has a damaged central directory.").arg(path));
        m_parts.setShift(shift);
    }

    if ((r = readCentralDirectory(cdDisk, cdOffset, cdSize, count)) != ZipResult::Success)
        return r;
    m_open = true;
    return ZipResult::Success;
}

ZipResult ZipReader::readCentralDirectory(std::uint32_t disk, std::uint64_t offset,
                                          std::uint64_t size, std::uint64_t count)
{
    if (size > (std::uint64_t(1) << 31))
        return fail(ZipResult::UnsupportedFeature,
                    QStringLiteral("The central directory is too large."));
    QByteArray cd(static_cast<qsizetype>(size), '\0');
    ZipResult r = m_parts.seek(disk, offset);
    if (r == ZipResult::Success)
        r = m_parts.read(cd.data(), cd.size());
    if (r != ZipResult::Success)
        return fail(r == ZipResult::InsertDiskCancelled ? r : ZipResult::NotAnArchive,
                    m_parts.errorText());

    qsizetype pos = 0;
    // The local zone as it is now, read once for every DOS date below.
    ::tzset();
    m_entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1'000'000)));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (pos + 46 > cd.size() || le32(cd, pos) != CentralHeaderSignature)
            return fail(ZipResult::NotAnArchive,
                        QStringLiteral("The central directory is damaged."));
        ZipEntryInfo e;
        const std::uint16_t madeBy = le16(cd, pos + 4);
        e.flags = le16(cd, pos + 8);
        std::uint16_t method = le16(cd, pos + 10);
        e.dosTime = le16(cd, pos + 12);
        const std::uint16_t dosDate = le16(cd, pos + 14);
        e.crc = le32(cd, pos + 16);
        e.compressedSize = le32(cd, pos + 20);
        e.size = le32(cd, pos + 24);
        const std::uint16_t nameLength = le16(cd, pos + 28);
        const std::uint16_t extraLength = le16(cd, pos + 30);
        const std::uint16_t commentLength = le16(cd, pos + 32);
        e.diskNumber = le16(cd, pos + 34);
        const std::uint32_t external = le32(cd, pos + 38);
        e.localHeaderOffset = le32(cd, pos + 42);
        if (pos + 46 + nameLength + extraLength + commentLength > cd.size())
            return fail(ZipResult::NotAnArchive,
                        QStringLiteral("The central directory is damaged."));
        const QByteArray rawName = cd.mid(pos + 46, nameLength);
        const QByteArray extra = cd.mid(pos + 46 + nameLength, extraLength);
        pos += 46 + nameLength + extraLength + commentLength;

        const std::uint8_t host = static_cast<std::uint8_t>(madeBy >> 8);
        e.name = ZipEntryName::decode(rawName, (e.flags & 0x0800) != 0, host == 3);
        e.modified = fromDos(dosDate, e.dosTime);
        bool haveUnixTime = false;
        std::optional<AesExtraField> aes;
        forEachExtra(extra, [&](std::uint16_t id, const QByteArray &data) {
            if (id == 0x0001) { // Zip64 sizes and offsets, only those that overflowed
                qsizetype at = 0;
                const auto take = [&](auto &field, std::uint64_t marker, int width) {
                    if (field != marker)
                        return;
                    if (at + width > data.size())
                        return;
                    field = static_cast<std::remove_reference_t<decltype(field)>>(
                        width == 8 ? le64(data, at) : le32(data, at));
                    at += width;
                };
                take(e.size, 0xFFFFFFFFU, 8);
                take(e.compressedSize, 0xFFFFFFFFU, 8);
                take(e.localHeaderOffset, 0xFFFFFFFFU, 8);
                take(e.diskNumber, 0xFFFFU, 4);
            } else if (id == 0x5455 && data.size() >= 5 && (data[0] & 1)) {
                e.modified = QDateTime::fromSecsSinceEpoch(static_cast<std::int32_t>(le32(data, 1)),
                                                           Qt::UTC);
                haveUnixTime = true;
            } else if (id == 0x000A && !haveUnixTime && data.size() >= 32 && le16(data, 4) == 1 &&
                       le16(data, 6) >= 24) {
                const auto ticks = static_cast<std::int64_t>(le64(data, 8));
                e.modified =
                    QDateTime::fromMSecsSinceEpoch((ticks - FileTimeUnixEpoch) / 10000, Qt::UTC);
            } else if (id == 0x7075 && data.size() >= 5 && data[0] == 1 &&
                       (e.flags & 0x0800) == 0) {
                if (le32(data, 1) == crc32(0, reinterpret_cast<const Bytef *>(rawName.constData()),
                                           static_cast<uInt>(rawName.size())))
                    e.name = QString::fromUtf8(data.mid(5));
            } else if (id == winzipaes::ExtraFieldId) {
                aes = AesExtraField::parseData(data);
            }
        });

        if ((host == 3 || host == 19) && (external >> 16) != 0)
            e.unixMode = external >> 16;
        e.isDirectory = e.name.endsWith(QLatin1Char('/')) || (external & 0x10) != 0;
        e.isSymlink = e.unixMode && (*e.unixMode & S_IFMT) == S_IFLNK;
        e.encrypted = (e.flags & 1) != 0;
        if (e.encrypted) {
            if (e.flags & 0x40)
                e.encryption = ZipEncryption::Unsupported;
            else if (method == winzipaes::MethodCode && aes) {
                e.encryption = aes->strength == AesStrength::Aes128   ? ZipEncryption::Aes128
                               : aes->strength == AesStrength::Aes192 ? ZipEncryption::Aes192
                                                                      : ZipEncryption::Aes256;
                e.aesVendorVersion = aes->vendorVersion;
                method = aes->actualMethod;
            } else if (method == winzipaes::MethodCode)
                e.encryption = ZipEncryption::Unsupported;
            else
                e.encryption = ZipEncryption::Traditional;
        }
        e.method = method;
        m_entries.push_back(std::move(e));
    }
    return ZipResult::Success;
}

std::optional<QByteArray> ZipReader::nextPassword(const QString &entryName, bool previousWasWrong)
{
    if (!previousWasWrong && m_password)
        return m_password;
    if (m_passwordGivenUp || !m_events)
        return std::nullopt;
    const std::optional<QString> answer =
        m_events->password(entryName, previousWasWrong || m_password.has_value());
    if (!answer) {
        m_passwordGivenUp = true;
        return std::nullopt;
    }
    const QByteArray given = answer->toUtf8();
    if (given != m_password)
        m_passwordProven = false;
    m_password = given;
    return m_password;
}

bool ZipReader::askedAgainAfter(const ZipEntryInfo &entry, const Outcome &outcome)
{
    if (entry.encryption != ZipEncryption::Traditional || !outcome.dataWrong || m_passwordProven ||
        !m_password)
        return false;
    const QByteArray failed = *m_password;
    const std::optional<QByteArray> next = nextPassword(entry.name, true);
    return next && *next != failed;
}

void ZipReader::reportProgress(const Totals &totals)
{
    if (m_events)
        m_events->progress(totals.progress);
}

// Positions the parts at the entry's data, past its encryption header, with the password
// found (asked for through the events when needed).
ZipReader::Outcome ZipReader::openEntry(const ZipEntryInfo &entry, Opened &opened)
{
    if (entry.encryption == ZipEncryption::Unsupported)
        return {ZipResult::UnsupportedFeature,
                QStringLiteral("uses an encryption this program cannot read")};
    if (!ZipDecompressor::isSupported(entry.method))
        return {ZipResult::UnsupportedFeature,
                QStringLiteral("uses the compression method %1, which this program cannot read")
                    .arg(ZipDecompressor::methodName(entry.method))};

    QByteArray local(30, '\0');
    ZipResult r = m_parts.seek(entry.diskNumber, entry.localHeaderOffset);
    if (r == ZipResult::Success)
        r = m_parts.read(local.data(), local.size());
    if (r != ZipResult::Success)
        return {r, m_parts.errorText()};
    if (le32(local, 0) != LocalHeaderSignature)
        return {ZipResult::CorruptData, QStringLiteral("its local header is missing")};
    if ((r = m_parts.skip(le16(local, 26) + le16(local, 28))) != ZipResult::Success)
        return {r, m_parts.errorText()};

    opened.remaining = static_cast<std::int64_t>(entry.compressedSize);
    if (entry.encryption == ZipEncryption::Traditional) {
        QByteArray header(ZipCrypto::HeaderSize, '\0');
        if (opened.remaining < ZipCrypto::HeaderSize)
            return {ZipResult::CorruptData, QStringLiteral("its encryption header is missing")};
        if ((r = m_parts.read(header.data(), header.size())) != ZipResult::Success)
            return {r, m_parts.errorText()};
        opened.remaining -= ZipCrypto::HeaderSize;
        const std::uint8_t check =
            ZipCrypto::checkByteFor(entry.crc, entry.dosTime, (entry.flags & 0x08) != 0);
        for (bool wrong = false;; wrong = true) {
            const std::optional<QByteArray> password = nextPassword(entry.name, wrong);
            if (!password)
                return {ZipResult::InvalidPassword,
                        QStringLiteral("the password is missing or wrong")};
            ZipCrypto candidate(*password);
            if (candidate.checkHeader(header.constData(), check)) {
                opened.traditional = candidate;
                break;
            }
        }
    } else if (entry.encryption != ZipEncryption::None) {
        const AesStrength strength = entry.encryption == ZipEncryption::Aes128 ? AesStrength::Aes128
                                     : entry.encryption == ZipEncryption::Aes192
                                         ? AesStrength::Aes192
                                         : AesStrength::Aes256;
        const int saltSize = winzipaes::saltSize(strength);
        QByteArray header(saltSize + winzipaes::VerifierSize, '\0');
        if (opened.remaining < winzipaes::overhead(strength))
            return {ZipResult::CorruptData, QStringLiteral("its encryption header is missing")};
        if ((r = m_parts.read(header.data(), header.size())) != ZipResult::Success)
            return {r, m_parts.errorText()};
        opened.remaining -= winzipaes::overhead(strength);
        for (bool wrong = false;; wrong = true) {
            const std::optional<QByteArray> password = nextPassword(entry.name, wrong);
            if (!password)
                return {ZipResult::InvalidPassword,
                        QStringLiteral("the password is missing or wrong")};
            auto candidate =
                std::make_unique<WinZipAesDecryptor>(*password, strength, header.left(saltSize));
            if (candidate->verifierMatches(QByteArrayView(header).sliced(saltSize))) {
                opened.aes = std::move(candidate);
                break;
            }
        }
    }
    return {};
}

void ZipReader::Opened::decrypt(char *data, std::int64_t size)
{
    if (traditional)
        traditional->decrypt(data, static_cast<std::size_t>(size));
    else if (aes)
        aes->decrypt(data, static_cast<std::size_t>(size));
}

// The checks once every byte came out: the authentication code, the size, the CRC.
ZipReader::Outcome ZipReader::checkDecoded(const ZipEntryInfo &entry, Opened &opened,
                                           std::uint64_t produced, std::uint32_t crc)
{
    if (opened.aes && !opened.aes->finish(opened.authCode))
        return {ZipResult::CorruptData,
                QStringLiteral("its authentication failed: the data is damaged or was altered"),
                true};
    if (produced != entry.size)
        return {ZipResult::CorruptData, QStringLiteral("its data is damaged (wrong size)"), true};
    const bool crcStored = !opened.aes || entry.aesVendorVersion == 1;
    if (crcStored && crc != entry.crc)
        return {ZipResult::CorruptData,
                opened.traditional
                    ? QStringLiteral(
                          "its CRC does not match: the data is damaged or the password is wrong")
                    : QStringLiteral("its CRC does not match: the data is damaged"),
                true};
    return {};
}

// Decrypts, decodes and checks an entry whose data was read whole (openEntry, then
// readPacked); the plain bytes land in out. Touches nothing of the reader's: the pool's
// threads run it.
ZipReader::Outcome ZipReader::decodePacked(const ZipEntryInfo &entry, Opened &opened,
                                           QByteArray &out)
{
    const Outcome damaged{ZipResult::CorruptData, QStringLiteral("its data is damaged"), true};
    opened.decrypt(opened.packed.data(), opened.packed.size());
    if (entry.method == MethodDeflate) {
        thread_local ZipWholeInflater inflater;
        out.resize(static_cast<qsizetype>(entry.size));
        if (inflater.inflate(opened.packed.constData(),
                             static_cast<std::size_t>(opened.packed.size()), out.data(),
                             static_cast<std::size_t>(entry.size)) != ZipResult::Success)
            return damaged;
    } else if (entry.method == 0) {
        out = std::move(opened.packed);
    } else {
        out.reserve(static_cast<qsizetype>(entry.size));
        const auto decompressor = ZipDecompressor::create(entry.method);
        const ZipDecompressor::Sink keep = [&](const char *data, std::size_t size) {
            if (static_cast<std::uint64_t>(out.size()) + size > entry.size)
                return ZipResult::CorruptData;
            out.append(data, static_cast<qsizetype>(size));
            return ZipResult::Success;
        };
        if (decompressor->feed(opened.packed.constData(),
                               static_cast<std::size_t>(opened.packed.size()),
                               keep) != ZipResult::Success ||
            decompressor->finish(keep) != ZipResult::Success)
            return damaged;
    }
    opened.packed = QByteArray();
    const std::uint32_t crc =
        libdeflate_crc32(0, out.constData(), static_cast<std::size_t>(out.size()));
    return checkDecoded(entry, opened, static_cast<std::uint64_t>(out.size()), crc);
}

// Reads the rest of an opened entry: its data whole and the authentication code after it.
ZipResult ZipReader::readPacked(Opened &opened)
{
    opened.packed.resize(static_cast<qsizetype>(opened.remaining));
    ZipResult r = m_parts.read(opened.packed.data(), opened.remaining);
    if (r == ZipResult::Success && opened.aes) {
        opened.authCode.resize(winzipaes::AuthCodeSize);
        r = m_parts.read(opened.authCode.data(), opened.authCode.size());
    }
    return r;
}

ZipReader::Outcome ZipReader::decodeEntry(const ZipEntryInfo &entry, const Sink &sink,
                                          Totals &totals, const std::function<Outcome()> &restart)
{
    const std::uint64_t before = totals.progress.bytesProcessed;
    for (;;) {
        const Outcome outcome = decodeOnce(entry, sink, totals);
        if (!askedAgainAfter(entry, outcome))
            return outcome;
        totals.progress.bytesProcessed = before;
        if (restart)
            if (const Outcome ready = restart(); ready.result != ZipResult::Success)
                return ready;
    }
}

ZipReader::Outcome ZipReader::decodeOnce(const ZipEntryInfo &entry, const Sink &sink,
                                         Totals &totals)
{
    Opened opened;
    if (const Outcome outcome = openEntry(entry, opened); outcome.result != ZipResult::Success)
        return outcome;
    std::int64_t remaining = opened.remaining;
    ZipResult r = ZipResult::Success;

    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    const ZipDecompressor::Sink counted = [&](const char *data, std::size_t size) -> ZipResult {
        produced += size;
        if (produced > entry.size)
            return ZipResult::CorruptData;
        crc = libdeflate_crc32(crc, data, size);
        totals.progress.bytesProcessed += size;
        if (totals.progress.bytesProcessed - totals.lastReported >= ProgressStep) {
            totals.lastReported = totals.progress.bytesProcessed;
            reportProgress(totals);
        }
        if (m_abort.load())
            return ZipResult::Aborted;
        return sink ? sink(data, size) : ZipResult::Success;
    };
    const auto failed = [&](ZipResult result) -> Outcome {
        if (result == ZipResult::CorruptData)
            return {result,
                    m_parts.errorText().isEmpty() || produced > entry.size
                        ? QStringLiteral("its data is damaged")
                        : QStringLiteral("its data is damaged (%1)").arg(m_parts.errorText())};
        if (result == ZipResult::Aborted)
            return {result, QStringLiteral("aborted")};
        return {result, result == ZipResult::DiskFull   ? QStringLiteral("the disk is full")
                        : m_parts.errorText().isEmpty() ? describe(result)
                                                        : m_parts.errorText()};
    };
    // A failure of the decoding, not of the reading.
    const auto decodeFailed = [&](ZipResult result) {
        Outcome outcome = failed(result);
        outcome.dataWrong = result == ZipResult::CorruptData;
        return outcome;
    };

    if (entry.method == MethodDeflate && entry.size <= WholeInflateLimit &&
        static_cast<std::uint64_t>(remaining) <= WholeInflateLimit) {
        // Small enough to hold: read whole, inflate in one call, handed on in steps that
        // keep the progress and the abort as fine as streaming does.
        m_packed.resize(static_cast<qsizetype>(remaining));
        if ((r = m_parts.read(m_packed.data(), remaining)) != ZipResult::Success)
            return failed(r);
        opened.decrypt(m_packed.data(), remaining);
        m_plain.resize(static_cast<qsizetype>(entry.size));
        if (!m_inflater)
            m_inflater = std::make_unique<ZipWholeInflater>();
        if ((r = m_inflater->inflate(m_packed.constData(), static_cast<std::size_t>(remaining),
                                     m_plain.data(), static_cast<std::size_t>(entry.size))) !=
            ZipResult::Success)
            return decodeFailed(r);
        for (std::uint64_t at = 0; at < entry.size; at += ProgressStep) {
            const auto step =
                static_cast<std::size_t>(std::min<std::uint64_t>(ProgressStep, entry.size - at));
            if ((r = counted(m_plain.constData() + at, step)) != ZipResult::Success)
                return decodeFailed(r);
        }
    } else {
        auto decompressor = ZipDecompressor::create(entry.method);
        m_packed.resize(static_cast<qsizetype>(std::min(remaining, ChunkSize)));
        while (remaining > 0) {
            if (m_abort.load())
                return {ZipResult::Aborted, QStringLiteral("aborted")};
            const std::int64_t n = std::min(remaining, ChunkSize);
            if ((r = m_parts.read(m_packed.data(), n)) != ZipResult::Success)
                return failed(r);
            remaining -= n;
            opened.decrypt(m_packed.data(), n);
            if ((r = decompressor->feed(m_packed.constData(), static_cast<std::size_t>(n),
                                        counted)) != ZipResult::Success)
                return decodeFailed(r);
        }
        if ((r = decompressor->finish(counted)) != ZipResult::Success)
            return decodeFailed(r);
    }
    if (opened.aes) {
        opened.authCode.resize(winzipaes::AuthCodeSize);
        if ((r = m_parts.read(opened.authCode.data(), opened.authCode.size())) !=
            ZipResult::Success)
            return failed(r);
    }
    Outcome outcome = checkDecoded(entry, opened, produced, crc);
    if (outcome.result == ZipResult::Success && opened.traditional)
        m_passwordProven = true;
    return outcome;
}

ZipResult ZipReader::finishRun(const std::vector<ZipResult> &failures, bool skipped)
{
    if (failures.empty())
        return skipped ? ZipResult::FilesSkipped : ZipResult::Success;
    const bool allSame = std::all_of(failures.begin(), failures.end(),
                                     [&](ZipResult f) { return f == failures.front(); });
    return allSame ? failures.front() : ZipResult::SomeFilesFailed;
}

ZipResult ZipReader::test()
{
    m_abort.store(false);
    m_passwordGivenUp = false;
    m_errorText.clear();
    if (!m_open)
        return fail(ZipResult::ReadError, QStringLiteral("No archive is open."));
    const BufferRelease release(m_packed, m_plain);
    Totals totals;
    totals.progress.filesTotal = static_cast<std::int64_t>(m_entries.size());
    for (const ZipEntryInfo &e : m_entries)
        totals.progress.bytesTotal += e.size;
    reportProgress(totals);
    for (const ZipEntryInfo &entry : m_entries) {
        if (m_abort.load())
            return fail(ZipResult::Aborted, QStringLiteral("Aborted."));
        if (!entry.isDirectory) {
            const Outcome outcome = decodeEntry(entry, {}, totals);
            if (outcome.result == ZipResult::Aborted ||
                outcome.result == ZipResult::InsertDiskCancelled)
                return fail(outcome.result, outcome.reason);
            if (outcome.result != ZipResult::Success) {
                if (totals.failures.empty())
                    m_errorText = QStringLiteral("%1: %2").arg(entry.name, outcome.reason);
                totals.failures.push_back(outcome.result);
                if (m_events)
                    m_events->fileFailed(entry.name, outcome.result, outcome.reason);
            } else if (m_events) {
                m_events->fileDone(entry, QString());
            }
        }
        ++totals.progress.filesProcessed;
        reportProgress(totals);
    }
    return finishRun(totals.failures, false);
}

namespace {

// Creates the folders of components under base, refusing links and files in the way.

struct FolderResult
{
    ZipResult result = ZipResult::Success;
    QString reason;
    QString fileInTheWay; // a regular file where a folder goes
};

// The process's umask, read without changing it (umask() would change it for a moment,
// for every thread). Files whose archive carries no permissions get 0666 less this.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(value & 0777);
            }
        }
    }
    return 022;
}

// A link on the way is followed only when it is the very link the caller planned with and
// leads to a folder.
bool mayFollow(const QString &path, const QByteArray &native, const struct stat &link,
               const QHash<QString, ZipReader::FollowedLink> &followed)
{
    const auto it = followed.constFind(path);
    if (it == followed.constEnd() || it->device != static_cast<std::uint64_t>(link.st_dev) ||
        it->inode != static_cast<std::uint64_t>(link.st_ino))
        return false;
    struct stat target
    {
    };
    return PathAt::stat(native, target) == 0 && S_ISDIR(target.st_mode);
}

FolderResult makeFolders(const QString &base, const QStringList &components, QSet<QString> &checked,
                         const QHash<QString, ZipReader::FollowedLink> &followed,
                         QSet<QString> &created)
{
    QString path = base;
    for (const QString &component : components) {
        path = QDir(path).filePath(component);
        if (checked.contains(path))
            continue;
        const QByteArray native = NativeName::encode(path);
        struct stat info
        {
        };
        if (PathAt::lstat(native, info) == 0) {
            if (S_ISLNK(info.st_mode) && !mayFollow(path, native, info, followed))
                return {ZipResult::UnsafeEntryName, QStringLiteral("%1 is a link").arg(path)};
            if (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode))
                return {ZipResult::WriteError,
                        QStringLiteral("%1 is a file, not a folder").arg(path),
                        S_ISREG(info.st_mode) ? path : QString()};
        } else if (PathAt::mkdir(native, 0777) != 0) {
            return {ZipResult::WriteError, QStringLiteral("cannot create the folder %1").arg(path)};
        } else {
            created.insert(path);
        }
        checked.insert(path);
    }
    return {};
}

// A folder entry's name without its trailing "/".
QString bareName(const QString &name)
{
    return name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name;
}

// The folder that holds a path.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// The folder a list of components names below base, spelled as makeFolders spells it.
QString joinedPath(const QString &base, const QStringList &components)
{
    QString path = base;
    for (const QString &component : components)
        path = QDir(path).filePath(component);
    return path;
}

} // namespace

ZipReader::Outcome ZipReader::extractOne(const ZipEntryInfo &entry, const ExtractOptions &options,
                                         std::shared_ptr<ZipRestoredFile> &file)
{
    const std::optional<QStringList> components = ZipEntryName::safeComponents(entry.name);
    if (!components)
        return {ZipResult::UnsafeEntryName,
                QStringLiteral("its name would place it outside the target folder")};
    const QString base = QDir(options.targetFolder).absolutePath();
    if (entry.isDirectory && !entry.isSymlink) {
        if (options.pathMode == PathMode::Flatten)
            return {};
        const QString path = joinedPath(base, *components);
        FolderResult made =
            makeFolders(base, *components, m_checkedFolders, m_followedLinks, m_createdFolders);
        if (!made.fileInTheWay.isEmpty()) {
            // The entries below make the folder once one of them was read in full; an empty
            // one has nothing to read and is made now.
            if (m_foldersWithContents.contains(bareName(entry.name)))
                return {};
            if (const Outcome decided = fileInTheWay(entry, made.fileInTheWay, options);
                decided.result != ZipResult::Success)
                return decided;
            const Outcome cleared = clearTheWay(made.fileInTheWay, path);
            made = {cleared.result, cleared.reason};
        }
        if (made.result == ZipResult::Success)
            m_filledFolders.insert(path);
        return {made.result, made.reason};
    }

    QStringList folders = options.pathMode == PathMode::KeepPaths ? *components : QStringList();
    const QString fileName = components->last();
    if (!folders.isEmpty())
        folders.removeLast();
    QString inTheWay;
    if (const FolderResult made =
            makeFolders(base, folders, m_checkedFolders, m_followedLinks, m_createdFolders);
        made.result != ZipResult::Success) {
        if (made.fileInTheWay.isEmpty())
            return {made.result, made.reason};
        if (const Outcome decided = fileInTheWay(entry, made.fileInTheWay, options);
            decided.result != ZipResult::Success)
            return decided;
        inTheWay = made.fileInTheWay;
    }
    file = std::make_shared<ZipRestoredFile>();
    file->inTheWay = inTheWay;
    file->folder = QDir(base).filePath(folders.join(QLatin1Char('/')));
    file->fileName = fileName;
    file->target = QDir(file->folder).filePath(fileName);
    return {};
}

ZipReader::Outcome ZipReader::fileInTheWay(const ZipEntryInfo &entry, const QString &path,
                                           const ExtractOptions &options)
{
    auto decided = m_inTheWay.constFind(path);
    if (decided == m_inTheWay.constEnd())
        decided = m_inTheWay.insert(path, !options.skipExisting &&
                                              (!m_events || m_events->replaceFile(entry, path)));
    if (*decided)
        return {};
    Outcome left{ZipResult::FilesSkipped,
                 QStringLiteral("%1 is a file, not a folder, and was left as it is").arg(path)};
    left.left = true;
    return left;
}

ZipReader::Outcome ZipReader::clearTheWay(const QString &inTheWay, const QString &folder)
{
    // Only a regular file goes; whatever took its place meanwhile is looked at as any folder on
    // the way (a link is refused).
    const QByteArray native = NativeName::encode(inTheWay);
    struct stat info
    {
    };
    if (PathAt::lstat(native, info) == 0 && S_ISREG(info.st_mode) && PathAt::unlink(native) != 0)
        return {ZipResult::WriteError, QStringLiteral("cannot remove the file %1").arg(inTheWay)};
    const QStringList components =
        QStringList{inTheWay.mid(inTheWay.lastIndexOf(QLatin1Char('/')) + 1)} +
        folder.mid(inTheWay.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const FolderResult made = makeFolders(folderOf(inTheWay), components, m_checkedFolders,
                                          m_followedLinks, m_createdFolders);
    return {made.result, made.reason};
}

bool ZipReader::passesDefaultAcl(const QString &folder)
{
    const auto known = m_aclFolders.constFind(folder);
    if (known != m_aclFolders.constEnd())
        return *known;
    // Where the file system has no ACLs there is none to pass on; a folder that cannot be
    // asked (a path beyond PATH_MAX among them) counts as one that may.
    const bool acl = ::getxattr(NativeName::encode(folder).constData(), "system.posix_acl_default",
                                nullptr, 0) >= 0 ||
                     (errno != ENODATA && errno != ENOTSUP);
    m_aclFolders.insert(folder, acl);
    return acl;
}

// Decodes a file chosen by extractOne and writes it beside its target: one that fits in
// memory goes to the pool once decoded and checked; a larger one is written here as it
// streams. Asks first when the target exists.
ZipReader::Outcome ZipReader::restoreFile(const ZipEntryInfo &entry, const ExtractOptions &options,
                                          Totals &totals,
                                          const std::shared_ptr<ZipRestoredFile> &restored,
                                          ZipRestoredFilePool &pool, bool &queued)
{
    ZipRestoredFile &file = *restored;
    struct stat existing
    {
    };
    if (PathAt::lstat(NativeName::encode(file.target), existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            Outcome left{ZipResult::FilesSkipped,
                         QStringLiteral("the folder %1 is in its place").arg(file.target)};
            left.left = true;
            return left;
        }
        if (options.skipExisting || (m_events && !m_events->replaceFile(entry, file.target))) {
            totals.skipped = true;
            if (m_events)
                m_events->fileSkipped(entry, file.target);
            return {ZipResult::FilesSkipped, QString()};
        }
    }
    if (m_events)
        m_events->fileStarted(entry, file.target);
    if (entry.isSymlink)
        return restoreLink(entry, file, totals);
    file.mode = entry.unixMode ? (*entry.unixMode & 0777) : (0666 & ~m_umask);
    file.modeOnCreation = (file.mode & m_umask) == 0 && !passesDefaultAcl(file.folder);
    if (entry.modified.isValid())
        file.modifiedMs = entry.modified.toMSecsSinceEpoch();

    // Below a file in the way the file is written beside it, here.
    const bool inPlace = file.inTheWay.isEmpty();
    if (inPlace && entry.size <= WholeInflateLimit && entry.compressedSize <= WholeInflateLimit) {
        // Read here, in archive order (parts, media and passwords are this thread's);
        // decoded, checked and written by the pool, several at once. Its progress comes
        // once the file is done.
        for (;;) {
            auto opened = std::make_shared<Opened>();
            if (const Outcome outcome = openEntry(entry, *opened);
                outcome.result != ZipResult::Success)
                return outcome;
            if (const ZipResult r = readPacked(*opened); r != ZipResult::Success)
                return {r, r == ZipResult::CorruptData
                               ? QStringLiteral("its data is damaged (%1)").arg(m_parts.errorText())
                               : m_parts.errorText()};
            if (!opened->traditional || m_passwordProven) {
                file.decodedByPool = true;
                file.prepare = [entry, opened](ZipRestoredFile &done, QString &reason) {
                    const Outcome outcome = decodePacked(entry, *opened, done.data);
                    reason = outcome.reason;
                    return outcome.result;
                };
                pool.submit(restored, entry.size);
                queued = true;
                return {};
            }
            // A traditional password not proven yet is decoded here: its data decides whether
            // it is asked for again.
            const Outcome outcome = decodePacked(entry, *opened, file.data);
            if (outcome.result == ZipResult::Success) {
                m_passwordProven = true;
                totals.progress.bytesProcessed += entry.size;
                pool.submit(restored, entry.size);
                queued = true;
                return {};
            }
            if (!askedAgainAfter(entry, outcome))
                return outcome;
            file.data.clear();
        }
    }
    if (inPlace && entry.size <= WholeInflateLimit) {
        // Decoded here, progress and abort as it goes; written by the pool.
        file.data.reserve(static_cast<qsizetype>(entry.size));
        const Sink keep = [&file](const char *data, std::size_t size) {
            file.data.append(data, static_cast<qsizetype>(size));
            return ZipResult::Success;
        };
        const Outcome outcome = decodeEntry(entry, keep, totals, [&file] {
            file.data.clear();
            return Outcome{};
        });
        if (outcome.result == ZipResult::Success) {
            pool.submit(restored, entry.size);
            queued = true;
        }
        return outcome;
    }
    auto part = std::make_unique<ZipPartFile>();
    const QString partFolder = inPlace ? file.folder : folderOf(file.inTheWay);
    const auto freshPart = [&]() -> Outcome {
        part = std::make_unique<ZipPartFile>(); // the one of a try before goes
        if (!part->create(partFolder, file.fileName))
            return {ZipResult::WriteError,
                    QStringLiteral("cannot create a file in %1").arg(partFolder)};
        return {};
    };
    if (const Outcome created = freshPart(); created.result != ZipResult::Success)
        return created;
    const Sink write = [&part](const char *data, std::size_t size) {
        return part->write(data, size);
    };
    Outcome outcome = decodeEntry(entry, write, totals, freshPart);
    if (outcome.result == ZipResult::Success && !inPlace)
        outcome = clearTheWay(file.inTheWay, file.folder);
    if (outcome.result == ZipResult::Success)
        outcome.result = part->putInPlace(file, outcome.reason);
    return outcome; // on failure the part file goes; an existing target was never touched
}

// A link entry is made as the same link: beside its target under a name of its own, given its
// time, then renamed onto the target, so an existing file or link there is replaced and never
// written through.
ZipReader::Outcome ZipReader::restoreLink(const ZipEntryInfo &entry, const ZipRestoredFile &file,
                                          Totals &totals)
{
    if (entry.size == 0 || entry.size >= PATH_MAX)
        return {ZipResult::CorruptData, QStringLiteral("its link target is damaged")};
    QByteArray target;
    const Sink keep = [&target](const char *data, std::size_t size) {
        target.append(data, static_cast<qsizetype>(size));
        return ZipResult::Success;
    };
    if (const Outcome outcome = decodeEntry(entry, keep, totals);
        outcome.result != ZipResult::Success)
        return outcome;
    if (target.contains('\0'))
        return {ZipResult::CorruptData, QStringLiteral("its link target is damaged")};

    static std::atomic<unsigned> counter{0};
    const QString folder = file.inTheWay.isEmpty() ? file.folder : folderOf(file.inTheWay);
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = NativeName::encode(QDir(folder).filePath(
            QStringLiteral(".qor-link.%1-%2").arg(::getpid()).arg(counter.fetch_add(1))));
        if (PathAt::symlink(target, temporary) == 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            return {errno == ENOSPC || errno == EDQUOT ? ZipResult::DiskFull
                                                       : ZipResult::WriteError,
                    QStringLiteral("cannot create a link in %1").arg(folder)};
    }
    if (entry.modified.isValid()) {
        const auto times = modificationTimes(entry.modified);
        PathAt::setTimes(temporary, times.data(), AT_SYMLINK_NOFOLLOW);
    }
    if (!file.inTheWay.isEmpty())
        if (const Outcome cleared = clearTheWay(file.inTheWay, file.folder);
            cleared.result != ZipResult::Success) {
            PathAt::unlink(temporary);
            return cleared;
        }
    if (PathAt::rename(temporary, NativeName::encode(file.target)) != 0) {
        PathAt::unlink(temporary);
        return {ZipResult::WriteError,
                QStringLiteral("cannot put the link %1 in place").arg(file.target)};
    }
    return {};
}

std::optional<std::pair<QString, QString>> ZipReader::nameBelowLink() const
{
    const auto bare = [](const QString &name) {
        return name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name;
    };
    QSet<QString> links;
    for (const ZipEntryInfo &entry : m_entries)
        if (entry.isSymlink)
            links.insert(bare(entry.name));
    if (links.isEmpty())
        return std::nullopt;
    for (const ZipEntryInfo &entry : m_entries) {
        const QString name = bare(entry.name);
        for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash >= 0;
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            if (links.contains(name.left(slash)))
                return std::pair{entry.name, name.left(slash)};
        if (!entry.isSymlink && links.contains(name) && entry.isDirectory)
            return std::pair{entry.name, name};
    }
    return std::nullopt;
}

void ZipReader::applyFolders(const ExtractOptions &options)
{
    if (options.pathMode != PathMode::KeepPaths)
        return;
    struct Folder
    {
        const ZipEntryInfo *entry;
        QStringList components;
    };
    std::vector<Folder> folders;
    for (const ZipEntryInfo &entry : m_entries) {
        if (!entry.isDirectory || entry.isSymlink)
            continue;
        if (std::optional<QStringList> components = ZipEntryName::safeComponents(entry.name))
            folders.push_back({&entry, std::move(*components)});
    }
    if (folders.empty())
        return;
    // Parents before their folders.
    std::stable_sort(folders.begin(), folders.end(), [](const Folder &a, const Folder &b) {
        return a.components.size() < b.components.size();
    });
    const QString base = QDir(options.targetFolder).absolutePath();
    // The folders of the archive that hold a file or link: each such name's folders, up to one
    // already seen.
    QSet<QString> holding;
    for (const ZipEntryInfo &entry : m_entries) {
        if (entry.isDirectory && !entry.isSymlink)
            continue;
        QString name = bareName(entry.name);
        for (qsizetype slash = name.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = name.lastIndexOf(QLatin1Char('/'))) {
            name.truncate(slash);
            if (holding.contains(name))
                break;
            holding.insert(name);
        }
    }
    std::vector<std::pair<const ZipEntryInfo *, QString>> touched;
    for (const Folder &folder : folders) {
        const QString path = joinedPath(base, folder.components);
        bool ours = m_createdFolders.contains(path) || m_filledFolders.contains(path);
        if (!ours) {
            // A folder without files in the archive, below one this extraction made or wrote
            // into, is made too (one whose files were not chosen is not: a later set may hold a
            // file of its name).
            const QString parent =
                joinedPath(base, folder.components.mid(0, folder.components.size() - 1));
            if (!holding.contains(bareName(folder.entry->name)) &&
                (m_createdFolders.contains(parent) || m_filledFolders.contains(parent))) {
                const FolderResult made = makeFolders(base, folder.components, m_checkedFolders,
                                                      m_followedLinks, m_createdFolders);
                ours = made.result == ZipResult::Success;
                if (ours)
                    m_filledFolders.insert(path);
            }
        }
        if (ours)
            touched.emplace_back(folder.entry, path);
    }
    // Deepest first: a folder's mode may take away the way into the folders below it. A folder
    // that is a link (one followed on the way) keeps its own mode and time.
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
        const ZipEntryInfo &entry = *it->first;
        const int fd = PathAt::open(NativeName::encode(it->second),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (entry.modified.isValid()) {
            const auto times = modificationTimes(entry.modified);
            ::futimens(fd, times.data());
        }
        if (entry.unixMode)
            ::fchmod(fd, static_cast<mode_t>(*entry.unixMode & 03777)); // never setuid
        ::close(fd);
    }
}

std::optional<ZipResult> ZipReader::settle(const ZipEntryInfo &entry, const Outcome &outcome,
                                           const ZipRestoredFile *file, Totals &totals)
{
    if (outcome.result == ZipResult::Aborted || outcome.result == ZipResult::InsertDiskCancelled ||
        outcome.result == ZipResult::DiskFull) {
        if (outcome.result != ZipResult::Aborted && m_events)
            m_events->fileFailed(entry.name, outcome.result, outcome.reason);
        return fail(outcome.result, QStringLiteral("%1: %2").arg(entry.name, outcome.reason));
    }
    if (outcome.result == ZipResult::Success) {
        if (!entry.isDirectory) // a folder alone does not make a partial restore
            ++totals.successes;
        if (file)
            m_filledFolders.insert(file->folder);
        if (file && m_events)
            m_events->fileDone(entry, file->target);
    } else if (outcome.left) {
        totals.skipped = true;
        if (m_events)
            m_events->fileLeft(entry, outcome.reason);
    } else if (outcome.result != ZipResult::FilesSkipped) {
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("%1: %2").arg(entry.name, outcome.reason);
        totals.failures.push_back(outcome.result);
        if (m_events)
            m_events->fileFailed(entry.name, outcome.result, outcome.reason);
    }
    ++totals.progress.filesProcessed;
    reportProgress(totals);
    return std::nullopt;
}

ZipResult ZipReader::extract(const QStringList &names, const ExtractOptions &options)
{
    m_abort.store(false);
    m_passwordGivenUp = false;
    m_errorText.clear();
    if (!m_open)
        return fail(ZipResult::ReadError, QStringLiteral("No archive is open."));
    if (names.isEmpty())
        return fail(ZipResult::NothingToDo, describe(ZipResult::NothingToDo));

    // A name held twice is never written by a writer of ours: the archive was damaged or
    // altered, and which copy is the right one cannot be told. Found before anything is written.
    QHash<QString, std::size_t> index;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const ZipEntryInfo &entry = m_entries[i];
        if (index.contains(entry.name) && !entry.isDirectory)
            return fail(ZipResult::CorruptData,
                        QStringLiteral("%1 is in the archive twice: the archive is damaged.")
                            .arg(entry.name));
        index.insert(entry.name, i);
    }
    if (options.targetFolder.isEmpty() || !QDir().mkpath(options.targetFolder))
        return fail(ZipResult::WriteError,
                    QStringLiteral("Cannot create the folder %1.").arg(options.targetFolder));
    std::vector<std::size_t> chosen;
    chosen.reserve(static_cast<std::size_t>(names.size()));
    QStringList missing;
    QSet<QString> missingSeen;
    for (const QString &name : names) {
        const auto it = index.constFind(name);
        if (it != index.constEnd()) {
            chosen.push_back(*it);
        } else if (!missingSeen.contains(name)) {
            missingSeen.insert(name);
            missing.append(name);
        }
    }
    // Archive order, each once: parts are read front to back.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    index = {};
    if (const auto below = nameBelowLink())
        return fail(ZipResult::CorruptData,
                    QStringLiteral("The backup set is damaged: %1 lies below its link %2.")
                        .arg(below->first, below->second));
    m_umask = currentUmask();
    m_checkedFolders.clear();
    m_aclFolders.clear();
    m_createdFolders.clear();
    m_filledFolders.clear();
    m_inTheWay.clear();
    m_foldersWithContents.clear();
    QSet<QString> chosenFolders;
    for (std::size_t i : chosen)
        if (m_entries[i].isDirectory && !m_entries[i].isSymlink)
            chosenFolders.insert(bareName(m_entries[i].name));
    for (std::size_t i : chosen) {
        const QString &name = m_entries[i].name;
        for (qsizetype slash = chosenFolders.isEmpty() ? -1 : name.indexOf(QLatin1Char('/'));
             slash >= 0 && slash + 1 < name.size();
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            if (chosenFolders.contains(name.left(slash)))
                m_foldersWithContents.insert(name.left(slash));
    }
    const BufferRelease release(m_packed, m_plain);

    Totals totals;
    for (const QString &name : missing) {
        totals.failures.push_back(ZipResult::NothingToDo);
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("%1: not in the archive").arg(name);
        if (m_events)
            m_events->fileFailed(name, ZipResult::NothingToDo,
                                 QStringLiteral("not in the archive"));
    }
    totals.progress.filesTotal = static_cast<std::int64_t>(chosen.size());
    for (std::size_t i : chosen)
        totals.progress.bytesTotal += m_entries[i].size;
    reportProgress(totals);

    // Files that fit in memory are decoded and checked here, then written by the pool
    // while the next ones are decoded; every result is reported here, in archive order.
    ZipRestoredFilePool pool(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, WriterThreads));
    struct Waiting
    {
        const ZipEntryInfo *entry = nullptr;
        Outcome outcome;
        std::shared_ptr<ZipRestoredFile> file;
        bool queued = false;
    };
    std::deque<Waiting> waiting;
    std::uint64_t queuedBytes = 0;
    QSet<QString> queuedTargets;
    // Reports the oldest results: those done, or all of them with drain, or while too much waits.
    // With room, also while that much more would not fit beside what waits.
    const auto settleDone = [&](bool drain, std::uint64_t room = 0) -> std::optional<ZipResult> {
        while (!waiting.empty()) {
            Waiting &oldest = waiting.front();
            if (oldest.queued && !pool.isDone(*oldest.file)) {
                if (!drain && queuedBytes + room <= QueuedBytesLimit &&
                    waiting.size() <= QueuedFilesLimit)
                    return std::nullopt;
                pool.waitFor(*oldest.file);
            }
            if (oldest.queued) {
                if (oldest.file->decodedByPool)
                    totals.progress.bytesProcessed += oldest.entry->size;
                queuedBytes -= oldest.entry->size;
                queuedTargets.remove(oldest.file->target);
                oldest.outcome = {oldest.file->result, oldest.file->reason};
            }
            const Waiting done = std::move(oldest);
            waiting.pop_front();
            if (const std::optional<ZipResult> stop =
                    settle(*done.entry, done.outcome, done.file.get(), totals)) {
                pool.cancel();
                return stop;
            }
        }
        return std::nullopt;
    };

    for (std::size_t i : chosen) {
        const ZipEntryInfo &entry = m_entries[i];
        if (m_abort.load()) {
            pool.cancel();
            return fail(ZipResult::Aborted, QStringLiteral("Aborted."));
        }
        Waiting item{&entry, {}, {}, false};
        item.outcome = extractOne(entry, options, item.file);
        if (item.outcome.result == ZipResult::Success && item.file) {
            // The same name again: the first must be in place before the question about it.
            if (queuedTargets.contains(item.file->target))
                if (const std::optional<ZipResult> stop = settleDone(true))
                    return *stop;
            // A file held in memory waits until it fits beside those queued before it.
            if (entry.size <= WholeInflateLimit)
                if (const std::optional<ZipResult> stop = settleDone(false, entry.size))
                    return *stop;
            item.outcome = restoreFile(entry, options, totals, item.file, pool, item.queued);
            if (item.queued) {
                queuedBytes += entry.size;
                queuedTargets.insert(item.file->target);
            }
        }
        waiting.push_back(std::move(item));
        if (const std::optional<ZipResult> stop = settleDone(false))
            return *stop;
    }
    if (const std::optional<ZipResult> stop = settleDone(true))
        return *stop;
    if (!m_abort.load())
        applyFolders(options);
    if (!totals.failures.empty() && totals.successes > 0)
        return ZipResult::SomeFilesFailed;
    return finishRun(totals.failures, totals.skipped);
}

} // namespace quorin::zip
