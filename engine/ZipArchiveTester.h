/*
 * The ArchiveTester for zip archives. m_current points at the reader of a running test() and is
 * null between tests, so abort() reaches a reader only while one runs.
 */
#pragma once
// The archive module's reader as the run's archive test.

#include "engine/ArchiveTester.h"

namespace quorin::zip {
class ZipReader;
}

namespace quorin::engine {

class ZipArchiveTester : public ArchiveTester
{
public:
    ZipArchiveTester();
    ~ZipArchiveTester() override;
    zip::ZipResult test(const QString &archivePath, const QString &password,
                        const std::function<void(const Progress &)> &progress,
                        const std::function<bool(int diskNumber)> &insertDisk) override;
    void abort() override;

private:
    zip::ZipReader *m_current = nullptr;
    bool m_abort = false;
};

} // namespace quorin::engine
