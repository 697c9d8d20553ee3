#pragma once
// Zip format constants and little-endian helpers shared by the writer and the reader:
// record signatures, extra-field ids, DOS date/time conversion and the layout of the
// texts that a self-restoring archive carries for its stub.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include "core/LocalTime.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace quorin::zip::format {

// Record signatures.
constexpr std::uint32_t LocalHeaderSig = 0x04034b50;
constexpr std::uint32_t CentralHeaderSig = 0x02014b50;
constexpr std::uint32_t DataDescriptorSig = 0x08074b50;
constexpr std::uint32_t SplitMarkerSig = 0x08074b50; // first 4 bytes of a split or spanned set
constexpr std::uint32_t SinglePartMarkerSig =
    0x30304b50; // "PK00": a split set that fitted in one part
constexpr std::uint32_t Zip64EndSig = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSig = 0x07064b50;
constexpr std::uint32_t EndOfCentralSig = 0x06054b50;

// Fixed record sizes (without variable parts).
constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int Zip64EndSize = 56;
constexpr int Zip64LocatorSize = 20;
constexpr int EndOfCentralSize = 22;

// Extra fields.
constexpr std::uint16_t Zip64ExtraId = 0x0001;
constexpr std::uint16_t ExtendedTimestampId = 0x5455; // flags byte, then 32-bit Unix times
constexpr std::uint16_t AesExtraId = 0x9901;

// General-purpose flags.
constexpr std::uint16_t FlagEncrypted = 0x0001;
constexpr std::uint16_t FlagDeflateMaximum = 0x0002;
constexpr std::uint16_t FlagDeflateFast = 0x0004;
constexpr std::uint16_t FlagDeflateSuperFast = 0x0006;
constexpr std::uint16_t FlagDataDescriptor = 0x0008;
constexpr std::uint16_t FlagUtf8 = 0x0800;

// Compression methods.
constexpr std::uint16_t MethodStore = 0;
constexpr std::uint16_t MethodDeflate = 8;
constexpr std::uint16_t MethodBzip2 = 12;
constexpr std::uint16_t MethodAes = 99;

// "Version needed to extract" values.
constexpr std::uint16_t VersionDefault = 10;
constexpr std::uint16_t VersionDeflate = 20;
constexpr std::uint16_t VersionZip64 = 45;
constexpr std::uint16_t VersionBzip2 = 46;
constexpr std::uint16_t VersionAes = 51;
// "Version made by": host 3 (Unix) in the high byte, format 6.3 in the low byte.
constexpr std::uint16_t VersionMadeByUnix = (3 << 8) | 63;

constexpr std::uint32_t Max16 = 0xFFFF;
constexpr std::uint32_t Max32 = 0xFFFFFFFFu;

inline std::uint16_t get16(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t get32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::uint64_t get64(const char *p)
{
    return static_cast<std::uint64_t>(get32(p)) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

// Little-endian fields appended in one go.
inline void putLittle(QByteArray &out, std::uint64_t v, int bytes)
{
    char b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(b, bytes);
}

inline void put16(QByteArray &out, std::uint16_t v)
{
    putLittle(out, v, 2);
}

inline void put32(QByteArray &out, std::uint32_t v)
{
    putLittle(out, v, 4);
}

inline void put64(QByteArray &out, std::uint64_t v)
{
    putLittle(out, v, 8);
}

struct DosDateTime
{
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// Local date and time in the DOS form, clamped to what it can hold: 1 January 1980
// 00:00:00 to 31 December 2107 23:59:58, in steps of two seconds.
inline DosDateTime toDosDateTime(const QDateTime &moment)
{
    QDateTime local = moment.toLocalTime();
    const QDateTime first(QDate(1980, 1, 1), QTime(0, 0, 0));
    const QDateTime last(QDate(2107, 12, 31), QTime(23, 59, 58));
    if (!local.isValid() || local < first)
        local = first;
    else if (local > last)
        local = last;
    const QDate d = local.date();
    const QTime t = local.time();
    DosDateTime out;
    out.date = static_cast<std::uint16_t>(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    out.time = static_cast<std::uint16_t>((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return out;
}

// The same from a Unix time, without a QDateTime: the writer converts the date of every file.
inline DosDateTime toDosDateTime(std::int64_t unixSeconds)
{
    const std::optional<LocalTime::Fields> local = LocalTime::fieldsOf(unixSeconds);
    DosDateTime out;
    if (!local || local->year < 1980) {
        out.date = static_cast<std::uint16_t>((1 << 5) | 1);
        return out;
    }
    if (local->year > 2107) {
        out.date = static_cast<std::uint16_t>(((2107 - 1980) << 9) | (12 << 5) | 31);
        out.time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | (58 / 2));
        return out;
    }
    out.date =
        static_cast<std::uint16_t>(((local->year - 1980) << 9) | (local->month << 5) | local->day);
    out.time = static_cast<std::uint16_t>((local->hour << 11) | (local->minute << 5) |
                                          (local->second / 2));
    return out;
}

// The local date and time that DOS fields hold; invalid fields give 1 January 1980.
inline QDateTime fromDosDateTime(DosDateTime dos)
{
    const int year = 1980 + (dos.date >> 9);
    const int month = (dos.date >> 5) & 0x0F;
    const int day = dos.date & 0x1F;
    const int hour = dos.time >> 11;
    const int minute = (dos.time >> 5) & 0x3F;
    const int second = (dos.time & 0x1F) * 2;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0));
    return QDateTime(date, time);
}

// The 32-bit Unix time of the extended timestamp field, or nothing for a moment the field
// cannot hold (before 1970 or after 2038-01-19): readers then take the DOS date and time.
inline std::optional<std::uint32_t> toExtendedTime(std::int64_t unixSeconds)
{
    if (unixSeconds < 0 || unixSeconds > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(unixSeconds);
}

// The texts of a self-restoring archive's stub travel in the archive comment:
// the first line is SfxTextsTag, each further line "key=value" in UTF-8, lines
// separated by "\n". In a value, a line break is written "\n" and a backslash "\\".
inline constexpr char SfxTextsTag[] = "qorsfx-texts";
namespace sfxkey {
inline constexpr char OkButton[] = "button0";
inline constexpr char CancelButton[] = "button1";
inline constexpr char Title[] = "string1";
inline constexpr char Welcome[] = "message3";
inline constexpr char FolderPrompt[] = "message5";
inline constexpr char PasswordPrompt[] = "message6";
inline constexpr char AbortQuestion[] = "message9";
inline constexpr char Progress[] = "message12";
inline constexpr char DefaultPassword[] = "defaultpassword";
inline constexpr char IconFile[] = "iconfile";
} // namespace sfxkey

} // namespace quorin::zip::format
