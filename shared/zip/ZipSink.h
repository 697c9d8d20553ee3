#pragma once
// Where the bytes of one archive go: a single file, split parts of a fixed size, or
// spanned media filled up to their free space. Every part is written under a temporary
// name beside its final one and gets its final name only once it is complete (a whole
// set only on commit), so a failed or aborted archive leaves no file that looks like one.

#include "zip/ZipOutputFile.h"
#include "zip/ZipResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorin::zip {

class ZipSink
{
public:
    enum class Mode { Single, Split, Spanned };

    struct Position
    {
        std::uint32_t disk = 0;    // part number, from 0
        std::uint64_t offset = 0;  // offset inside that part
        std::uint64_t logical = 0; // bytes written to the whole set
    };

    struct Options
    {
        Mode mode = Mode::Single;
        QString archivePath;
        std::int64_t partSize = 0;                              // Split
        std::function<std::int64_t(const QString &)> freeSpace; // Spanned
        std::function<bool(int diskNumber)> insertDisk;         // Spanned; false cancels
        std::shared_ptr<ZipOutputFileFactory> factory;
        bool splitMarker = true; // Split/Spanned: the set starts with the spanning signature
    };

    explicit ZipSink(Options options);
    ~ZipSink();
    ZipSink(const ZipSink &) = delete;
    ZipSink &operator=(const ZipSink &) = delete;

    ZipResult open();
    // The system's error number behind the first WriteError or DiskFull; 0 when there was none.
    int errorNumber() const { return m_errorNumber; }
    // Data: may run over into the next part.
    ZipResult write(const char *data, std::int64_t size);
    ZipResult write(const QByteArray &data) { return write(data.constData(), data.size()); }
    // A header or record: starts a new part first unless it fits whole in this one.
    ZipResult writeRecord(const QByteArray &record);
    // Makes sure the next size bytes land in one part.
    ZipResult keepTogether(std::int64_t size);

    Position position() const { return m_position; }
    // Goes back to an earlier position, dropping what followed. False when that is no
    // longer possible (a medium that was already replaced); the bytes then stay.
    bool rewind(const Position &to);

    bool isMultiPart() const { return m_options.mode != Mode::Single; }
    std::uint32_t partCount() const { return static_cast<std::uint32_t>(m_parts.size()); }

    // Finishes the last part and gives every part its final name.
    ZipResult commit();
    // Removes every file written so far (nothing once committed).
    void discard();

    // Final names: "name.z01", "name.z02", ... for part index 0, 1, ...; the last is the archive
    // path.
    static QString partPath(const QString &archivePath, std::uint32_t index);
    // Where part index is written by the process processId until it takes its final name:
    // ".<archive file name>.part<index + 1>-<processId>.tmp", hidden beside the archive.
    static QString hiddenPartPath(const QString &archivePath, std::uint32_t index,
                                  std::int64_t processId);

private:
    struct Part
    {
        QString tempPath;
        QString finalPath; // set once named
    };

    ZipResult startPart();
    ZipResult finishPart(bool last);
    ZipResult nextPart();
    ZipResult flush();
    ZipResult failure(int error);
    std::int64_t room() const;
    QString tempPathFor(std::uint32_t index) const;

    Options m_options;
    std::vector<Part> m_parts;
    std::unique_ptr<ZipOutputFile> m_file;
    QByteArray m_buffer;
    std::int64_t m_capacity = 0;
    Position m_position;
    ZipResult m_error = ZipResult::Success;
    int m_errorNumber = 0;
    bool m_committed = false;
};

} // namespace quorin::zip
