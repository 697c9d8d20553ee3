#pragma once
// The one class that moves a job between the job library and the seven property pages (and
// the dialogs that belong to them), both ways, and shows the banner of a step. It keeps no job
// data: between Load and Save every value lives in the pages. It checks nothing; the window
// runs the pages' checks before Save.
//
// Where the stored record and the pages cannot say the same thing, the conversions are:
//  - selection lines go to the exclude list when their switches end in " /EXCLUDE" (peeled
//    off the end like every switch), so a folder named "EXCLUDE" stays an include;
//  - a CD/DVD job selects the writer of its stored drive, when the page lists it;
//  - the run-once date travels as a date;
//  - KeepVersions and KeepDays outside 1..7 show as the nearest of 1 and 7;
//  - a job without time stamps shows "Keep all versions" chosen, so ticking "Store backup
//    with timestamp" alone keeps all versions;
//  - a stored password the key cannot read stays stored as long as the page leaves its box
//    empty.

#include "jobeditor/pages/PageInterfaces.h"

#include "job/cJobSchedule.h"

#include "kit/ImageLists.h"
#include "kit/PageBanner.h"

#include <QString>

namespace quorin::jobeditor {

class cBackupUI
{
public:
    // Saves into the job store at `databasePath` (the data folder's when empty).
    explicit cBackupUI(QString databasePath = QString());

    // Fills the pages and their dialogs from a stored entry.
    void Load(const cJobSchedule &entry, JobPages &pages) const;
    // Stores the pages as a new job (the wizard) or over the stored job of the name page's
    // name (the editor); nothing is stored unless the whole entry is. Throws JobStoreError,
    // also when the job is no longer stored under that name; InvalidJobName; KeyFileMissing.
    void Save(bool isNewJob, JobPages &pages) const;
    // The pages' values written into an entry: every field Save writes, except the commit.
    static void WritePages(JobPages &pages, cJobSchedule &entry);

    // The banner of a wizard step (2..10; the editor's tabs use 2, 4, 5, 7, 8, 9, 10):
    // icon, title and description. Another step changes nothing.
    void DisplayTitle(int step, kit::PageBanner &banner) const;

private:
    QString m_databasePath;
    kit::cVBALImageList m_banners; // 24 x 24, by key: "NAME", "SOURCE", ...
};

} // namespace quorin::jobeditor
