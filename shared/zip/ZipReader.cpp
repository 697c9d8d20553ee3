#include "zip/ZipReader.h"

#include "zip/WinZipAes.h"
#include "zip/ZipCrypto.h"
#include "zip/ZipDecompressor.h"
#include "zip/ZipEntryName.h"
#include "zip/ZipReaderEvents.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace quorin::zip {

namespace {

constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr int EndSize = 22;
constexpr int Zip64LocatorSize = 20;
constexpr int Zip64EndSize = 56;
constexpr std::int64_t ChunkSize = 64 * 1024;
constexpr std::uint64_t ProgressStep = 1024 * 1024;
constexpr std::int64_t FileTimeUnixEpoch = 116444736000000000LL;   // 100 ns ticks from 1601 to 1970

std::uint16_t le16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const QByteArray &b, qsizetype at)
{
    return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}

std::uint64_t le64(const QByteArray &b, qsizetype at)
{
    return static_cast<std::uint64_t>(le32(b, at)) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

QDateTime fromDos(std::uint16_t date, std::uint16_t time)
{
    const QDate d(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
    const QTime t(time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);   // local time, as DOS times are
}

// Calls fn(id, data) for each well-formed field of an extra-field block.
template<typename Fn>
void forEachExtra(const QByteArray &extra, Fn fn)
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
    m_passwordGivenUp = false;
}

void ZipReader::close()
{
    m_parts.close();
    m_entries.clear();
    m_comment.clear();
    m_open = false;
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
    return std::any_of(m_entries.begin(), m_entries.end(), [](const ZipEntryInfo &e) { return e.encrypted; });
}

ZipResult ZipReader::open(const QString &path)
{
    close();
    m_errorText.clear();
    m_path = path;

    // A spanned set opened while another of its disks is in: ask for the last one.
    const QString firstPart = path.left(path.lastIndexOf(QLatin1Char('.'))) + QLatin1String(".z01");
    while (!QFileInfo::exists(path) && path.endsWith(QLatin1String(".zip")) && QFileInfo::exists(firstPart)) {
        if (!m_events || !m_events->insertDisk(0, path))
            return fail(ZipResult::InsertDiskCancelled, QStringLiteral("The last part of %1 is missing.").arg(path));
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
    const std::int64_t tailLength = std::min<std::int64_t>(size, 0xFFFF + EndSize + Zip64LocatorSize);
    QByteArray tail(tailLength, '\0');
    if ((r = m_parts.seek(0, static_cast<std::uint64_t>(size - tailLength))) != ZipResult::Success ||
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
        return fail(ZipResult::NotAnArchive, QStringLiteral("%1 is not a zip archive or is damaged.").arg(path));

    const std::int64_t endPos = size - tailLength + at;
    std::uint32_t thisDisk = le16(tail, at + 4);
    std::uint32_t cdDisk = le16(tail, at + 6);
    std::uint64_t count = le16(tail, at + 10);
    std::uint64_t cdSize = le32(tail, at + 12);
    std::uint64_t cdOffset = le32(tail, at + 16);
    m_comment = tail.mid(at + EndSize, le16(tail, at + 20));

    const bool zip64 = at >= Zip64LocatorSize && le32(tail, at - Zip64LocatorSize) == Zip64LocatorSignature;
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
            return fail(ZipResult::UnsupportedFeature, QStringLiteral("%1 mixes two kinds of split archive.").arg(path));
        if ((r = m_parts.openSplit(path, static_cast<int>(diskCount))) != ZipResult::Success)
            return fail(r, m_parts.errorText());
    }
    const bool split = m_parts.layout() == ZipPartSet::Layout::Split;

    std::int64_t cdEnd = endPos;   // where the central directory should end on the last disk
    if (zip64) {
        QByteArray record(Zip64EndSize, '\0');
        std::uint32_t recordDisk = zip64Disk;
        std::uint64_t recordPos = zip64Offset;
        if (!split) {
            // Behind a prefix the recorded offset is too small: the record sits just before the locator.
            recordDisk = 0;
            recordPos = static_cast<std::uint64_t>(endPos - Zip64LocatorSize - Zip64EndSize);
        }
        if ((r = m_parts.seek(recordDisk, recordPos)) != ZipResult::Success ||
            (r = m_parts.read(record.data(), Zip64EndSize)) != ZipResult::Success)
            return fail(r == ZipResult::InsertDiskCancelled ? r : ZipResult::NotAnArchive, m_parts.errorText());
        if (le32(record, 0) != Zip64EndSignature)
            return fail(ZipResult::NotAnArchive, QStringLiteral("%1 has a damaged Zip64 end record.").arg(path));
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
        const std::int64_t shift = cdEnd - static_cast<std::int64_t>(cdSize) - static_cast<std::int64_t>(cdOffset);
        if (shift < 0)
            return fail(ZipResult::NotAnArchive, QStringLiteral("%1 has a damaged central directory.").arg(path));
        m_parts.setShift(shift);
    }

    if ((r = readCentralDirectory(cdDisk, cdOffset, cdSize, count)) != ZipResult::Success)
        return r;
    m_open = true;
    return ZipResult::Success;
}

ZipResult ZipReader::readCentralDirectory(std::uint32_t disk, std::uint64_t offset, std::uint64_t size,
                                          std::uint64_t count)
{
    if (size > (std::uint64_t(1) << 31))
        return fail(ZipResult::UnsupportedFeature, QStringLiteral("The central directory is too large."));
    QByteArray cd(static_cast<qsizetype>(size), '\0');
    ZipResult r = m_parts.seek(disk, offset);
    if (r == ZipResult::Success)
        r = m_parts.read(cd.data(), cd.size());
    if (r != ZipResult::Success)
        return fail(r == ZipResult::InsertDiskCancelled ? r : ZipResult::NotAnArchive, m_parts.errorText());

    qsizetype pos = 0;
    m_entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1'000'000)));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (pos + 46 > cd.size() || le32(cd, pos) != CentralHeaderSignature)
            return fail(ZipResult::NotAnArchive, QStringLiteral("The central directory is damaged."));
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
            return fail(ZipResult::NotAnArchive, QStringLiteral("The central directory is damaged."));
        const QByteArray rawName = cd.mid(pos + 46, nameLength);
        const QByteArray extra = cd.mid(pos + 46 + nameLength, extraLength);
        pos += 46 + nameLength + extraLength + commentLength;

        e.name = ZipEntryName::decode(rawName, (e.flags & 0x0800) != 0);
        e.modified = fromDos(dosDate, e.dosTime);
        bool haveUnixTime = false;
        std::optional<AesExtraField> aes;
        forEachExtra(extra, [&](std::uint16_t id, const QByteArray &data) {
            if (id == 0x0001) {   // Zip64 sizes and offsets, only those that overflowed
                qsizetype at = 0;
                const auto take = [&](auto &field, std::uint64_t marker, int width) {
                    if (field != marker)
                        return;
                    if (at + width > data.size())
                        return;
                    field = static_cast<std::remove_reference_t<decltype(field)>>(width == 8 ? le64(data, at)
                                                                                              : le32(data, at));
                    at += width;
                };
                take(e.size, 0xFFFFFFFFU, 8);
                take(e.compressedSize, 0xFFFFFFFFU, 8);
                take(e.localHeaderOffset, 0xFFFFFFFFU, 8);
                take(e.diskNumber, 0xFFFFU, 4);
            } else if (id == 0x5455 && data.size() >= 5 && (data[0] & 1)) {
                e.modified = QDateTime::fromSecsSinceEpoch(static_cast<std::int32_t>(le32(data, 1)), QTimeZone::utc())
                                 .toLocalTime();
                haveUnixTime = true;
            } else if (id == 0x000A && !haveUnixTime && data.size() >= 32 && le16(data, 4) == 1 && le16(data, 6) >= 24) {
                const auto ticks = static_cast<std::int64_t>(le64(data, 8));
                e.modified = QDateTime::fromMSecsSinceEpoch((ticks - FileTimeUnixEpoch) / 10000, QTimeZone::utc())
                                 .toLocalTime();
            } else if (id == 0x7075 && data.size() >= 5 && data[0] == 1 && (e.flags & 0x0800) == 0) {
                if (le32(data, 1) == crc32(0, reinterpret_cast<const Bytef *>(rawName.constData()),
                                           static_cast<uInt>(rawName.size())))
                    e.name = QString::fromUtf8(data.mid(5));
            } else if (id == winzipaes::ExtraFieldId) {
                aes = AesExtraField::parseData(data);
            }
        });

        const std::uint8_t host = static_cast<std::uint8_t>(madeBy >> 8);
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
    const std::optional<QString> answer = m_events->password(entryName, previousWasWrong || m_password.has_value());
    if (!answer) {
        m_passwordGivenUp = true;
        return std::nullopt;
    }
    m_password = answer->toUtf8();
    return m_password;
}

void ZipReader::reportProgress(const Totals &totals)
{
    if (m_events)
        m_events->progress(totals.progress);
}

ZipReader::Outcome ZipReader::decodeEntry(const ZipEntryInfo &entry, const Sink &sink, Totals &totals)
{
    if (entry.encryption == ZipEncryption::Unsupported)
        return {ZipResult::UnsupportedFeature, QStringLiteral("uses an encryption this program cannot read")};
    auto decompressor = ZipDecompressor::create(entry.method);
    if (!decompressor)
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

    auto remaining = static_cast<std::int64_t>(entry.compressedSize);
    std::optional<ZipCrypto> traditional;
    std::unique_ptr<WinZipAesDecryptor> aes;
    if (entry.encryption == ZipEncryption::Traditional) {
        QByteArray header(ZipCrypto::HeaderSize, '\0');
        if (remaining < ZipCrypto::HeaderSize)
            return {ZipResult::CorruptData, QStringLiteral("its encryption header is missing")};
        if ((r = m_parts.read(header.data(), header.size())) != ZipResult::Success)
            return {r, m_parts.errorText()};
        remaining -= ZipCrypto::HeaderSize;
        const std::uint8_t check = ZipCrypto::checkByteFor(entry.crc, entry.dosTime, (entry.flags & 0x08) != 0);
        for (bool wrong = false;; wrong = true) {
            const std::optional<QByteArray> password = nextPassword(entry.name, wrong);
            if (!password)
                return {ZipResult::InvalidPassword, QStringLiteral("the password is missing or wrong")};
            ZipCrypto candidate(*password);
            if (candidate.checkHeader(header.constData(), check)) {
                traditional = candidate;
                break;
            }
        }
    } else if (entry.encryption != ZipEncryption::None) {
        const AesStrength strength = entry.encryption == ZipEncryption::Aes128   ? AesStrength::Aes128
                                     : entry.encryption == ZipEncryption::Aes192 ? AesStrength::Aes192
                                                                                 : AesStrength::Aes256;
        const int saltSize = winzipaes::saltSize(strength);
        QByteArray header(saltSize + winzipaes::VerifierSize, '\0');
        if (remaining < winzipaes::overhead(strength))
            return {ZipResult::CorruptData, QStringLiteral("its encryption header is missing")};
        if ((r = m_parts.read(header.data(), header.size())) != ZipResult::Success)
            return {r, m_parts.errorText()};
        remaining -= winzipaes::overhead(strength);
        for (bool wrong = false;; wrong = true) {
            const std::optional<QByteArray> password = nextPassword(entry.name, wrong);
            if (!password)
                return {ZipResult::InvalidPassword, QStringLiteral("the password is missing or wrong")};
            auto candidate = std::make_unique<WinZipAesDecryptor>(*password, strength, header.left(saltSize));
            if (candidate->verifierMatches(QByteArrayView(header).sliced(saltSize))) {
                aes = std::move(candidate);
                break;
            }
        }
    }

    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    const ZipDecompressor::Sink counted = [&](const char *data, std::size_t size) -> ZipResult {
        produced += size;
        if (produced > entry.size)
            return ZipResult::CorruptData;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(size));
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
            return {result, m_parts.errorText().isEmpty() || produced > entry.size
                                ? QStringLiteral("its data is damaged")
                                : QStringLiteral("its data is damaged (%1)").arg(m_parts.errorText())};
        if (result == ZipResult::Aborted)
            return {result, QStringLiteral("aborted")};
        return {result, result == ZipResult::DiskFull ? QStringLiteral("the disk is full")
                                                      : m_parts.errorText().isEmpty() ? describe(result)
                                                                                      : m_parts.errorText()};
    };

    QByteArray buffer(static_cast<qsizetype>(ChunkSize), '\0');
    while (remaining > 0) {
        if (m_abort.load())
            return {ZipResult::Aborted, QStringLiteral("aborted")};
        const std::int64_t n = std::min(remaining, ChunkSize);
        if ((r = m_parts.read(buffer.data(), n)) != ZipResult::Success)
            return failed(r);
        remaining -= n;
        if (traditional)
            traditional->decrypt(buffer.data(), static_cast<std::size_t>(n));
        else if (aes)
            aes->decrypt(buffer.data(), static_cast<std::size_t>(n));
        if ((r = decompressor->feed(buffer.constData(), static_cast<std::size_t>(n), counted)) != ZipResult::Success)
            return failed(r);
    }
    if ((r = decompressor->finish(counted)) != ZipResult::Success)
        return failed(r);
    if (aes) {
        QByteArray code(winzipaes::AuthCodeSize, '\0');
        if ((r = m_parts.read(code.data(), code.size())) != ZipResult::Success)
            return failed(r);
        if (!aes->finish(code))
            return {ZipResult::CorruptData, QStringLiteral("its authentication failed: the data is damaged or was altered")};
    }
    if (produced != entry.size)
        return {ZipResult::CorruptData, QStringLiteral("its data is damaged (wrong size)")};
    const bool crcStored = !aes || entry.aesVendorVersion == 1;
    if (crcStored && crc != entry.crc)
        return {ZipResult::CorruptData, traditional
                                            ? QStringLiteral("its CRC does not match: the data is damaged or the password is wrong")
                                            : QStringLiteral("its CRC does not match: the data is damaged")};
    return {};
}

ZipResult ZipReader::finishRun(const std::vector<ZipResult> &failures, bool skipped)
{
    if (failures.empty())
        return skipped ? ZipResult::FilesSkipped : ZipResult::Success;
    const bool allSame = std::all_of(failures.begin(), failures.end(), [&](ZipResult f) { return f == failures.front(); });
    return allSame ? failures.front() : ZipResult::SomeFilesFailed;
}

ZipResult ZipReader::test()
{
    m_abort.store(false);
    m_passwordGivenUp = false;
    m_errorText.clear();
    if (!m_open)
        return fail(ZipResult::ReadError, QStringLiteral("No archive is open."));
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
            if (outcome.result == ZipResult::Aborted || outcome.result == ZipResult::InsertDiskCancelled)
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

FolderResult makeFolders(const QString &base, const QStringList &components)
{
    QString path = base;
    for (const QString &component : components) {
        path = QDir(path).filePath(component);
        const QFileInfo info(path);
        if (info.isSymLink())
            return {ZipResult::UnsafeEntryName, QStringLiteral("%1 is a link").arg(path)};
        if (info.exists()) {
            if (!info.isDir())
                return {ZipResult::WriteError, QStringLiteral("%1 is a file, not a folder").arg(path)};
            continue;
        }
        if (!QDir().mkdir(path))
            return {ZipResult::WriteError, QStringLiteral("cannot create the folder %1").arg(path)};
    }
    return {};
}

} // namespace

ZipReader::Outcome ZipReader::extractOne(const ZipEntryInfo &entry, const ExtractOptions &options, Totals &totals)
{
    const std::optional<QStringList> components = ZipEntryName::safeComponents(entry.name);
    if (!components)
        return {ZipResult::UnsafeEntryName, QStringLiteral("its name would place it outside the target folder")};
    if (entry.isSymlink)
        return {ZipResult::UnsafeEntryName, QStringLiteral("it is a link, and links are not restored")};
    const QString base = QDir(options.targetFolder).absolutePath();
    if (entry.isDirectory) {
        if (options.pathMode == PathMode::Flatten)
            return {};
        const FolderResult made = makeFolders(base, *components);
        return {made.result, made.reason};
    }

    QStringList folders = options.pathMode == PathMode::KeepPaths ? *components : QStringList();
    const QString fileName = components->last();
    if (!folders.isEmpty())
        folders.removeLast();
    if (const FolderResult made = makeFolders(base, folders); made.result != ZipResult::Success)
        return {made.result, made.reason};
    const QString folder = QDir(base).filePath(folders.join(QLatin1Char('/')));
    const QString target = QDir(folder).filePath(fileName);

    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        if (existing.isDir() && !existing.isSymLink())
            return {ZipResult::WriteError, QStringLiteral("a folder of that name is in the way")};
        if (options.skipExisting || (m_events && !m_events->replaceFile(entry, target))) {
            totals.skipped = true;
            if (m_events)
                m_events->fileSkipped(entry, target);
            return {ZipResult::FilesSkipped, QString()};
        }
    }
    if (m_events)
        m_events->fileStarted(entry, target);

    // Beside the target, so that the final rename stays on one file system.
    const QString tempName = fileName.toUtf8().size() > 200 ? QStringLiteral(".qor.XXXXXX.part")
                                                             : QStringLiteral(".%1.XXXXXX.part").arg(fileName);
    QTemporaryFile temp(QDir(folder).filePath(tempName));
    if (!temp.open())
        return {ZipResult::WriteError, QStringLiteral("cannot create a file in %1").arg(folder)};
    const Sink write = [&temp](const char *data, std::size_t size) -> ZipResult {
        if (temp.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size))
            return ZipResult::Success;
        return temp.error() == QFileDevice::ResourceError ? ZipResult::DiskFull : ZipResult::WriteError;
    };
    const Outcome outcome = decodeEntry(entry, write, totals);
    if (outcome.result != ZipResult::Success)
        return outcome;   // the temporary file goes; an existing target was never touched
    if (!temp.flush())
        return {temp.error() == QFileDevice::ResourceError ? ZipResult::DiskFull : ZipResult::WriteError,
                QStringLiteral("cannot write %1").arg(target)};

    const mode_t mask = currentUmask();
    const mode_t mode = entry.unixMode ? static_cast<mode_t>(*entry.unixMode & 0777) : static_cast<mode_t>(0666 & ~mask);
    if (::fchmod(temp.handle(), mode) != 0)
        return {ZipResult::WriteError, QStringLiteral("cannot set the permissions of %1").arg(target)};
    if (entry.modified.isValid()) {
        const std::int64_t ms = entry.modified.toMSecsSinceEpoch();
        const timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)}};
        ::futimens(temp.handle(), times);
    }
    temp.close();
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return {errno == ENOSPC ? ZipResult::DiskFull : ZipResult::WriteError,
                QStringLiteral("cannot put %1 in place").arg(target)};
    temp.setAutoRemove(false);
    if (m_events)
        m_events->fileDone(entry, target);
    return {};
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
    if (options.targetFolder.isEmpty() || !QDir().mkpath(options.targetFolder))
        return fail(ZipResult::WriteError, QStringLiteral("Cannot create the folder %1.").arg(options.targetFolder));

    QHash<QString, std::size_t> index;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        index.insert(m_entries[i].name, i);
    std::vector<std::size_t> chosen;
    QStringList missing;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const auto it = index.constFind(name);
        if (it == index.constEnd())
            missing.append(name);
        else
            chosen.push_back(*it);
    }
    std::sort(chosen.begin(), chosen.end());   // archive order: parts are read front to back

    Totals totals;
    for (const QString &name : missing) {
        totals.failures.push_back(ZipResult::NothingToDo);
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("%1: not in the archive").arg(name);
        if (m_events)
            m_events->fileFailed(name, ZipResult::NothingToDo, QStringLiteral("not in the archive"));
    }
    totals.progress.filesTotal = static_cast<std::int64_t>(chosen.size());
    for (std::size_t i : chosen)
        totals.progress.bytesTotal += m_entries[i].size;
    reportProgress(totals);

    for (std::size_t i : chosen) {
        const ZipEntryInfo &entry = m_entries[i];
        if (m_abort.load())
            return fail(ZipResult::Aborted, QStringLiteral("Aborted."));
        const Outcome outcome = extractOne(entry, options, totals);
        if (outcome.result == ZipResult::Aborted || outcome.result == ZipResult::InsertDiskCancelled ||
            outcome.result == ZipResult::DiskFull) {
            if (outcome.result != ZipResult::Aborted && m_events)
                m_events->fileFailed(entry.name, outcome.result, outcome.reason);
            return fail(outcome.result, QStringLiteral("%1: %2").arg(entry.name, outcome.reason));
        }
        if (outcome.result == ZipResult::Success) {
            if (!entry.isDirectory)   // a folder alone does not make a partial restore
                ++totals.successes;
        } else if (outcome.result != ZipResult::FilesSkipped) {
            if (m_errorText.isEmpty())
                m_errorText = QStringLiteral("%1: %2").arg(entry.name, outcome.reason);
            totals.failures.push_back(outcome.result);
            if (m_events)
                m_events->fileFailed(entry.name, outcome.result, outcome.reason);
        }
        ++totals.progress.filesProcessed;
        reportProgress(totals);
    }
    if (!totals.failures.empty() && totals.successes > 0)
        return ZipResult::SomeFilesFailed;
    return finishRun(totals.failures, totals.skipped);
}

} // namespace quorin::zip
