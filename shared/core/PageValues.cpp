/*
 * Converts between page values and stored codes with arithmetic offsets and fromCode range checks,
 * choosing the split code by destination kind.
 */
#include "core/PageValues.h"

namespace quorin::PageValues {

std::optional<DestinationKind> destinationKind(int destinationPage)
{
    // Page -1 (none) and other negatives give no kind; page 0 becomes code 1, the folder.
    return destinationPage < 0 ? std::nullopt
                               : fromCode<DestinationKind>(std::int64_t(destinationPage) + 1);
}

std::optional<int> destinationPage(std::int64_t destinationKindCode)
{
    const auto kind = fromCode<DestinationKind>(destinationKindCode);
    if (!kind)
        return std::nullopt;
    return toInt(*kind) - 1;
}

namespace {

std::optional<SplitCode> fixedSize(int sizeIndex)
{
    // Size positions 0..10 map to codes 1..11; position 3, for example, is code 4.
    if (sizeIndex < 0 || sizeIndex >= SplitSizeCount)
        return std::nullopt;
    return fromCode<SplitCode>(std::int64_t(sizeIndex) + 1);
}

} // namespace

std::optional<SplitCode> splitCode(DestinationKind kind, const SplitChoice &choice)
{
    switch (kind) {
    case DestinationKind::Folder:
        // A folder job ignores the available-space choice.
        return choice.split ? fixedSize(choice.sizeIndex) : SplitCode::None;
    case DestinationKind::FtpServer:
        return SplitCode::AvailableSpace;
    case DestinationKind::CdDvd:
        if (!choice.split)
            return SplitCode::None;
        return choice.availableSpace ? SplitCode::AvailableSpace : fixedSize(choice.sizeIndex);
    case DestinationKind::RemovableDisk:
        return SplitCode::None;
    }
    // Reached only for a kind value outside the four cases.
    return std::nullopt;
}

std::optional<SplitChoice> splitChoice(std::int64_t splitCodeNumber)
{
    const auto code = fromCode<SplitCode>(splitCodeNumber);
    if (!code)
        return std::nullopt;
    switch (*code) {
    case SplitCode::None:
        return SplitChoice{};
    case SplitCode::AvailableSpace:
        // Code 20 sets both flags and size position 0.
        return SplitChoice{true, true, 0};
    default:
        // Fixed sizes reverse the +1: code 5 gives position 4.
        return SplitChoice{true, false, toInt(*code) - 1};
    }
}

std::optional<SplitMetric> splitMetric(int unitIndex)
{
    return fromCode<SplitMetric>(unitIndex);
}

std::optional<int> unitIndex(std::int64_t splitMetricCode)
{
    const auto metric = fromCode<SplitMetric>(splitMetricCode);
    if (!metric)
        return std::nullopt;
    return toInt(*metric);
}

std::optional<ScheduleKind> scheduleKind(const ScheduleChoice &choice)
{
    if (choice.onDemand)
        return ScheduleKind::OnDemand;
    // Type 0 means Once, whose code is 4, because code 0 belongs to on demand.
    if (choice.scheduleType == 0)
        return ScheduleKind::Once;
    if (choice.scheduleType < 0 || choice.scheduleType > 3)
        return std::nullopt;
    // Types 1..3 are the daily, weekly and monthly codes themselves.
    return fromCode<ScheduleKind>(choice.scheduleType);
}

std::optional<ScheduleChoice> scheduleChoice(std::int64_t scheduleKindCode)
{
    const auto kind = fromCode<ScheduleKind>(scheduleKindCode);
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case ScheduleKind::OnDemand:
        return ScheduleChoice{true, 0};
    case ScheduleKind::Once:
        // Code 4 maps back to type 0, not 4.
        return ScheduleChoice{false, 0};
    default:
        return ScheduleChoice{false, toInt(*kind)};
    }
}

} // namespace quorin::PageValues
