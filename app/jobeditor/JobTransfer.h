#pragma once
// cBackupUI's field mapping, one group of fields at a time: `load...` fills a page from the
// stored record, `write...` writes the page's values into the record. A page value that is no
// code of its field (a position out of range) leaves the field as it was.

#include "jobeditor/pages/PageInterfaces.h"

#include "job/cJobSchedule.h"

namespace quorin::jobeditor::transfer {

void loadName(const cBackupJob &job, NamePage &page);
void loadDestination(const cBackupJob &job, DestinationPage &page);
void loadMethod(const cBackupJob &job, MethodPage &page);
void loadTimeStamp(const cBackupJob &job, TimeStampDialog &dialog);
void loadSplit(const cBackupJob &job, DestinationPage &page);
void loadEncryption(const cBackupJob &job, EncryptionPage &page);
void loadReport(const cBackupJob &job, ReportPage &page);
void loadSource(const cBackupJob &job, SourcePage &page);
void loadSchedule(const cJobSchedule &entry, SchedulePage &page);

cFileSelection selectionOf(SourcePage &page);
void writeName(const NamePage &page, cBackupJob &job);
void writeMethod(const MethodPage &page, const EncryptionPage &encryption, cBackupJob &job);
void writeDestination(DestinationPage &page, cBackupJob &job);
void writeTimeStamp(MethodPage &page, cBackupJob &job);
void writeEncryption(const EncryptionPage &page, cBackupJob &job);
void writeSplit(DestinationPage &page, cBackupJob &job);
void writeReport(const ReportPage &page, cBackupJob &job);
void writeSchedule(const SchedulePage &page, cJobSchedule &entry);

} // namespace quorin::jobeditor::transfer
