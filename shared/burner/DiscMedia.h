#pragma once
// What the selected writer holds.

#include <QString>
#include <QtGlobal>

namespace quorin {

enum class DiscStatus : int {
    NoDisc = 0, // no drive, or no medium in it
    Blank = 1,
    Appendable = 2, // holds sessions and takes more
    Closed = 3,     // finalized or full
    Unusable = 4,   // a medium the writer cannot write
};

struct DiscMedia
{
    static constexpr qint64 BlockSize = 2048;

    DiscStatus status = DiscStatus::NoDisc;
    bool erasable = false;    // a rewritable medium that can be blanked
    bool canSimulate = false; // a test burn (simulated write) is possible
    qint64 freeBytes = 0;
    QString profile; // the medium's kind as the drive names it ("DVD+RW", "stdio file")

    // The writer holds a disc that takes a new session.
    bool usable() const { return status == DiscStatus::Blank || status == DiscStatus::Appendable; }
    qint64 freeBlocks() const { return freeBytes / BlockSize; }
    // A part fits only when it is strictly smaller than the free room.
    bool hasRoomFor(qint64 bytes) const { return bytes < freeBytes; }
};

// A file on a disc, by its name in its folder.
struct DiscFile
{
    QString name;
    qint64 size = 0;
    bool operator==(const DiscFile &) const = default;
};

} // namespace quorin
