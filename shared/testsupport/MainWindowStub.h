#pragma once
// Stands in for the main window in engine tests: holds the endpoint "Quorin Ferrovale",
// records every message the engine sends, answers "destprob" as told and can react to any
// message (for example with "abortbackup").

#include "ipc/InterProc.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quorin::test {

class MainWindowStub : public QObject
{
    Q_OBJECT

public:
    enum class DestProbAnswer { Retry, Cancel, Silent };

    MainWindowStub();

    // Texts received from the engine, in order.
    const QStringList &messages() const { return m_messages; }
    // Only the texts whose word is `word`.
    QStringList messagesWith(const QString &word) const;
    void clear() { m_messages.clear(); }

    // How each "destprob" is answered; with Retry, before answering, beforeRetry runs
    // (the place to change the medium).
    DestProbAnswer destProbAnswer = DestProbAnswer::Retry;
    std::function<void(const QString &text)> beforeRetry;
    // Called for every message after it is recorded.
    std::function<void(const QString &text)> onMessage;

    void sendToEngine(const QString &text);
    // Lets events run until a message with the word arrives (true) or the time is up.
    bool waitFor(const QString &word, std::chrono::milliseconds timeout);

private:
    void received(const QString &sender, const QString &text);

    InterProc m_endpoint;
    QStringList m_messages;
};

} // namespace quorin::test
