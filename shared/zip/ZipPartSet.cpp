/*
 * Reads an archive stored in one or more files as a single positioned stream. Each open function
 * fills m_parts with the expected paths and opens a part through openPart, which holds at most one
 * QFile, records each part's size, and asks ZipReaderEvents for a missing part of a split set.
 * seek() turns a (disk, offset) pair into a part index and an offset in that part. read() and
 * skip() both go through advance(), which steps into the next part at each end. readHere() serves
 * small reads from a read-ahead window of the open part, and the window is dropped whenever
 * another part is opened.
 */
#include "zip/ZipPartSet.h"

#include "zip/ZipReaderEvents.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::zip {

namespace {

// Retries on EINTR and on short reads. End of file before size bytes (n == 0), or any error, gives
// false.
bool readAt(int fd, std::int64_t offset, char *data, std::int64_t size)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, static_cast<std::size_t>(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        offset += n;
        size -= n;
    }
    return true;
}

// Reads up to this size are served from a window read ahead in the part: entries are read
// front to back, so the headers and data of many small ones cost one read.
constexpr std::int64_t WindowedRead = 64 * 1024;
// The window is four times the largest read it serves.
constexpr std::int64_t WindowSize = 256 * 1024;

// Missing comes from ENOENT or ENOTDIR, NotAFile from a failed fstat or a non-regular file, and
// Unreadable from any other failure.
enum class Opened { File, Missing, NotAFile, Unreadable };

// Opens a regular file for reading without ever waiting: a named pipe, a device or a socket
// where a part should be would block open() until someone else acts, so the open does not
// block and anything but a regular file is refused.
Opened openRegularFile(const QString &path, QFile &file)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Unreadable;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Opened::NotAFile;
    }
    // Reads of a regular file wait for the disk as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    // On success the QFile owns the descriptor and closes it itself (AutoCloseHandle).
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Opened::Unreadable;
    }
    return Opened::File;
}

} // namespace

ZipPartSet::ZipPartSet() = default;
ZipPartSet::~ZipPartSet() = default;

// An empty window never matches in readHere for n > 0, so m_windowStart needs no reset.
void ZipPartSet::close()
{
    m_file.reset();
    m_openIndex = -1;
    m_window = QByteArray();
    m_parts.clear();
    m_disk = 0;
    m_offset = 0;
    // Every open calls close(), which zeroes the shift, so setShift must come after the open.
    m_shift = 0;
}

ZipResult ZipPartSet::fail(ZipResult result, const QString &text)
{
    m_errorText = text;
    return result;
}

ZipResult ZipPartSet::openSingle(const QString &path)
{
    close();
    m_layout = Layout::Single;
    m_parts.push_back(Part{path});
    return openPart(0);
}

ZipResult ZipPartSet::openSplit(const QString &lastPartPath, int partCount)
{
    close();
    m_layout = Layout::Split;
    QString base = lastPartPath;
    // The extension is cut only when its dot comes after the last slash. For example,
    // "/a/b.c/set.zip" gives "/a/b.c/set", while "/a/b.c/set" stays whole.
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > base.lastIndexOf(QLatin1Char('/')))
        base.truncate(dot);
    // For example, partCount 3 with "set.zip" gives set.z01, set.z02 and set.zip. Only the last
    // part is opened now; the others open on demand.
    for (int i = 1; i < partCount; ++i)
        m_parts.push_back(Part{base + QStringLiteral(".z%1").arg(i, 2, 10, QLatin1Char('0'))});
    m_parts.push_back(Part{lastPartPath});
    return openPart(partCount - 1);
}

ZipResult ZipPartSet::openNumbered(const QString &firstPath)
{
    close();
    m_layout = Layout::Numbered;
    // For example, "x.zip.001" gives base "x.zip".
    const QString base = firstPath.left(firstPath.size() - 4); // without ".001"
    const QFileInfo baseInfo(base);
    int highest = 0;
    const QStringList names = QDir(baseInfo.absolutePath()).entryList(QDir::Files);
    for (const QString &name : names) {
        if (!name.startsWith(baseInfo.fileName() + QLatin1Char('.')))
            continue;
        const QString suffix = name.mid(baseInfo.fileName().size() + 1);
        bool ok = false;
        const int n = suffix.toInt(&ok);
        // Suffixes shorter than three characters are ignored. For example, "x.zip.012" counts as
        // 12, but "x.zip.5" does not count.
        if (ok && suffix.size() >= 3 && n > highest)
            highest = n;
    }
    // No numbered piece with this base was found.
    if (highest == 0)
        return fail(ZipResult::ReadError, QStringLiteral("Cannot open %1.").arg(firstPath));
    std::int64_t start = 0;
    // Each number from 1 to highest is opened in turn, to learn its size and start, so a gap fails
    // the open. For example, sizes 100, 100 and 50 give starts 0, 100 and 200, and lastDiskSize
    // 250.
    for (int i = 1; i <= highest; ++i) {
        m_parts.push_back(Part{base + QStringLiteral(".%1").arg(i, 3, 10, QLatin1Char('0'))});
        if (const ZipResult r = openPart(i - 1); r != ZipResult::Success)
            return r;
        m_parts.back().start = start;
        start += m_parts.back().size;
    }
    return ZipResult::Success;
}

QString ZipPartSet::partPath(int disk) const
{
    return disk >= 0 && disk < partCount() ? m_parts[static_cast<std::size_t>(disk)].path
                                           : QString();
}

std::int64_t ZipPartSet::lastDiskSize() const
{
    if (m_parts.empty())
        return 0;
    if (m_layout == Layout::Numbered)
        return m_parts.back().start + m_parts.back().size;
    return m_parts.back().size;
}

ZipResult ZipPartSet::openPart(int index)
{
    // A different part is about to be opened. The window belongs to the old part, so it is dropped
    // below.
    if (m_openIndex == index && m_file)
        return ZipResult::Success;
    m_file.reset();
    m_openIndex = -1;
    m_window = QByteArray();
    Part &part = m_parts[static_cast<std::size_t>(index)];
    // The loop repeats after insertDisk returns true, so the open is tried again once the medium
    // is supplied.
    for (;;) {
        auto file = std::make_unique<QFile>();
        // Read with pread on the handle: no buffer of QFile's own, no seek before each read.
        const Opened opened = openRegularFile(part.path, *file);
        if (opened == Opened::File) {
            const std::int64_t size = file->size();
            // A part's size is fixed at its first open. A different size later is CorruptData for
            // Split and Numbered, but Single simply takes the new size.
            if (part.size >= 0 && size != part.size && m_layout != Layout::Single)
                return fail(ZipResult::CorruptData,
                            QStringLiteral("Part %1 changed size.").arg(part.path));
            part.size = size;
            m_file = std::move(file);
            m_openIndex = index;
            return ZipResult::Success;
        }
        if (opened == Opened::NotAFile)
            return fail(ZipResult::NotARegularFile,
                        QStringLiteral("%1 is not a regular file.").arg(part.path));
        if (m_layout == Layout::Single)
            return fail(ZipResult::ReadError, QStringLiteral("Cannot open %1.").arg(part.path));
        if (opened == Opened::Unreadable)
            return fail(ZipResult::ReadError, QStringLiteral("Cannot read %1.").arg(part.path));
        // For example, with 3 parts, set.z01 is asked for as disk 1, set.z02 as disk 2, and
        // set.zip as disk 0.
        const bool last = index == partCount() - 1;
        const int diskNumber = last ? 0 : index + 1;
        // With no events object set, or when insertDisk returns false, the read stops with
        // InsertDiskCancelled.
        if (!m_events || !m_events->insertDisk(diskNumber, part.path))
            return fail(ZipResult::InsertDiskCancelled,
                        QStringLiteral("Part %1 of the archive is missing.").arg(part.path));
    }
}

ZipResult ZipPartSet::seek(std::uint32_t disk, std::uint64_t offset)
{
    if (m_parts.empty())
        return fail(ZipResult::ReadError, QStringLiteral("No archive is open."));
    // Numbered offsets count over the concatenation of all pieces, so only disk 0 is valid.
    if (m_layout == Layout::Numbered) {
        if (disk != 0)
            return fail(ZipResult::CorruptData,
                        QStringLiteral("The archive names a disk it does not have."));
        const auto whole = static_cast<std::int64_t>(offset) + m_shift;
        // upper_bound finds the first piece starting after whole, and the piece before it holds
        // the position. For example, with starts 0, 100 and 200, whole 150 gives m_disk 1 and
        // m_offset 50. A position past the total lands in the last piece, and advance then reports
        // that the archive ends too early.
        const auto it =
            std::upper_bound(m_parts.begin(), m_parts.end(), whole,
                             [](std::int64_t value, const Part &p) { return value < p.start; });
        m_disk = static_cast<int>(std::distance(m_parts.begin(), it)) - 1;
        m_offset = whole - m_parts[static_cast<std::size_t>(std::max(m_disk, 0))].start;
        if (m_disk < 0)
            m_disk = 0;
        return ZipResult::Success;
    }
    if (disk >= static_cast<std::uint32_t>(partCount()))
        return fail(ZipResult::CorruptData,
                    QStringLiteral("The archive names a disk it does not have."));
    m_disk = static_cast<int>(disk);
    // The shift is added only for Single. Split offsets are used exactly as given.
    m_offset = static_cast<std::int64_t>(offset) + (m_layout == Layout::Single ? m_shift : 0);
    return ZipResult::Success;
}

ZipResult ZipPartSet::read(char *data, std::int64_t size)
{
    return advance(data, size);
}

ZipResult ZipPartSet::skip(std::int64_t size)
{
    return advance(nullptr, size);
}

// Moves forward across parts; copies the bytes passed when `data` is given.
ZipResult ZipPartSet::advance(char *data, std::int64_t size)
{
    // For example, with part 0 of size 100, m_offset 90 and a read of 30, 10 bytes come from part
    // 0. The offset then reaches 100, so the read moves to disk 1 at offset 0 and takes the other
    // 20 bytes there.
    while (size > 0) {
        if (const ZipResult r = openPart(m_disk); r != ZipResult::Success)
            return r;
        const std::int64_t partSize = m_parts[static_cast<std::size_t>(m_disk)].size;
        // This also handles a seek that lands past the end of a part.
        if (m_offset >= partSize) {
            if (m_disk + 1 >= partCount())
                return fail(ZipResult::CorruptData, QStringLiteral("The archive ends too early."));
            ++m_disk;
            m_offset = 0;
            continue;
        }
        const std::int64_t n = std::min(size, partSize - m_offset);
        // skip() passes nullptr, so only the position moves. Parts are still opened, so a missing
        // one is asked for even while skipping.
        if (data) {
            if (!readHere(data, n))
                return fail(ZipResult::ReadError,
                            QStringLiteral("Cannot read %1.").arg(m_file->fileName()));
            data += n;
        }
        m_offset += n;
        size -= n;
    }
    return ZipResult::Success;
}

// Reads n bytes of the open part at the read position, small reads through the window.
bool ZipPartSet::readHere(char *data, std::int64_t n)
{
    const int fd = m_file->handle();
    if (m_offset >= m_windowStart && m_offset + n <= m_windowStart + m_window.size()) {
        std::memcpy(data, m_window.constData() + (m_offset - m_windowStart),
                    static_cast<std::size_t>(n));
        return true;
    }
    // Large reads go straight to the caller's buffer and leave the window as it is.
    if (n > WindowedRead)
        return readAt(fd, m_offset, data, n);
    const std::int64_t partSize = m_parts[static_cast<std::size_t>(m_disk)].size;
    // The window is cut to the part's remaining bytes. For example, a 100 KiB part read at 90 KiB
    // gives a 10 KiB window. advance keeps n within those bytes, so the copy below stays inside
    // the window.
    m_window.resize(static_cast<qsizetype>(std::min(WindowSize, partSize - m_offset)));
    if (!readAt(fd, m_offset, m_window.data(), m_window.size())) {
        m_window = QByteArray(); // a part shorter than it was: the bytes asked for alone
        return readAt(fd, m_offset, data, n);
    }
    // The window's start is recorded only after the window was read in full.
    m_windowStart = m_offset;
    std::memcpy(data, m_window.constData(), static_cast<std::size_t>(n));
    return true;
}

} // namespace quorin::zip
