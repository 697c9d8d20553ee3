#include "engine/ZipArchiveTester.h"

#include "zip/ZipReader.h"
#include "zip/ZipReaderEvents.h"

namespace quorin::engine {

namespace {

class TestEvents : public zip::ZipReaderEvents
{
public:
    TestEvents(const std::function<void(const ArchiveTester::Progress &)> &progress,
               const std::function<bool(int)> &insertDisk)
        : m_progress(progress), m_insertDisk(insertDisk)
    {
    }
    bool insertDisk(int diskNumber, const QString &) override { return m_insertDisk && m_insertDisk(diskNumber); }
    void progress(const zip::ZipProgress &p) override
    {
        if (m_progress)
            m_progress({static_cast<std::uint64_t>(std::max<std::int64_t>(0, p.filesProcessed)), p.bytesProcessed,
                        p.bytesTotal});
    }

private:
    const std::function<void(const ArchiveTester::Progress &)> &m_progress;
    const std::function<bool(int)> &m_insertDisk;
};

} // namespace

ZipArchiveTester::ZipArchiveTester() = default;
ZipArchiveTester::~ZipArchiveTester() = default;

zip::ZipResult ZipArchiveTester::test(const QString &archivePath, const QString &password,
                           const std::function<void(const Progress &)> &progress,
                           const std::function<bool(int diskNumber)> &insertDisk)
{
    zip::ZipReader reader;
    TestEvents events(progress, insertDisk);
    reader.setEvents(&events);
    if (!password.isEmpty())
        reader.setPassword(password);
    m_current = &reader;
    m_abort = false;
    zip::ZipResult result = reader.open(archivePath);
    if (result == zip::ZipResult::Success && !m_abort)
        result = reader.test();
    if (m_abort && result == zip::ZipResult::Success)
        result = zip::ZipResult::Aborted;
    m_current = nullptr;
    return result;
}

void ZipArchiveTester::abort()
{
    m_abort = true;
    if (m_current)
        m_current->abort();
}

} // namespace quorin::engine
