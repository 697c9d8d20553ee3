#pragma once
// The value codes that travel between the programs, stored on jobs and sent in messages.
// The numbers are fixed: stored jobs, catalogs and messages depend on them.
//
// fromCode<Enum>(number) is the one range-checked way from a stored or sent number to a code:
// std::nullopt for a number that is no code of that kind. Readers never cast a number into an
// enum themselves, so a value out of range is seen instead of changing behaviour silently.
//
// Nothing here throws.

#include <array>
#include <cstdint>
#include <optional>

namespace quorin {

// Outcome of a backup run or a restore.
enum class ResultCode : std::int32_t {
    Success = 0,
    DriveMissing = 40,
    Aborted = 1505,
    ArchiveNotFound = 1524,
    NothingToRestore = 1528,
    DiskInsertAborted = 1529,
    Failed = 1999,
};

// Stored on the schedule entry with the run's message; any other value shows no result.
enum class LastRunStatus : std::int32_t {
    Failure = -1,
    None = 0,
    Success = 1,
};

enum class DestinationKind : std::int32_t {
    Folder = 1,
    FtpServer = 2,
    CdDvd = 3,
    RemovableDisk = 4,
};

enum class BackupMethod : std::int32_t {
    Copy = 0,
    Full = 1,
    Differential = 2,
    Incremental = 3,
};

enum class ScheduleKind : std::int32_t {
    OnDemand = 0,
    Daily = 1,
    Weekly = 2,
    Monthly = 3,
    Once = 4,
};

enum class CompressionLevel : std::int32_t {
    StoreOnly = 1,
    Fastest = 2,
    Normal = 3,
    MaximumPortable = 4,
    MaximumEnhanced = 5,
};

enum class EncryptionMethod : std::int32_t {
    None = 0,
    ZipCrypto = 1,
    Aes128 = 2,
    Aes192 = 3,
    Aes256 = 4,
};

// 1..10 are the listed sizes, 11 the user's own size, 20 "use the available space" (spanning).
enum class SplitCode : std::int32_t {
    None = 0,
    Size1_2MB = 1,
    Size1_44MB = 2,
    Size2_88MB = 3,
    Size3MB = 4,
    Size4MB = 5,
    Size5MB = 6,
    Zip100 = 7,
    Zip250 = 8,
    Cd640 = 9,
    Cd700 = 10,
    Other = 11,
    AvailableSpace = 20,
};

// Unit of a job's own split size (SplitOtherMetric).
enum class SplitMetric : std::int32_t {
    Bytes = 0,
    KB = 1,
    MB = 2,
};

enum class TimeStampMode : std::int32_t {
    Off = 0,
    KeepAll = 1,
    KeepVersions = 2,
    KeepDays = 3,
};

// The desktop generation whose behaviour the suite shows; 8 on Linux (see cOSVersion).
enum class WindowsVersionCode : std::int32_t {
    Code7 = 7,
    XP = 8,
    Server2003 = 9,
};

constexpr std::int32_t toInt(auto code)
{
    return static_cast<std::int32_t>(code);
}

// Every code of each kind that is stored on a job, in ascending order.
template <typename Enum> struct ValidCodes;

template <> struct ValidCodes<DestinationKind>
{
    static constexpr std::array values = {DestinationKind::Folder, DestinationKind::FtpServer,
                                          DestinationKind::CdDvd, DestinationKind::RemovableDisk};
};

template <> struct ValidCodes<BackupMethod>
{
    static constexpr std::array values = {BackupMethod::Copy, BackupMethod::Full,
                                          BackupMethod::Differential, BackupMethod::Incremental};
};

template <> struct ValidCodes<ScheduleKind>
{
    static constexpr std::array values = {ScheduleKind::OnDemand, ScheduleKind::Daily,
                                          ScheduleKind::Weekly, ScheduleKind::Monthly,
                                          ScheduleKind::Once};
};

template <> struct ValidCodes<CompressionLevel>
{
    static constexpr std::array values = {
        CompressionLevel::StoreOnly, CompressionLevel::Fastest, CompressionLevel::Normal,
        CompressionLevel::MaximumPortable, CompressionLevel::MaximumEnhanced};
};

template <> struct ValidCodes<EncryptionMethod>
{
    static constexpr std::array values = {EncryptionMethod::None, EncryptionMethod::ZipCrypto,
                                          EncryptionMethod::Aes128, EncryptionMethod::Aes192,
                                          EncryptionMethod::Aes256};
};

template <> struct ValidCodes<SplitCode>
{
    static constexpr std::array values = {
        SplitCode::None,          SplitCode::Size1_2MB, SplitCode::Size1_44MB,
        SplitCode::Size2_88MB,    SplitCode::Size3MB,   SplitCode::Size4MB,
        SplitCode::Size5MB,       SplitCode::Zip100,    SplitCode::Zip250,
        SplitCode::Cd640,         SplitCode::Cd700,     SplitCode::Other,
        SplitCode::AvailableSpace};
};

template <> struct ValidCodes<SplitMetric>
{
    static constexpr std::array values = {SplitMetric::Bytes, SplitMetric::KB, SplitMetric::MB};
};

template <> struct ValidCodes<TimeStampMode>
{
    static constexpr std::array values = {TimeStampMode::Off, TimeStampMode::KeepAll,
                                          TimeStampMode::KeepVersions, TimeStampMode::KeepDays};
};

template <typename Enum> constexpr std::optional<Enum> fromCode(std::int64_t number)
{
    for (const Enum code : ValidCodes<Enum>::values) {
        if (toInt(code) == number)
            return code;
    }
    return std::nullopt;
}

} // namespace quorin
