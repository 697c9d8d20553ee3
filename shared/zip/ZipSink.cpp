/*
 * Writes an archive as one file or as a set of parts, buffering bytes and starting a new part when
 * the current one is full. Each part is written under a hidden temporary name beside the archive.
 * commit() renames the parts to .z01, .z02 and so on, with the last taking the archive path, while
 * discard(), also run by the destructor before a commit, removes every temporary and final name.
 * The first error is kept and returned by every later call. Position tracks the disk, the offset
 * within the part and the logical offset across parts, which rewind() uses to cut back what was
 * written.
 */
#include "zip/ZipSink.h"

#include "zip/ZipFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace quorin::zip {

namespace {

// A chunk of this size or more bypasses the buffer and goes straight to the file.
constexpr std::int64_t BufferSize = 1 << 20;
// Split part sizes below this are raised to it, and a spanned medium with less room than this is
// replaced by another.
constexpr std::int64_t MinimumPartSize = 65536;
// Left free on a medium for the file system's own records.
constexpr std::int64_t MediumReserve = 16384;

bool renameFile(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeFile(const QString &path)
{
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace

ZipSink::ZipSink(Options options) : m_options(std::move(options))
{
    if (!m_options.factory)
        m_options.factory = std::make_shared<PosixOutputFileFactory>();
    if (!m_options.freeSpace) {
        m_options.freeSpace = [](const QString &folder) {
            return static_cast<std::int64_t>(QStorageInfo(folder).bytesAvailable());
        };
    }
    m_buffer.reserve(BufferSize);
}

ZipSink::~ZipSink()
{
    if (!m_committed)
        discard();
}

// Index 0 becomes .z01: the name loses its last extension and gets ".z" plus the one-based index,
// padded to two digits. For example, "backup.zip" at index 0 gives "backup.z01", and at index 99
// gives "backup.z100". A name whose only dot comes first keeps the whole name.
QString ZipSink::partPath(const QString &archivePath, std::uint32_t index)
{
    const QFileInfo info(archivePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString number = QString::number(index + 1).rightJustified(2, QLatin1Char('0'));
    return info.dir().filePath(base + QStringLiteral(".z") + number);
}

// For example, "backup.zip" at index 0 with pid 42 gives ".backup.zip.part1-42.tmp".
QString ZipSink::hiddenPartPath(const QString &archivePath, std::uint32_t index,
                                std::int64_t processId)
{
    const QFileInfo info(archivePath);
    return info.dir().filePath(
        QStringLiteral(".%1.part%2-%3.tmp").arg(info.fileName()).arg(index + 1).arg(processId));
}

QString ZipSink::tempPathFor(std::uint32_t index) const
{
    return hiddenPartPath(m_options.archivePath, index, ::getpid());
}

ZipResult ZipSink::failure(int error)
{
    // Only the first error is kept; later failures return it unchanged. ENOSPC, EDQUOT and EFBIG
    // count as DiskFull.
    if (m_error == ZipResult::Success && m_errorNumber == 0)
        m_errorNumber = error;
    if (m_error == ZipResult::Success)
        m_error = (error == ENOSPC || error == EDQUOT || error == EFBIG) ? ZipResult::DiskFull
                                                                         : ZipResult::WriteError;
    return m_error;
}

std::int64_t ZipSink::room() const
{
    return m_capacity - static_cast<std::int64_t>(m_position.offset);
}

ZipResult ZipSink::open()
{
    if (const ZipResult r = startPart(); r != ZipResult::Success)
        return r;
    // The split signature fills the first four bytes of part one. finishPart overwrites it with
    // the single-part signature when the whole set fit in one part.
    if (isMultiPart() && m_options.splitMarker) {
        QByteArray marker;
        format::put32(marker, format::SplitMarkerSig);
        return write(marker);
    }
    return ZipResult::Success;
}

ZipResult ZipSink::startPart()
{
    const auto index = static_cast<std::uint32_t>(m_parts.size());
    switch (m_options.mode) {
    case Mode::Single:
        m_capacity = std::numeric_limits<std::int64_t>::max();
        break;
    case Mode::Split:
        m_capacity = std::max(m_options.partSize, MinimumPartSize);
        break;
    case Mode::Spanned: {
        const QString folder = QFileInfo(m_options.archivePath).absolutePath();
        // The first medium is used without asking. A later part, or a medium with less than 64 KiB
        // left after the reserve, asks insertDisk for the one-based disk number. For example,
        // 80000 bytes free leaves 63616, so another medium is requested. A missing handler or a
        // refusal ends with InsertDiskCancelled.
        bool ask = index > 0;
        for (;;) {
            if (ask && !(m_options.insertDisk && m_options.insertDisk(static_cast<int>(index) + 1)))
                return m_error = ZipResult::InsertDiskCancelled;
            m_capacity = m_options.freeSpace(folder) - MediumReserve;
            if (m_capacity >= MinimumPartSize)
                break;
            ask = true; // too little room on this medium: ask for another one
        }
        break;
    }
    }
    Part part;
    part.tempPath = tempPathFor(index);
    // Clears a leftover file with the same pid and index before the new part is created.
    removeFile(part.tempPath);
    m_file = m_options.factory->create(part.tempPath);
    if (!m_file)
        return failure(errno);
    m_parts.push_back(part);
    m_position.disk = index;
    m_position.offset = 0;
    return ZipResult::Success;
}

ZipResult ZipSink::flush()
{
    if (m_buffer.isEmpty())
        return ZipResult::Success;
    if (!m_file->write(m_buffer.constData(), m_buffer.size()))
        return failure(m_file->error());
    m_buffer.resize(0); // keeps its room for the next bytes
    return ZipResult::Success;
}

ZipResult ZipSink::finishPart(bool last)
{
    if (const ZipResult r = flush(); r != ZipResult::Success)
        return r;
    if (last && m_parts.size() == 1 && isMultiPart() && m_options.splitMarker) {
        // A set that fitted in one part: its marker says so.
        QByteArray marker;
        format::put32(marker, format::SinglePartMarkerSig);
        if (!m_file->writeAt(0, marker.constData(), marker.size()))
            return failure(m_file->error());
    }
    // Spanned parts are synced on close because the medium is about to be replaced.
    const bool sync = m_options.mode == Mode::Spanned;
    const bool closed = m_file->close(sync);
    // The error is read before reset() destroys the file object that holds it.
    const int error = m_file->error();
    m_file.reset();
    if (!closed)
        return failure(error);
    if (m_options.mode == Mode::Spanned && !last) {
        // The medium is about to be replaced: its part gets its final name now.
        Part &part = m_parts.back();
        const QString finalPath =
            partPath(m_options.archivePath, static_cast<std::uint32_t>(m_parts.size() - 1));
        if (!renameFile(part.tempPath, finalPath))
            return failure(errno);
        part.finalPath = finalPath;
    }
    return ZipResult::Success;
}

ZipResult ZipSink::nextPart()
{
    if (const ZipResult r = finishPart(false); r != ZipResult::Success)
        return r;
    return startPart();
}

// Each chunk is cut at the room left in the part. For example, 100 bytes with 40 left: 40 go to
// this part, nextPart() starts another, and 60 follow. A chunk of a full buffer or more is written
// directly after the buffer is flushed, which keeps the order of the bytes.
ZipResult ZipSink::write(const char *data, std::int64_t size)
{
    if (m_error != ZipResult::Success)
        return m_error;
    while (size > 0) {
        if (room() <= 0) {
            if (const ZipResult r = nextPart(); r != ZipResult::Success)
                return r;
        }
        const std::int64_t count = std::min(size, room());
        if (m_buffer.size() + count > BufferSize) {
            if (const ZipResult r = flush(); r != ZipResult::Success)
                return r;
        }
        if (count >= BufferSize) {
            if (!m_file->write(data, count))
                return failure(m_file->error());
        } else {
            m_buffer.append(data, count);
        }
        data += count;
        size -= count;
        m_position.offset += static_cast<std::uint64_t>(count);
        m_position.logical += static_cast<std::uint64_t>(count);
    }
    return ZipResult::Success;
}

ZipResult ZipSink::keepTogether(std::int64_t size)
{
    if (m_error != ZipResult::Success)
        return m_error;
    // Starts a new part when a record would not fit in the room left, unless the part is still
    // empty, where the split cannot be avoided. A record larger than a whole part is still split
    // by write().
    if (isMultiPart() && size > room() && m_position.offset > 0)
        return nextPart();
    return ZipResult::Success;
}

ZipResult ZipSink::writeRecord(const QByteArray &record)
{
    if (const ZipResult r = keepTogether(record.size()); r != ZipResult::Success)
        return r;
    return write(record);
}

bool ZipSink::rewind(const Position &to)
{
    // Only moves backwards. Across parts this works only in Split mode: later part files are
    // removed, the target part is reopened and its capacity is restored. Within one part, buffered
    // bytes are flushed before truncating to to.offset. When moving to an earlier part they are
    // dropped instead.
    if (m_error != ZipResult::Success || !m_file || to.logical > m_position.logical)
        return false;
    if (to.disk != m_position.disk) {
        if (m_options.mode != Mode::Split || to.disk > m_position.disk)
            return false;
        m_buffer.clear();
        m_file->close(false);
        m_file.reset();
        while (m_parts.size() > to.disk + 1) {
            removeFile(m_parts.back().tempPath);
            m_parts.pop_back();
        }
        m_file = m_options.factory->reopen(m_parts.back().tempPath);
        if (!m_file) {
            failure(errno);
            return false;
        }
        m_capacity = std::max(m_options.partSize, MinimumPartSize);
    } else if (flush() != ZipResult::Success) {
        return false;
    }
    if (!m_file->truncate(static_cast<std::int64_t>(to.offset))) {
        failure(m_file->error());
        return false;
    }
    m_position = to;
    return true;
}

ZipResult ZipSink::commit()
{
    if (m_error != ZipResult::Success)
        return m_error;
    if (const ZipResult r = finishPart(true); r != ZipResult::Success)
        return r;
    // Parts that already carry a final name, spanned parts renamed when their medium was finished,
    // are skipped. A failed rename stops here, but the names recorded so far still let discard()
    // remove every part.
    const auto count = static_cast<std::uint32_t>(m_parts.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        Part &part = m_parts[i];
        if (!part.finalPath.isEmpty())
            continue;
        const QString finalPath =
            (i + 1 == count) ? m_options.archivePath : partPath(m_options.archivePath, i);
        if (!renameFile(part.tempPath, finalPath))
            return failure(errno);
        part.finalPath = finalPath;
    }
    m_committed = true;
    return ZipResult::Success;
}

void ZipSink::discard()
{
    if (m_committed)
        return;
    m_buffer.clear();
    if (m_file) {
        m_file->close(false);
        m_file.reset();
    }
    // Both names of each part are removed, since a part may exist under either; removeFile skips a
    // name that is empty.
    for (const Part &part : m_parts) {
        removeFile(part.tempPath);
        removeFile(part.finalPath);
    }
    m_parts.clear();
}

} // namespace quorin::zip
