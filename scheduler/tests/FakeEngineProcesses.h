#pragma once
// Engine processes for the tests: nothing is started; each start is recorded and "runs"
// until the test ends it.

#include "job/cScheduleRun.h"

#include <set>
#include <vector>

namespace quorin::test {

class FakeEngineProcesses : public cScheduleRun::EngineProcesses
{
public:
    struct Started
    {
        QString program;
        QStringList arguments;
    };

    std::optional<qint64> Start(const QString &program, const QStringList &arguments) override
    {
        if (failStart)
            return std::nullopt;
        started.push_back(Started{program, arguments});
        const qint64 id = qint64(started.size());
        running.insert(id);
        return id;
    }
    bool IsRunning(qint64 id) override { return running.contains(id); }
    void Stop(qint64 id) override { stopped.push_back(id); }

    // The job names started, in order (the part after the launch token and "*").
    QStringList jobs() const
    {
        QStringList names;
        for (const Started &s : started)
            names << s.arguments.value(0).section(QLatin1Char('*'), 1);
        return names;
    }
    void endAll() { running.clear(); }

    std::vector<Started> started;
    std::set<qint64> running;
    std::vector<qint64> stopped;
    bool failStart = false;
};

} // namespace quorin::test
