#include "zip/ZipEntryWriter.h"

namespace quorin::zip {

ZipResult ZipEntryWriter::writeLocalHeader(ZipEntryRecord &record)
{
    m_header.resize(0);
    record.appendLocalHeader(m_header);
    ZipResult result = m_sink.keepTogether(m_header.size());
    const ZipSink::Position at = m_sink.position();
    record.disk = at.disk;
    record.offset = at.offset;
    if (result == ZipResult::Success)
        result = m_sink.write(m_header);
    return result;
}

ZipResult ZipEntryWriter::writeFolder(ZipEntryRecord &record)
{
    const ZipResult result = writeLocalHeader(record);
    if (result == ZipResult::Success)
        list(record);
    return result;
}

ZipResult ZipEntryWriter::writeEnd(const QByteArray &comment)
{
    ZipEndRecord end;
    end.entries = m_central.count();
    // The first record decides the part where the directory starts.
    ZipResult result = ZipResult::Success;
    m_central.walk([&](const char *, qsizetype size) {
        result = m_sink.keepTogether(size);
        return false;
    });
    if (result != ZipResult::Success)
        return result;
    const ZipSink::Position start = m_sink.position();
    end.centralDisk = start.disk;
    end.centralOffset = start.offset;
    // Parts only follow each other: the records on the last part are those since it began.
    std::uint32_t disk = start.disk;
    std::uint64_t onDisk = 0;
    const bool walked = m_central.walk([&](const char *record, qsizetype size) {
        result = m_sink.keepTogether(size);
        if (result != ZipResult::Success)
            return false;
        if (m_sink.position().disk != disk) {
            disk = m_sink.position().disk;
            onDisk = 0;
        }
        ++onDisk;
        result = m_sink.write(record, size);
        return result == ZipResult::Success;
    });
    if (result != ZipResult::Success)
        return result;
    if (!walked) // the records set aside in a temporary file could not be read back
        return ZipResult::WriteError;
    end.centralSize = m_sink.position().logical - start.logical;
    end.comment = comment;
    end.comment.truncate(0xFFFF);

    // Placed whole in one part; the part it lands in decides the counts.
    end.lastDisk = m_sink.position().disk;
    QByteArray bytes = end.encode();
    if (const ZipResult r = m_sink.keepTogether(bytes.size()); r != ZipResult::Success)
        return r;
    end.lastDisk = m_sink.position().disk;
    end.zip64EndOffset = m_sink.position().offset;
    end.entriesOnLastDisk = end.lastDisk == disk ? onDisk : 0;
    bytes = end.encode();
    return m_sink.write(bytes);
}

} // namespace quorin::zip
