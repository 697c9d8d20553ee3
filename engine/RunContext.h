#pragma once
// What the transfers and the shadow copy may use of a run: its messages, the
// destination-problem wait, its report and its clock.

#include "core/Clock.h"

#include <QString>
#include <QStringList>

namespace quorin::engine {

class RunContext
{
public:
    virtual ~RunContext() = default;
    virtual const QString &jobName() const = 0;
    // Sends one message to the main window.
    virtual void sendMessage(const QString &text) = 0;
    // Sends "destprob" with the fields after the job name and waits for the answer:
    // true = retry, false = cancel or no answer within 20 rounds of 1 second.
    virtual bool askDestination(const QStringList &fieldsAfterJob) = 0;
    // One report line, with the report's line prefix in front of it.
    virtual void reportLine(const QString &text) = 0;
    virtual Clock &clock() = 0;
};

} // namespace quorin::engine
