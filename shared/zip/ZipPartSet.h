#pragma once
// The files an archive is stored in, read as one stream of (disk, offset) positions.
//
// - Single: one file. A prefix (the self-restoring stub) is allowed; `shift` is added to
//   every offset when the archive's offsets count from the start of the zip data.
// - Split: the standard split layout, "name.z01", "name.z02", ... and the last part
//   "name.zip"; disk n lives in part n + 1. A spanned set has the same parts on several
//   media: a part that is not there is asked for through ZipReaderEvents::insertDisk.
// - Numbered: "name.zip.001", "name.zip.002", ...: one archive cut into pieces, read as
//   their concatenation (disk 0).
// Only the part being read is held open, so media can be swapped between parts.

#include "zip/ZipResult.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace quorin::zip {

class ZipReaderEvents;

class ZipPartSet
{
public:
    enum class Layout { Single, Split, Numbered };

    ZipPartSet();
    ~ZipPartSet();
    ZipPartSet(const ZipPartSet &) = delete;
    ZipPartSet &operator=(const ZipPartSet &) = delete;

    void setEvents(ZipReaderEvents *events) { m_events = events; }

    ZipResult openSingle(const QString &path);
    ZipResult openSplit(const QString &lastPartPath, int partCount);
    // firstPath ends in ".001"; every numbered part up to the highest present must exist.
    ZipResult openNumbered(const QString &firstPath);
    void close();

    Layout layout() const { return m_layout; }
    int partCount() const { return static_cast<int>(m_parts.size()); }
    QString partPath(int disk) const;
    // Size of the last disk (the whole stream for Single and Numbered).
    std::int64_t lastDiskSize() const;
    void setShift(std::int64_t shift) { m_shift = shift; }
    std::int64_t shift() const { return m_shift; }

    // Positions the stream; reading then continues across part boundaries.
    ZipResult seek(std::uint32_t disk, std::uint64_t offset);
    // Reads exactly size bytes or fails (CorruptData at the end of the last part).
    ZipResult read(char *data, std::int64_t size);
    ZipResult skip(std::int64_t size);
    QString errorText() const { return m_errorText; }

private:
    ZipResult advance(char *data, std::int64_t size);
    bool readHere(char *data, std::int64_t n);
    struct Part
    {
        QString path;
        std::int64_t size = -1; // known once the part was opened
        std::int64_t start = 0; // Numbered: offset of this piece in the whole stream
    };

    ZipResult openPart(int index);
    ZipResult fail(ZipResult result, const QString &text);

    Layout m_layout = Layout::Single;
    std::vector<Part> m_parts;
    ZipReaderEvents *m_events = nullptr;
    std::unique_ptr<QFile> m_file;
    int m_openIndex = -1;
    int m_disk = 0;            // index into m_parts of the read position
    std::int64_t m_offset = 0; // offset within that part
    std::int64_t m_shift = 0;
    QString m_errorText;
    // Bytes of the open part read ahead, from m_windowStart on.
    QByteArray m_window;
    std::int64_t m_windowStart = 0;
};

} // namespace quorin::zip
