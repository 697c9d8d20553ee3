/*
 * Reads zip archives. open finds the end record in the last part, and the Zip64 record it points
 * to, works out the shift a prefix adds, and parses the central directory into m_entries; test and
 * extract then read the entries through the part set m_parts. Each entry is positioned by
 * openEntry (local header, encryption header, password), then either streamed in chunks through a
 * decompressor (decodeOnce) or read whole and decoded later, possibly on the pool's threads
 * (readWhole, decodePacked); checkDecoded ends every path with the authentication, size and CRC
 * checks. The password is shared state: nextPassword hands out the current one or asks the events,
 * m_passwordProven records that a traditional password has decoded an entry, and askedAgainAfter
 * decides when a failed check should lead to another password. test and extract reset the abort
 * flag, the given-up flag and the error text, need a successful open first, and free the reused
 * buffers when they return.
 */
#include "zip/ZipReader.h"
#include "core/LocalTime.h"

#include "zip/WinZipAes.h"
#include "zip/ZipCrypto.h"
#include "zip/ZipDecompressor.h"
#include "zip/ZipEntryName.h"
#include "zip/ZipExtraction.h"
#include "zip/ZipReaderEvents.h"
#include "zip/ZipRestoredFile.h"

#include <QFileInfo>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace quorin::zip {

namespace {

constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
// Fixed lengths: the end record is 22 bytes before its comment, the Zip64 locator 20, and the
// fixed part of the Zip64 end record 56, which is all that is read of it.
constexpr int EndSize = 22;
constexpr int Zip64LocatorSize = 20;
constexpr int Zip64EndSize = 56;
// ChunkSize bounds the packed buffer while streaming; ProgressStep is the number of plain bytes
// between two progress reports.
constexpr std::int64_t ChunkSize = 256 * 1024;
constexpr std::uint16_t MethodDeflate = 8;
constexpr std::uint64_t ProgressStep = 1024 * 1024;
constexpr std::int64_t FileTimeUnixEpoch = 116444736000000000LL; // 100 ns ticks from 1601 to 1970

// Little-endian reads with no bounds check: the caller must make sure that at plus 2, 4 or 8 bytes
// lies inside b.
std::uint16_t le16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const QByteArray &b, qsizetype at)
{
    // Wider values are built from two halves, low half first: the bytes 50 4b 03 04 give
    // 0x04034b50.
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
    // Bits of the date: year since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4. Bits of
    // the time: hour in 11 to 15, minute in 5 to 10, seconds halved in 0 to 4. For example, time
    // 0x8C23 gives 17, 33 and 3 * 2 = 6 seconds, so only even seconds can be stored.
    const std::optional<std::int64_t> seconds =
        LocalTime::unixSecondsOf(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                                 (time >> 5) & 0x3F, (time & 0x1F) * 2);
    // When LocalTime gives no seconds for these fields, the entry's time is an empty QDateTime.
    if (!seconds)
        return {};
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
}

// Calls fn(id, data) for each well-formed field of an extra-field block.
template <typename Fn> void forEachExtra(const QByteArray &extra, Fn fn)
{
    // Each field is a 2-byte id and a 2-byte size, followed by that many bytes. A field whose size
    // runs past the block ends the walk, and anything after it is lost; a tail shorter than 4
    // bytes is ignored. For example, a 10-byte block holding one field of size 6 moves pos from 0
    // to 10, and the loop stops.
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
    // Resizing a QByteArray down keeps its allocation, so the reused buffers only shrink here,
    // when they are assigned empty arrays at the end of a run.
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
    // openEntry sets at most one of traditional and aes; when neither is set, decrypt does
    // nothing.
    std::optional<ZipCrypto> traditional;
    std::unique_ptr<WinZipAesDecryptor> aes;
    // After openEntry, remaining counts only the bytes to read before the authentication code,
    // which is read separately.
    std::int64_t remaining = 0; // bytes of data after the encryption header
    QByteArray packed;          // the data, when read whole
    QByteArray authCode;        // AES: the code after the data

    void decrypt(char *data, std::int64_t size);
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

void ZipReader::setEvents(ZipReaderEvents *events)
{
    m_events = events;
    // The part set reports disk requests to the same handler.
    m_parts.setEvents(events);
}

void ZipReader::setPassword(const QString &password)
{
    // The password is kept as UTF-8 bytes, which is what the ciphers take. A new password is not
    // yet proven, and asking for one is allowed again.
    m_password = password.toUtf8();
    m_passwordProven = false;
    m_passwordGivenUp = false;
}

void ZipReader::close()
{
    // The password, the path and the last error text survive close.
    m_parts.close();
    m_entries.clear();
    m_comment.clear();
    m_open = false;
    m_passwordProven = false;
}

ZipResult ZipReader::fail(ZipResult result, const QString &text)
{
    // fail records the text and returns the result unchanged, so a caller can write return
    // fail(...).
    m_errorText = text;
    return result;
}

void ZipReader::keepFirstFailure(const QString &text)
{
    // Only the first failure's text is kept; later ones do not overwrite it.
    if (m_errorText.isEmpty())
        m_errorText = text;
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
    // Entries whose encryption cannot be read count as well, because only the encryption flag is
    // checked.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const ZipEntryInfo &e) { return e.encrypted; });
}

ZipResult ZipReader::open(const QString &path)
{
    // Closing first means a failed open leaves the reader closed, with m_open false.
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
    // A name ending in .001 opens numbered parts, as does a missing path for which path.001
    // exists. Anything else opens a single file, which the end record may later show to be split.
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
    // 0xFFFF + 22 + 20 = 65577 bytes, or the whole file if it is smaller. That covers an end
    // record with the longest possible comment plus a Zip64 locator just before it.
    const std::int64_t tailLength =
        std::min<std::int64_t>(size, 0xFFFF + EndSize + Zip64LocatorSize);
    QByteArray tail(tailLength, '\0');
    if ((r = m_parts.seek(0, static_cast<std::uint64_t>(size - tailLength))) !=
            ZipResult::Success ||
        (r = m_parts.read(tail.data(), tailLength)) != ZipResult::Success)
        return fail(r, m_parts.errorText());
    qsizetype at = -1;
    // The scan runs backwards from the last offset where a 22-byte record still fits. A candidate
    // counts only if its comment also fits inside the tail.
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

    // endPos is the record's offset within the last part.
    const std::int64_t endPos = size - tailLength + at;
    std::uint32_t thisDisk = le16(tail, at + 4);
    std::uint32_t cdDisk = le16(tail, at + 6);
    std::uint64_t count = le16(tail, at + 10);
    std::uint64_t cdSize = le32(tail, at + 12);
    std::uint64_t cdOffset = le32(tail, at + 16);
    m_comment = tail.mid(at + EndSize, le16(tail, at + 20));

    const bool zip64 =
        at >= Zip64LocatorSize && le32(tail, at - Zip64LocatorSize) == Zip64LocatorSignature;
    // Without Zip64, the end record sits on the last disk, so the disk count is that disk's number
    // plus one.
    std::uint32_t diskCount = thisDisk + 1;
    std::uint32_t zip64Disk = 0;
    std::uint64_t zip64Offset = 0;
    if (zip64) {
        // The locator gives the disk and offset of the Zip64 end record and the total disk count,
        // which is taken as at least 1.
        zip64Disk = le32(tail, at - Zip64LocatorSize + 4);
        zip64Offset = le64(tail, at - Zip64LocatorSize + 8);
        diskCount = std::max<std::uint32_t>(le32(tail, at - Zip64LocatorSize + 16), 1);
    }

    // A file opened as numbered parts cannot also be split across disks. A single file that turns
    // out to be split is reopened as a split set with diskCount disks.
    if (diskCount > 1) {
        if (m_parts.layout() != ZipPartSet::Layout::Single)
            return fail(ZipResult::UnsupportedFeature,
                        QStringLiteral("%1 mixes two kinds of split archive.").arg(path));
        if ((r = m_parts.openSplit(path, static_cast<int>(diskCount))) != ZipResult::Success)
            return fail(r, m_parts.errorText());
    }
    const bool split = m_parts.layout() == ZipPartSet::Layout::Split;

    // The central directory is expected to end where the end record, or the Zip64 end record,
    // begins.
    std::int64_t cdEnd = endPos; // where the central directory should end on the last disk
    if (zip64) {
        QByteArray record(Zip64EndSize, '\0');
        std::uint32_t recordDisk = zip64Disk;
        std::uint64_t recordPos = zip64Offset;
        // In an unsplit file the locator's offset is not trusted. The record is taken from the 56
        // bytes that come just before the locator.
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
        // The Zip64 record replaces every value taken from the 16- and 32-bit fields. The
        // directory then ends where this record starts.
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
    // A directory recorded as larger than 2 GiB is refused before any memory is set aside for it.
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
    // The reservation is capped so a huge recorded count cannot claim memory up front. The loop
    // still runs count times and stops at the first header that is damaged.
    m_entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1'000'000)));
    for (std::uint64_t i = 0; i < count; ++i) {
        // 46 bytes is the fixed length of a central header; its name, extra field and comment must
        // then fit as well.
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

        // The host is the high byte of the version-made-by field. Flag bit 11 (0x0800) marks a
        // UTF-8 name, and host 3 is passed on to the name decoder.
        const std::uint8_t host = static_cast<std::uint8_t>(madeBy >> 8);
        e.name = ZipEntryName::decode(rawName, (e.flags & 0x0800) != 0, host == 3);
        e.modified = fromDos(dosDate, e.dosTime);
        bool haveUnixTime = false;
        std::optional<AesExtraField> aes;
        forEachExtra(extra, [&](std::uint16_t id, const QByteArray &data) {
            // The Zip64 field holds only the values whose header field was all ones, in the order
            // size, compressed size, offset, disk. take skips the fields that are not maxed, so
            // the read position moves only for those present. For example, if only the compressed
            // size overflowed, its 8 bytes sit at 0. A value that is too short to read keeps the
            // marker.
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
                // The field holds 100 ns ticks since 1601; taking away the epoch offset and
                // dividing by 10000 gives milliseconds since 1970.
                const auto ticks = static_cast<std::int64_t>(le64(data, 8));
                e.modified =
                    QDateTime::fromMSecsSinceEpoch((ticks - FileTimeUnixEpoch) / 10000, Qt::UTC);
            } else if (id == 0x7075 && data.size() >= 5 && data[0] == 1 &&
                       (e.flags & 0x0800) == 0) {
                // The UTF-8 name after the 5-byte head is used only when the CRC-32 stored in the
                // field matches the raw header name. An entry renamed without updating this field
                // keeps its header name.
                if (le32(data, 1) == crc32(0, reinterpret_cast<const Bytef *>(rawName.constData()),
                                           static_cast<uInt>(rawName.size())))
                    e.name = QString::fromUtf8(data.mid(5));
            } else if (id == winzipaes::ExtraFieldId) {
                aes = AesExtraField::parseData(data);
            }
        });

        // Hosts 3 and 19 keep a Unix mode in the high 16 bits of the external attributes; a zero
        // there leaves the mode unknown.
        if ((host == 3 || host == 19) && (external >> 16) != 0)
            e.unixMode = external >> 16;
        // A trailing slash or attribute bit 0x10 marks a directory. A symlink needs a known mode.
        e.isDirectory = e.name.endsWith(QLatin1Char('/')) || (external & 0x10) != 0;
        e.isSymlink = e.unixMode && (*e.unixMode & S_IFMT) == S_IFLNK;
        e.encrypted = (e.flags & 1) != 0;
        // Flag bit 6 (0x40) makes the encryption unsupported. An AES method code with its extra
        // field takes the strength from that field, and the real compression method replaces the
        // method code. An AES method code without the field is unsupported. Any other encrypted
        // entry is traditional.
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
    // The current password is handed out again without asking, unless the last one just failed.
    if (!previousWasWrong && m_password)
        return m_password;
    // Once the handler has cancelled, no more prompts come until test or extract resets
    // m_passwordGivenUp, so later entries fail without asking again.
    if (m_passwordGivenUp || !m_events)
        return std::nullopt;
    // The second argument tells the handler that a password has already been tried.
    const std::optional<QString> answer =
        m_events->password(entryName, previousWasWrong || m_password.has_value());
    if (!answer) {
        m_passwordGivenUp = true;
        return std::nullopt;
    }
    const QByteArray given = answer->toUtf8();
    // A different answer has to prove itself again; the same answer keeps the proof.
    if (given != m_password)
        m_passwordProven = false;
    m_password = given;
    return m_password;
}

bool ZipReader::askedAgainAfter(const ZipEntryInfo &entry, const Outcome &outcome)
{
    // The traditional header check is a single byte, so a wrong password can pass it. A failure of
    // the decoded data is therefore a reason to ask again, but only while no password has yet
    // decoded an entry.
    if (entry.encryption != ZipEncryption::Traditional || !outcome.dataWrong || m_passwordProven ||
        !m_password)
        return false;
    const QByteArray failed = *m_password;
    const std::optional<QByteArray> next = nextPassword(entry.name, true);
    // Asking again counts only if a different password comes back. Re-entering the same one lets
    // the failure stand.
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
    // Unsupported encryption or compression is rejected before anything is read.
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
    // The local header is 30 bytes. Its own name and extra lengths, at offsets 26 and 28, are
    // skipped rather than the central ones, which can differ from them.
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
        // checkByteFor gets the CRC, the DOS time and flag bit 3, and gives the byte that
        // checkHeader compares the decrypted header against.
        const std::uint8_t check =
            ZipCrypto::checkByteFor(entry.crc, entry.dosTime, (entry.flags & 0x08) != 0);
        // The first try uses the current password, and each miss asks with wrong set. Only a
        // cancel, or having no handler, ends the loop with InvalidPassword.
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
        // The strength is mapped back from the entry's encryption so that the salt size and the
        // overhead fit it.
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
            // The bytes after the salt are the password verifier; a match keeps this decryptor for
            // the data.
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
    // The data is decrypted in place, in whatever pieces the caller passes in, in order.
    if (traditional)
        traditional->decrypt(data, static_cast<std::size_t>(size));
    else if (aes)
        aes->decrypt(data, static_cast<std::size_t>(size));
}

// The checks once every byte came out: the authentication code, the size, the CRC.
ZipReader::Outcome ZipReader::checkDecoded(const ZipEntryInfo &entry, Opened &opened,
                                           std::uint64_t produced, std::uint32_t crc)
{
    // The authentication code is checked first, so altered AES data is reported as such rather
    // than as a CRC mismatch. The third field, dataWrong, is set on all three failures.
    if (opened.aes && !opened.aes->finish(opened.authCode))
        return {ZipResult::CorruptData,
                QStringLiteral("its authentication failed: the data is damaged or was altered"),
                true};
    if (produced != entry.size)
        return {ZipResult::CorruptData, QStringLiteral("its data is damaged (wrong size)"), true};
    // For AES entries the CRC is compared only for vendor version 1; otherwise the authentication
    // code stands in for it.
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
        // One inflater per thread is reused for each entry that thread decodes, so pool threads
        // never share one.
        thread_local ZipWholeInflater inflater;
        // The output is sized to the recorded size, and inflating must fill exactly that.
        out.resize(static_cast<qsizetype>(entry.size));
        if (inflater.inflate(opened.packed.constData(),
                             static_cast<std::size_t>(opened.packed.size()), out.data(),
                             static_cast<std::size_t>(entry.size)) != ZipResult::Success)
            return damaged;
    } else if (entry.method == 0) {
        // Stored data is moved without a copy; a wrong length is caught later by the size check.
        out = std::move(opened.packed);
    } else {
        out.reserve(static_cast<qsizetype>(entry.size));
        const auto decompressor = ZipDecompressor::create(entry.method);
        // The sink refuses any byte past the recorded size, so damaged data cannot grow out
        // without bound.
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
    // The packed bytes are freed before the CRC is taken, so both buffers are not held any longer
    // than needed.
    opened.packed = QByteArray();
    const std::uint32_t crc =
        libdeflate_crc32(0, out.constData(), static_cast<std::size_t>(out.size()));
    return checkDecoded(entry, opened, static_cast<std::uint64_t>(out.size()), crc);
}

// Reads the rest of an opened entry: its data whole and the authentication code after it.
ZipResult ZipReader::readPacked(Opened &opened)
{
    // This reads exactly remaining bytes as set by openEntry, then the AES authentication code if
    // there is one.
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
    // Progress is rewound to its value before the entry on each retry, so bytes are not counted
    // twice. restart lets the caller reset its output first, and a failure of restart ends the
    // retries.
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
    // produced is checked before the CRC and the progress, so neither sees bytes past the recorded
    // size. Progress is reported every 1 MiB of plain output, the abort flag is checked on each
    // call, and with no sink (as in test) the bytes are dropped.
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
        // The part set's text is added only when it has one and the data did not overflow the
        // recorded size.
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
        // Only decoding failures set dataWrong, which is what lets askedAgainAfter try another
        // password; a failed read never does.
        outcome.dataWrong = result == ZipResult::CorruptData;
        return outcome;
    };

    // Both sizes must be within WholeInflateLimit. m_packed and m_plain are reused across entries
    // and freed at the end of the run.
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
        // A 2.5 MiB entry goes to counted as 1, 1 and 0.5 MiB. An empty entry skips the loop and
        // produces 0 bytes.
        for (std::uint64_t at = 0; at < entry.size; at += ProgressStep) {
            const auto step =
                static_cast<std::size_t>(std::min<std::uint64_t>(ProgressStep, entry.size - at));
            if ((r = counted(m_plain.constData() + at, step)) != ZipResult::Success)
                return decodeFailed(r);
        }
    } else {
        // Streaming sizes the buffer once and reads in chunks: 600 KiB of data goes as 256, 256
        // and 88 KiB. The abort flag is checked before each read, and finish flushes what the
        // decompressor still holds.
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
    // On both paths the authentication code follows right after the data.
    if (opened.aes) {
        opened.authCode.resize(winzipaes::AuthCodeSize);
        if ((r = m_parts.read(opened.authCode.data(), opened.authCode.size())) !=
            ZipResult::Success)
            return failed(r);
    }
    Outcome outcome = checkDecoded(entry, opened, produced, crc);
    // A successful traditional decode proves the password. From then on, readWhole hands encrypted
    // entries to the pool, and failed checks no longer lead to another prompt.
    if (outcome.result == ZipResult::Success && opened.traditional)
        m_passwordProven = true;
    return outcome;
}

ZipResult ZipReader::finishRun(const std::vector<ZipResult> &failures, bool skipped)
{
    // With no failures, the run reports FilesSkipped or Success. Failures that are all the same
    // give that result, and any mix gives SomeFilesFailed: {CorruptData, CorruptData} gives
    // CorruptData, while {CorruptData, InvalidPassword} gives SomeFilesFailed.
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
    // The buffers decodeOnce grew are freed on every return below, including the early ones.
    const BufferRelease release(m_packed, m_plain);
    Totals totals;
    totals.progress.filesTotal = static_cast<std::int64_t>(m_entries.size());
    for (const ZipEntryInfo &e : m_entries)
        totals.progress.bytesTotal += e.size;
    reportProgress(totals);
    for (const ZipEntryInfo &entry : m_entries) {
        if (m_abort.load())
            return fail(ZipResult::Aborted, QStringLiteral("Aborted."));
        // Directories are not decoded but are still counted as processed.
        if (!entry.isDirectory) {
            const Outcome outcome = decodeEntry(entry, {}, totals);
            // An abort or a cancelled disk request ends the whole test; any other failure is
            // recorded and the test goes on.
            if (outcome.result == ZipResult::Aborted ||
                outcome.result == ZipResult::InsertDiskCancelled)
                return fail(outcome.result, outcome.reason);
            if (outcome.result != ZipResult::Success) {
                // The error text names the first entry that failed.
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

// Read here, in archive order (parts, media and passwords are this thread's); decoded and
// checked by the writing threads, several at once, unless the password is still to be proven.
ZipReader::Outcome ZipReader::readWhole(const ZipEntryInfo &entry, ZipRestoredFile &file,
                                        Totals &totals)
{
    // The loop comes round again only when a new password is given after a failed decode.
    for (;;) {
        // A shared Opened lets the closure in file.prepare keep the read data alive after this
        // call returns; the entry is copied into the closure as well.
        auto opened = std::make_shared<Opened>();
        if (const Outcome outcome = openEntry(entry, *opened); outcome.result != ZipResult::Success)
            return outcome;
        if (const ZipResult r = readPacked(*opened); r != ZipResult::Success)
            return {r, r == ZipResult::CorruptData
                           ? QStringLiteral("its data is damaged (%1)").arg(m_parts.errorText())
                           : m_parts.errorText()};
        // Entries that are unencrypted, AES-encrypted, or protected by a proven traditional
        // password are left for the pool to decode.
        if (!opened->traditional || m_passwordProven) {
            file.decodedByPool = true;
            file.prepare = [entry, opened](ZipRestoredFile &done, QString &reason) {
                const Outcome outcome = decodePacked(entry, *opened, done.data);
                reason = outcome.reason;
                return outcome.result;
            };
            return {};
        }
        // A traditional password not proven yet is decoded here: its data decides whether
        // it is asked for again.
        const Outcome outcome = decodePacked(entry, *opened, file.data);
        if (outcome.result == ZipResult::Success) {
            m_passwordProven = true;
            totals.progress.bytesProcessed += entry.size;
            return {};
        }
        if (!askedAgainAfter(entry, outcome))
            return outcome;
        // The failed output is dropped before the entry is read again with the new password.
        file.data.clear();
    }
}

ZipResult ZipReader::extract(const QStringList &names, const ExtractOptions &options)
{
    m_abort.store(false);
    m_passwordGivenUp = false;
    m_errorText.clear();
    if (!m_open)
        return fail(ZipResult::ReadError, QStringLiteral("No archive is open."));
    const BufferRelease release(m_packed, m_plain);
    // ZipExtraction carries out the run; the reused buffers are released when it returns.
    return ZipExtraction(*this, options).run(names);
}

} // namespace quorin::zip
