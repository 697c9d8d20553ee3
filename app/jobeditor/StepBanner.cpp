/*
 * Maps a wizard step number to its banner text and icon key through a fixed table. The chosen row
 * is shown on a page banner, using an image list that the constructor fills once at 24 pixels.
 */
#include "jobeditor/StepBanner.h"

#include "kit/BannerIcons.h"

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

// Step 6 has no row, so DisplayTitle leaves the banner as it was for that step. The icon column
// names keys of m_banners, and steps 3 and 4 share "SOURCE".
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

StepBanner::StepBanner()
{
    kit::FillBannerImageList(m_banners, BannerIconSize);
}

void StepBanner::DisplayTitle(int step, kit::PageBanner &banner) const
{
    // A linear search on the step field; the first row with that number is shown.
    const auto shown = std::find_if(BannerSteps.begin(), BannerSteps.end(),
                                    [step](const BannerStep &b) { return b.step == step; });
    // An unknown step returns before showPage, so the banner keeps its previous icon and text.
    if (shown == BannerSteps.end())
        return;
    banner.showPage(m_banners, QLatin1String(shown->icon), QLatin1String(shown->title),
                    QLatin1String(shown->description));
}

} // namespace quorin::jobeditor
