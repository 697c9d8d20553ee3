#pragma once
// A scripted burner for tests: it shows what a pseudo-drive cannot (a disc too small, a burn
// failing midway, a burner that never finishes, states in any order). Each status() poll
// moves the running job one step along its plan. It records what it was asked to do, and it
// keeps what its disc's last session holds: a burn that does not import the previous session
// hides every file burned before, as on a real disc.

#include "burner/DiscBurner.h"

#include <QList>
#include <QMap>
#include <QQueue>

namespace quorin {

class FakeDiscBurner final : public DiscBurner
{
public:
    enum class Ending { Success, Failure, Never };

    struct BurnPlan
    {
        bool accepted = true; // startBurn's answer
        QList<BurnerState> states{BurnerState::Preparing, BurnerState::Writing,
                                  BurnerState::Writing,
                                  BurnerState::ClosingTrack}; // one per poll, then the ending
        Ending ending = Ending::Success; // Never: the last state stays for ever
        QString error = QStringLiteral("The burn failed.");
        bool readsBack = true; // false: what it wrote reads back damaged
    };

    struct ErasePlan
    {
        bool starts = true;
        int polls = 2; // polls spent erasing before the ending
        Ending ending = Ending::Success;
    };

    FakeDiscBurner();

    // Script.
    void setWriters(const QList<BurnerDevice> &writers) { m_writers = writers; }
    // A new disc: the medium every later reading answers, holding nothing.
    void setMedia(const DiscMedia &media);
    // Media answered by the next readings, one each; the last one stays.
    void queueMedia(const DiscMedia &media) { m_media.enqueue(media); }
    // Plans for the next burns, one each; without one a burn succeeds.
    void queueBurn(const BurnPlan &plan) { m_burnPlans.enqueue(plan); }
    void queueErase(const ErasePlan &plan) { m_erasePlans.enqueue(plan); }

    // Record.
    const QList<BurnRequest> &burnRequests() const { return m_requests; }
    // The names in a folder of the disc's last session.
    QStringList namesOnDisc(const QString &folderName) const;
    int eraseStarts() const { return m_eraseStarts; }
    int aborts() const { return m_aborts; }
    int polls() const { return m_polls; }

    QList<BurnerDevice> writers() override { return m_writers; }
    bool selectWriter(const QString &driveText) override;
    QString selectedDriveText() const override { return m_driveText; }
    DiscMedia media() override;
    bool startErase() override;
    bool startBurn(const BurnRequest &request) override;
    BurnerStatus status() override;
    void abort() override;
    std::optional<QList<DiscFile>> filesInFolder(const QString &folderName) override;
    bool holdsCopyOf(const QString &folderName, const QString &localPath) override;

private:
    struct StoredFile
    {
        QString name;
        QByteArray bytes;
    };
    using Session = QMap<QString, QList<StoredFile>>; // by folder
    static QString folderKey(const QString &folderName);

    DiscMedia &currentMedia();
    bool refuse(BurnerJob job, const QString &error);
    void finish(bool ok, const QString &error);

    QList<BurnerDevice> m_writers;
    QString m_driveText;
    QQueue<DiscMedia> m_media;
    QQueue<BurnPlan> m_burnPlans;
    QQueue<ErasePlan> m_erasePlans;
    QList<BurnRequest> m_requests;
    int m_eraseStarts = 0;
    int m_aborts = 0;
    int m_polls = 0;

    BurnerStatus m_status;
    Session m_lastSession;
    Session m_burning; // the session the running burn writes
    BurnPlan m_burn;
    ErasePlan m_erase;
    bool m_finalize = false;
    int m_step = 0;
    bool m_aborting = false;
};

} // namespace quorin
