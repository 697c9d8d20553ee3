#pragma once
// The entry writer: puts the records of an archive into its sink, in the order the entries are
// written. Called by whoever writes the entries, one thread at a time: the writer's thread while
// the planning goes on, the caller's thread otherwise and for the end records. It owns the list
// of central records, kept as each entry is done, and the room of the local header being made.
//
// An entry's local header is kept on one medium with nothing of it cut (writeLocalHeader): the
// one place where that rule lives for every entry, file or folder.

#include "zip/ZipRecords.h"
#include "zip/ZipResult.h"
#include "zip/ZipSink.h"

#include <QByteArray>

namespace quorin::zip {

class ZipEntryWriter
{
public:
    explicit ZipEntryWriter(ZipSink &sink) : m_sink(sink) {}
    ZipEntryWriter(const ZipEntryWriter &) = delete;
    ZipEntryWriter &operator=(const ZipEntryWriter &) = delete;

    // The local header of the entry, whole on one medium; the record learns where it starts.
    ZipResult writeLocalHeader(ZipEntryRecord &record);
    // The entry's data, as much as is ready, right after its header or the data before.
    ZipResult writeData(const QByteArray &bytes) { return m_sink.write(bytes); }
    // The data descriptor that follows an entry whose sizes were not known for its header.
    ZipResult writeDescriptor(const ZipEntryRecord &record)
    {
        return m_sink.writeRecord(record.dataDescriptor());
    }
    // A folder: its header is all there is of it (no data, never encrypted); listed at once.
    ZipResult writeFolder(ZipEntryRecord &record);
    // The entry is whole in the archive: its record goes to the central directory.
    void list(const ZipEntryRecord &record) { m_central.append(record); }

    // Where the next byte goes, and the way back there to take an entry out again: false when
    // the bytes since then are on a medium that was replaced.
    ZipSink::Position position() const { return m_sink.position(); }
    bool takeBack(const ZipSink::Position &to) { return m_sink.rewind(to); }

    // The central directory and the end records, once every entry is written.
    ZipResult writeEnd(const QByteArray &comment);

private:
    ZipSink &m_sink;
    ZipCentralDirectory m_central;
    QByteArray m_header; // the local header being written; its room stays for the next
};

} // namespace quorin::zip
