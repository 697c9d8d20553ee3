#pragma once
// The values of the job editor's and the wizard's pages and the stored codes they stand for,
// both ways and range-checked: a page value or a stored code outside its range gives
// std::nullopt, and the caller leaves the job (or the page) as it is.
//
//  - Destination page `Destination`: 0 folder, 1 FTP server, 2 CD/DVD, 3 removable disk,
//    -1 none selected <-> DestinationKind 1..4 (code = page value + 1).
//  - Split dialogs ("Split backup file", "Use available space", the size list position 0..10)
//    <-> SplitCode, by destination kind: folder jobs 0 or 1..11 (the available-space option is
//    not read), FTP jobs always 20, CD/DVD jobs 0, 1..11 or 20, removable-disk jobs always 0.
//    The unit list position 0..2 ("Bytes", "KB", "MB") is the SplitMetric code.
//  - Schedule page `OnDemand` and `ScheduleType` (0 Once, 1 Daily, 2 Weekly, 3 Monthly) <->
//    ScheduleKind (0 on demand, 1 daily, 2 weekly, 3 monthly, 4 once); `OnDemand` wins.
//
// Nothing here throws.

#include "core/ValueCodes.h"

#include <cstdint>
#include <optional>

namespace quorin::PageValues {

// ---- destination kind ----
std::optional<DestinationKind> destinationKind(int destinationPage);
std::optional<int> destinationPage(std::int64_t destinationKindCode);

// ---- split code and unit ----
// Entries of the split dialog's size list: "1.2 MB" (0) .. "CD-ROM (700 MB)" (9), "Other" (10).
inline constexpr int SplitSizeCount = 11;
inline constexpr int OtherSizeIndex = 10;

struct SplitChoice
{
    bool split = false;          // "Split backup file" ticked
    bool availableSpace = false; // "Use available space" selected (else "Fixed size")
    int sizeIndex = 0;           // the size list position; not read when availableSpace or !split
    bool operator==(const SplitChoice &) const = default;
};

// The code a job of that kind stores for the dialog's state; std::nullopt for a size list
// position outside 0..10 where it is read.
std::optional<SplitCode> splitCode(DestinationKind kind, const SplitChoice &choice);
// The dialog's state for a stored code: 0 not split, 1..11 fixed size at position code - 1,
// 20 available space (the size list keeps its position); std::nullopt for any other number.
std::optional<SplitChoice> splitChoice(std::int64_t splitCodeNumber);

std::optional<SplitMetric> splitMetric(int unitIndex);
std::optional<int> unitIndex(std::int64_t splitMetricCode);

// ---- schedule kind ----
struct ScheduleChoice
{
    bool onDemand = true;
    int scheduleType = 0; // 0 Once, 1 Daily, 2 Weekly, 3 Monthly; not read when onDemand
    bool operator==(const ScheduleChoice &) const = default;
};

std::optional<ScheduleKind> scheduleKind(const ScheduleChoice &choice);
// For kind 0 the schedule type is left at 0 ("Once"), the page's initial frequency.
std::optional<ScheduleChoice> scheduleChoice(std::int64_t scheduleKindCode);

} // namespace quorin::PageValues
