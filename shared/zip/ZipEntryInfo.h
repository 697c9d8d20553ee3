#pragma once
// One entry of an archive as its central directory describes it.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorin::zip {

enum class ZipEncryption : std::uint8_t {
    None = 0,
    Traditional = 1,
    Aes128 = 2,
    Aes192 = 3,
    Aes256 = 4,
    Unsupported = 9
};

struct ZipEntryInfo
{
    QString name;           // as stored, "/" separated; folders end in "/"
    std::uint64_t size = 0; // uncompressed
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;
    // Extended timestamp or NTFS time when present, else the DOS time; in UTC, so a list of
    // many entries costs no look-up of the local zone each (toLocalTime() where shown).
    QDateTime modified;
    std::optional<std::uint32_t> unixMode; // st_mode bits when the archive was made on Unix
    bool encrypted = false;
    ZipEncryption encryption = ZipEncryption::None;
    std::uint16_t method =
        0; // the real compression method (under AES, the one named by its extra field)
    bool isDirectory = false;
    bool isSymlink = false;

    // Where the entry lives and how it is framed.
    std::uint32_t diskNumber = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint16_t flags = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t aesVendorVersion = 0;
};

} // namespace quorin::zip
