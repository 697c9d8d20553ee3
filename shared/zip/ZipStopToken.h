#pragma once
// The one flag that stops a run of the writer: set by ZipWriter::abort() (from any thread or an
// event handler) or by the run itself when it is left early (a handler threw). Every stage and
// thread of the run looks at it; none clears it: ZipWriter::run does, before a run starts.

#include <atomic>

namespace quorin::zip {

class ZipStopToken
{
public:
    explicit ZipStopToken(std::atomic<bool> &flag) : m_flag(flag) {}
    bool stopped() const { return m_flag.load(); }
    void stop() { m_flag.store(true); }

private:
    std::atomic<bool> &m_flag;
};

} // namespace quorin::zip
