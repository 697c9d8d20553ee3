#pragma once
// The one mapping between a stored job and the draft the job editor and the wizard edit, both
// ways, one group of fields per row of the job's field table. Both functions are pure: they
// read and write no store and no widget; the window checks the draft before it is written.
//
// Where the stored record and the pages cannot say the same thing:
//  - selection lines go to the exclude list when their switches end in " /EXCLUDE" (peeled
//    off the end like every switch), so a folder named "EXCLUDE" stays an include;
//  - KeepVersions and KeepDays outside 1..7 show as the nearest of 1 and 7;
//  - a folder job stored with "use available space" shows its split dialog unticked;
//  - a value the pages cannot show leaves what they show; a draft value that is no code of its
//    field leaves the stored field;
//  - a stored password the key cannot read stays stored as long as the page leaves its box
//    empty;
//  - a job that no longer goes to an FTP server keeps no FTP host, user, password or folder.

#include "jobeditor/JobValues.h"

#include "job/cJobSchedule.h"

namespace quorin::jobeditor::cBackupUI {

// The stored entry as the pages show it, over what they show now (`shown`): fields the entry
// does not set (the weekdays of clear bits, the other kind's split dialog, ...) stay as shown.
JobValues Values(const cJobSchedule &entry, JobValues shown);

// Writes the draft into an entry (a new one, or the stored one of an edit): every field the
// pages carry, and Edited. Fields a kind does not write keep their values.
void WriteValues(const JobValues &values, cJobSchedule &entry);

} // namespace quorin::jobeditor::cBackupUI
