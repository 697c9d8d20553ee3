#pragma once
// An entry of the archive as the writer's stages hand it on: planned on the caller's thread,
// read and compressed in pieces by the piece pool's workers (its worker state under the pool's
// lock), written by the writer, and then freed or planned again on the caller's thread.

#include "zip/WinZipAes.h"
#include "zip/ZipBzip2Joiner.h"
#include "zip/ZipCrypto.h"
#include "zip/ZipPiecePool.h"
#include "zip/ZipRecords.h"
#include "zip/ZipSourceFile.h"
#include "zip/ZipWriter.h"
#include "zip/ZipWriterSettings.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace quorin::zip {

// What a look at a file found that changes whenever the file does. The file read is the one
// looked at when, once every piece of it is read, the open file still matches it.
struct LookStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t statusChanged = 0;
    std::int32_t modifiedNs = 0;
    std::int32_t statusChangedNs = 0;

    static LookStamp of(const struct stat &info)
    {
        return {static_cast<std::uint64_t>(info.st_dev),
                static_cast<std::uint64_t>(info.st_ino),
                static_cast<std::int64_t>(info.st_mtim.tv_sec),
                static_cast<std::int64_t>(info.st_ctim.tv_sec),
                static_cast<std::int32_t>(info.st_mtim.tv_nsec),
                static_cast<std::int32_t>(info.st_ctim.tv_nsec)};
    }
    // A file that cannot tell what it is now counts as unchanged.
    bool matches(ZipSourceFile &file, std::uint64_t size) const
    {
        struct stat now
        {
        };
        if (!file.status(now))
            return true;
        const LookStamp stamp = of(now);
        return stamp.device == device && stamp.inode == inode &&
               static_cast<std::uint64_t>(now.st_size) == size && stamp.modified == modified &&
               stamp.modifiedNs == modifiedNs && stamp.statusChanged == statusChanged &&
               stamp.statusChangedNs == statusChangedNs;
    }
};

// An entry of the archive, from its planning until it is written.
struct ZipWriterEntry
{
    enum class Kind { File, Link, Folder };

    QString sourcePath;
    // The entry's name: the proposed one (normalized when it is needed) unless the handler
    // gave another; a folder's with its "/".
    const ZipWriterSource *input = nullptr;
    QString entryName;
    Kind kind = Kind::File;
    QByteArray linkTarget; // a link's contents, read when planned
    ZipEntryRecord record; // what the headers will say
    std::uint64_t plannedSize = 0;
    LookStamp looked;           // a file's, with plannedSize its size
    std::int64_t pieceSize = 0; // size of its pieces
    int pieceCount = 1;
    bool inPieces = false;
    bool dropped = false; // a later file of the same name replaces it
    bool replaces = false;
    QByteArray random;     // AES salt or traditional header bytes
    std::uint32_t crc = 0; // of the data, also where the record carries none (AES)
    // Events of an entry written while the planning went on, told once it is over: bits of
    // ZipEventQueue::Event.
    int eventsDue = 0;

    // Worker state, guarded by the piece pool's lock.
    std::unique_ptr<ZipSourceFile> file;
    bool openTried = false;
    bool failed = false;
    bool changed = false;
    int piecesRead = 0;
    std::vector<ZipPiece *> pieces;
    int nextSequential = 0;
    bool sequentialBusy = false;
    std::unique_ptr<ZipBzip2Joiner> joiner;
    std::unique_ptr<ZipCrypto> crypto;
    std::unique_ptr<WinZipAesEncryptor> aes;
};

// The name an entry is proposed under, without leading slashes; the file's name when nothing
// is left.
inline QString normalizedName(const QString &proposed, const QString &sourcePath)
{
    QString name = proposed;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QFileInfo(sourcePath).fileName();
    return name;
}

inline std::optional<AesStrength> aesStrengthOf(ZipEncryption encryption)
{
    switch (encryption) {
    case ZipEncryption::Aes128:
        return AesStrength::Aes128;
    case ZipEncryption::Aes192:
        return AesStrength::Aes192;
    case ZipEncryption::Aes256:
        return AesStrength::Aes256;
    default:
        return std::nullopt;
    }
}

} // namespace quorin::zip
