#pragma once
// Parts of the transfer tests: a run that records what it sends and reports (on a clock that
// sleeps no time), and a burner handle that keeps a scripted burner reachable by the test.
#include "engine/RunContext.h"

#include "testsupport/SteppingClock.h"

#include "burner/tests/FakeDiscBurner.h"
#include "ipc/IpcMessage.h"

#include <QRegularExpression>

#include <functional>
#include <memory>

namespace quorin::test {

// Records what a run would send and report; answers "destprob" through `answer`.
class RecordingRun : public engine::RunContext
{
public:
    QString name;
    QStringList messages;
    QStringList report;
    SteppingClock engineClock;
    std::function<bool(const QStringList &fields)> answer = [](const QStringList &) {
        return false;
    };

    explicit RecordingRun(const QString &jobName) : name(jobName) {}
    const QString &jobName() const override { return name; }
    void sendMessage(const QString &text) override { messages << text; }
    bool askDestination(const QStringList &fields) override
    {
        messages << IpcMessage::compose(IpcWords::DestProb, QStringList{name} + fields);
        return answer(fields);
    }
    void reportLine(const QString &text) override { report << text; }
    Clock &clock() override { return engineClock; }

    // The messages without the progress reports.
    QStringList words() const
    {
        QStringList kept;
        for (const QString &m : messages)
            if (!m.startsWith(IpcWords::CdWriteProgress + QLatin1Char('|')))
                kept << m;
        return kept;
    }
    QStringList progress() const
    {
        return messages.filter(QRegularExpression(QStringLiteral("^cdwriteprogress\\|")));
    }
};

// Hands the driver a burner while the test keeps it; beforeBurn sees every burn asked for,
// onAccepted every burn the burner took.
class SharedBurner final : public DiscBurner
{
public:
    explicit SharedBurner(std::shared_ptr<DiscBurner> burner) : m_burner(std::move(burner)) {}
    std::function<void(const BurnRequest &)> beforeBurn;
    std::function<void(const BurnRequest &)> onAccepted;

    QList<BurnerDevice> writers() override { return m_burner->writers(); }
    bool selectWriter(const QString &driveText) override
    {
        return m_burner->selectWriter(driveText);
    }
    QString selectedDriveText() const override { return m_burner->selectedDriveText(); }
    DiscMedia media() override { return m_burner->media(); }
    bool startErase() override { return m_burner->startErase(); }
    bool startBurn(const BurnRequest &request) override
    {
        if (beforeBurn)
            beforeBurn(request);
        const bool accepted = m_burner->startBurn(request);
        if (accepted && onAccepted)
            onAccepted(request);
        return accepted;
    }
    BurnerStatus status() override { return m_burner->status(); }
    void abort() override { m_burner->abort(); }
    std::optional<QList<DiscFile>> filesInFolder(const QString &folderName) override
    {
        return m_burner->filesInFolder(folderName);
    }
    bool holdsCopyOf(const QString &folderName, const QString &localPath) override
    {
        return m_burner->holdsCopyOf(folderName, localPath);
    }

private:
    std::shared_ptr<DiscBurner> m_burner;
};

inline DiscMedia discWith(qint64 freeBytes, DiscStatus status = DiscStatus::Blank,
                          bool simulate = true, bool erasable = true)
{
    DiscMedia m;
    m.status = status;
    m.erasable = erasable;
    m.canSimulate = simulate;
    m.freeBytes = freeBytes;
    m.profile = QStringLiteral("CD-RW");
    return m;
}

} // namespace quorin::test
