#pragma once
// The run's test of a finished archive: reads every entry and checks it.

#include "zip/ZipResult.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace quorin::engine {

class ArchiveTester
{
public:
    struct Progress
    {
        std::uint64_t files = 0;
        std::uint64_t bytesDone = 0;
        std::uint64_t bytesTotal = 0;
    };
    virtual ~ArchiveTester() = default;
    // The archive module's result (Success = good) and, through progress, its reports.
    // insertDisk asks for the medium with part diskNumber (from 1, the last part too) of a
    // spanned archive and answers whether it is in place.
    virtual zip::ZipResult test(const QString &archivePath, const QString &password,
                                const std::function<void(const Progress &)> &progress,
                                const std::function<bool(int diskNumber)> &insertDisk) = 0;
    // Stops a test under way (it then fails).
    virtual void abort() = 0;
};

} // namespace quorin::engine
