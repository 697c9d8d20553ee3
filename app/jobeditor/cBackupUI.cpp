#include "jobeditor/cBackupUI.h"

#include "jobeditor/JobTransfer.h"

#include "kit/BannerIcons.h"

#include "job/cJobStore.h"

#include <QLabel>

#include <algorithm>
#include <array>

namespace quorin::jobeditor {

namespace {

constexpr int BannerIconSize = 24;

struct BannerStep
{
    int step;
    const char *title;
    const char *description;
    const char *icon;
};

constexpr std::array<BannerStep, 8> BannerSteps = {{
    {2, "Backup Name", "You can specify backup name and backup description.", "NAME"},
    {3, "What to Back Up", "You can specify the items you want to back up.", "SOURCE"},
    {4, "What to Back Up (Specify Folders/Files)",
     "You can specify folders and files you want to back up.", "SOURCE"},
    {5, "Where to Back Up", "Your backup files are stored in the destination you specify.", "DEST"},
    {7, "How to Back Up",
     "You can choose backup method and compression level that fits your needs.", "METHOD"},
    {8, "Backup Protection", "You can protect your backup files by encrypting the files.",
     "ENCRYPTION"},
    {9, "When to Back Up",
     "You can run your backup on demand or you create a schedule to run your backup later.",
     "SCHEDULE"},
    {10, "Backup Report", "You can specify reports that will be produced during backup process.",
     "REPORT"},
}};

} // namespace

// The banner icons come from the install folder's icon files; a missing one is drawn.
cBackupUI::cBackupUI(QString databasePath) : m_databasePath(std::move(databasePath))
{
    kit::FillBannerImageList(m_banners, BannerIconSize);
}

void cBackupUI::Load(const cJobSchedule &entry, JobPages &pages) const
{
    const cBackupJob &job = entry.Job();
    transfer::loadName(job, pages.name);
    transfer::loadDestination(job, pages.destination);
    transfer::loadMethod(job, pages.method);
    transfer::loadTimeStamp(job, pages.method.TimeStamp());
    transfer::loadSplit(job, pages.destination);
    transfer::loadEncryption(job, pages.encryption);
    transfer::loadReport(job, pages.report);
    transfer::loadSource(job, pages.source);
    transfer::loadSchedule(entry, pages.schedule);
}

void cBackupUI::WritePages(JobPages &pages, cJobSchedule &entry)
{
    const cFileSelection selection = transfer::selectionOf(pages.source);
    cBackupJob job = entry.Job();
    transfer::writeName(pages.name, job);
    transfer::writeMethod(pages.method, pages.encryption, job);
    job.setFileSelection(selection);
    transfer::writeDestination(pages.destination, job);
    transfer::writeTimeStamp(pages.method, job);
    transfer::writeEncryption(pages.encryption, job);
    transfer::writeSplit(pages.destination, job);
    transfer::writeReport(pages.report, job);
    entry.setJob(job);
    transfer::writeSchedule(pages.schedule, entry);
    entry.setEdited(1);
}

void cBackupUI::Save(bool isNewJob, JobPages &pages) const
{
    cJobStore store(m_databasePath.isEmpty() ? cJobStore::DefaultDatabasePath() : m_databasePath);
    cJobSchedule entry;
    if (!isNewJob) {
        const QString name = pages.name.JobName();
        auto stored = store.GetSchedule(name, true);
        if (!stored)
            throw JobStoreError(QStringLiteral("The backup job \"%1\" is no longer stored: it was "
                                               "deleted or renamed while it was open here.")
                                    .arg(name)
                                    .toStdString());
        entry = std::move(*stored);
    }
    WritePages(pages, entry);
    store.SaveSchedule(entry, true);
}

void cBackupUI::DisplayTitle(int step, kit::PageBanner &banner) const
{
    const auto shown = std::find_if(BannerSteps.begin(), BannerSteps.end(),
                                    [step](const BannerStep &b) { return b.step == step; });
    if (shown == BannerSteps.end())
        return;
    banner.showPage(m_banners, QLatin1String(shown->icon), QLatin1String(shown->title),
                    QLatin1String(shown->description));
}

} // namespace quorin::jobeditor
