/*
 * Tests a zip archive through zip::ZipReader. test() builds a reader, attaches a TestEvents object
 * that passes its disk prompts and progress on to the caller's callbacks, opens the archive and
 * then tests it. For the length of the call the reader is kept in m_current so that abort() can
 * reach it, and an abort seen at any point turns a successful result into Aborted.
 */
#include "engine/ZipArchiveTester.h"

#include "zip/ZipReader.h"
#include "zip/ZipReaderEvents.h"

namespace quorin::engine {

namespace {

// Holds references to test()'s reader and callbacks, so it is only used while that call runs.
class TestEvents : public zip::ZipReaderEvents
{
public:
    TestEvents(const zip::ZipReader &reader,
               const std::function<void(const ArchiveTester::Progress &)> &progress,
               const std::function<bool(int)> &insertDisk)
        : m_reader(reader), m_progress(progress), m_insertDisk(insertDisk)
    {}
    // The reader names the last part 0; the question names it by its real number.
    bool insertDisk(int diskNumber, const QString &) override
    {
        // Part 0 becomes the reader's part count: with three parts, disk 0 is asked for as 3. With
        // no part count the callback is not called and the answer is false.
        const int number = diskNumber > 0 ? diskNumber : m_reader.partCount();
        return m_insertDisk && number > 0 && m_insertDisk(number);
    }
    void progress(const zip::ZipProgress &p) override
    {
        // A negative files count is clamped to 0 before it becomes the unsigned count; nothing is
        // reported without a callback.
        if (m_progress)
            m_progress({static_cast<std::uint64_t>(std::max<std::int64_t>(0, p.filesProcessed)),
                        p.bytesProcessed, p.bytesTotal});
    }

private:
    const zip::ZipReader &m_reader;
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
    TestEvents events(reader, progress, insertDisk);
    reader.setEvents(&events);
    if (!password.isEmpty())
        reader.setPassword(password);
    m_current = &reader;
    // The flag is cleared at each test, so an abort() between two tests does not stop the next
    // one.
    m_abort = false;
    zip::ZipResult result = reader.open(archivePath);
    // An abort() that arrives while the archive opens keeps the test from starting.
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
