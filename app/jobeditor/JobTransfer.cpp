/*
 * Copies a stored job into the editor's pages (load) and copies the pages back into cBackupJob and
 * cJobSchedule (write). Codes go through PageValues; a code with no mapping leaves the page or the
 * job as it was. CD options are stored as the text "1" or "0", while report, shadow-copy and
 * verify flags are stored as the bytes 1 or 0. Kept versions and days are list positions 0 to 6 on
 * the page and counts 1 to 7 in the job.
 */
#include "jobeditor/JobTransfer.h"

#include "core/PageValues.h"
#include "core/SelectionEntry.h"

#include <algorithm>

namespace quorin::jobeditor::transfer {

namespace {

constexpr int FewestKept = 1;
constexpr int MostKept = 7; // the lists hold "1" to "7"

int flagOf(const QString &text)
{
    // Only "1", after trimming, reads as 1; empty text, "true" or "2" all read as 0.
    return text.trimmed() == QStringLiteral("1") ? 1 : 0;
}

QString flagText(int value)
{
    return value == 1 ? QStringLiteral("1") : QStringLiteral("0");
}

std::uint8_t byteOf(int value)
{
    // Only 1 becomes 1; any other value, such as 2 or -1, is stored as 0.
    return value == 1 ? 1 : 0;
}

// A count of kept versions or days as its list position, within the list.
int keptPosition(int count)
{
    // Out-of-range counts are pinned: 0 gives position 0, 3 gives 2, 9 gives 6.
    return std::clamp(count, FewestKept, MostKept) - 1;
}

std::uint8_t keptCount(int position)
{
    // The inverse of keptPosition, clamped: position -1 gives 1, 2 gives 3, 10 gives 7.
    return static_cast<std::uint8_t>(std::clamp(position + 1, FewestKept, MostKept));
}

// The writer's drive: the text behind the first "," of its name; empty without one.
QString driveOfWriter(const QString &writerName)
{
    // Only the first comma splits the name: "Writer A,/dev/sr0" gives "/dev/sr0", and "a,b,c"
    // gives "b,c".
    const qsizetype comma = writerName.indexOf(QLatin1Char(','));
    return comma < 0 ? QString() : writerName.mid(comma + 1);
}

// Monday first; writeSchedule relies on this order for the days[0..6] it passes to SetWeeklyDays.
const Qt::DayOfWeek WeekDays[] = {Qt::Monday, Qt::Tuesday,  Qt::Wednesday, Qt::Thursday,
                                  Qt::Friday, Qt::Saturday, Qt::Sunday};

std::uint8_t dayBit(Qt::DayOfWeek day)
{
    switch (day) {
    case Qt::Monday:
        return cJobSchedule::Monday;
    case Qt::Tuesday:
        return cJobSchedule::Tuesday;
    case Qt::Wednesday:
        return cJobSchedule::Wednesday;
    case Qt::Thursday:
        return cJobSchedule::Thursday;
    case Qt::Friday:
        return cJobSchedule::Friday;
    case Qt::Saturday:
        return cJobSchedule::Saturday;
    case Qt::Sunday:
        return cJobSchedule::Sunday;
    }
    // No weekday reaches this; a 0 bit matches no stored day.
    return 0;
}

} // namespace

// ------------------------------------------------------------------ load

void loadName(const cBackupJob &job, NamePage &page)
{
    page.setJobName(job.JobName());
    page.setJobDescription(job.JobDescription());
}

void loadDestination(const cBackupJob &job, DestinationPage &page)
{
    // A destination kind with no page value leaves the whole page untouched.
    const auto value = PageValues::destinationPage(toInt(job.DestinationKind()));
    if (!value)
        return;
    page.setDestination(*value);
    const DestinationKind kind = job.DestinationKind();
    if (kind == DestinationKind::RemovableDisk)
        page.setRemovableDrive(job.DestinationPath());
    // The folder and FTP boxes are set to empty for jobs of other kinds.
    page.setDestFolder(kind == DestinationKind::Folder ? job.DestinationPath() : QString());
    const bool ftp = kind == DestinationKind::FtpServer;
    page.setFTPHost(ftp ? job.FTPHost() : QString());
    page.setFTPPortNum(ftp ? job.FTPPortNum() : QString());
    page.setFTPUserID(ftp ? job.FTPUserID() : QString());
    page.setFTPPassword(ftp ? job.FTPPassword() : QString());
    page.setFTPFolder(ftp ? job.FTPFolder() : QString());
    // The CD writer and CD options are loaded only for CD jobs.
    if (kind != DestinationKind::CdDvd)
        return;
    page.SelectCDBurnerDrive(job.CDBurnerDrive());
    page.setTestBeforeWritingCD(flagOf(job.TestBeforeWritingCD()));
    page.setUsePacketWritingSoftware(flagOf(job.UsePacketWritingSoftware()));
    AdvancedCDDialog &cd = page.AdvancedCD();
    cd.setEraseCD(flagOf(job.EraseCD()));
    cd.setFinalizeCD(flagOf(job.FinalizeCD()));
    cd.setMultipleSessions(flagOf(job.MultipleSessions()));
    cd.setUseBURN(flagOf(job.UseBURN()));
}

void loadMethod(const cBackupJob &job, MethodPage &page)
{
    page.setMethod(toInt(job.Method()));
    page.setShadowCopy(job.ShadowCopy());
    page.setCompressionLevel(toInt(job.CompressionLevel()));
    page.setVerifyBackup(job.VerifyBackup());
    page.setSelfRestore(job.SelfRestore());
}

void loadTimeStamp(const cBackupJob &job, TimeStampDialog &dialog)
{
    switch (job.TimeStampMode()) {
    case TimeStampMode::KeepAll:
        dialog.setTimeStamp(1);
        dialog.setKeepAll(true);
        break;
    case TimeStampMode::KeepVersions:
        dialog.setTimeStamp(1);
        dialog.setKeepVersion(true);
        dialog.setHowMany(keptPosition(job.KeepVersions()));
        break;
    case TimeStampMode::KeepDays:
        dialog.setTimeStamp(1);
        dialog.setKeepDays(true);
        dialog.setHowLong(keptPosition(job.KeepDays()));
        break;
    case TimeStampMode::Off:
        // "Keep all versions" stays chosen, so ticking the box alone means keep all.
        dialog.setTimeStamp(0);
        dialog.setKeepAll(true);
        break;
    }
}

void loadSplit(const cBackupJob &job, DestinationPage &page)
{
    const bool folder = job.DestinationKind() == DestinationKind::Folder;
    // A folder job uses the folder split dialog; every other kind uses the CD split dialog.
    SplitDialog &dialog = folder ? page.SplitFolder() : page.SplitCD();
    const auto choice = PageValues::splitChoice(toInt(job.SplitCode()));
    // Splitting to the available space exists only on the CD dialog, so a folder job with that
    // choice loads with splitting off.
    if (!choice || !choice->split || (folder && choice->availableSpace)) {
        dialog.setSplit(0);
        return;
    }
    dialog.setSpanningAvailable(!folder);
    dialog.setSplit(1);
    if (choice->availableSpace) {
        dialog.setAvailableSpace(true);
        return;
    }
    dialog.setFixedSize(true);
    dialog.setSizeIndex(choice->sizeIndex);
    dialog.setOtherSize(job.SplitOtherSize());
    // An unmapped unit code leaves the dialog's unit as it was.
    if (const auto unit = PageValues::unitIndex(toInt(job.SplitOtherMetric())))
        dialog.setMetricIndex(*unit);
}

void loadEncryption(const cBackupJob &job, EncryptionPage &page)
{
    // An unencrypted job only clears Secured; the page's method and password are not touched.
    if (job.EncryptionMethod() == EncryptionMethod::None) {
        page.setSecured(false);
        return;
    }
    page.setSecured(true);
    page.setEncryptionMethod(toInt(job.EncryptionMethod()));
    page.setPassword(job.Password());
}

void loadReport(const cBackupJob &job, ReportPage &page)
{
    page.setRptListBackup(job.RptListBackup());
    page.setRptListNotBackup(job.RptListNotBackup());
    page.setRptError(job.RptError());
    page.setRptWarning(job.RptWarning());
    page.setRptSummary(job.RptSummary());
}

void loadSource(const cBackupJob &job, SourcePage &page)
{
    const cFileSelection &selection = job.FileSelection();
    // Include entries come before exclude entries in one list, which then builds the graphical
    // selection.
    page.AddListSource(selection.IncludeEntries() + selection.ExcludeEntries());
    page.PutSelectedFilesGraphicalMode();
}

void loadSchedule(const cJobSchedule &entry, SchedulePage &page)
{
    const ScheduleKind kind = entry.ScheduleKind();
    const auto choice = PageValues::scheduleChoice(toInt(kind));
    if (!choice)
        return;
    page.setOnDemand(choice->onDemand);
    if (choice->onDemand)
        return;
    page.setScheduleType(choice->scheduleType);
    // A stored date is used only for a one-time job and only when it is valid; otherwise the page
    // keeps its own date.
    if (kind == ScheduleKind::Once && entry.DateRunAtOnce().isValid())
        page.setDateRunAtOnce(entry.DateRunAtOnce());
    page.setStartTime(entry.StartTime());
    if (kind == ScheduleKind::Weekly) {
        // Days whose bit is set are ticked; days whose bit is clear are not changed here.
        for (const Qt::DayOfWeek day : WeekDays)
            if (entry.WeeklyDays() & dayBit(day))
                page.setWeekday(day, 1);
    } else if (kind == ScheduleKind::Monthly) {
        page.setDayOfMonth(entry.DayOfMonth());
    }
}

// ------------------------------------------------------------------ write

cFileSelection selectionOf(SourcePage &page)
{
    cFileSelection selection;
    for (const QString &line : page.GetListSource()) {
        // Each line is classed by SelectionEntry::parse; lines that are not exclusions are added
        // as inclusions.
        if (SelectionEntry::parse(line).exclude)
            selection.AddExclude(line);
        else
            selection.AddInclude(line);
    }
    return selection;
}

void writeName(const NamePage &page, cBackupJob &job)
{
    job.setJobName(page.JobName());
    job.setJobDescription(page.JobDescription());
}

void writeMethod(const MethodPage &page, const EncryptionPage &encryption, cBackupJob &job)
{
    if (const auto method = fromCode<BackupMethod>(page.Method()))
        job.setMethod(*method);
    job.setShadowCopy(byteOf(page.ShadowCopy()));
    job.setVerifyBackup(byteOf(page.VerifyBackup()));
    const int cipher = encryption.EncryptionMethod();
    // With encryption on and a code other than 0 or 1, SelfRestore is stored as 0 whatever the
    // page says.
    const bool aes = encryption.Secured() && cipher != 0 && cipher != 1;
    job.setSelfRestore(aes ? 0 : byteOf(page.SelfRestore()));
    if (const auto level = fromCode<CompressionLevel>(page.CompressionLevel()))
        job.setCompressionLevel(*level);
}

void writeDestination(DestinationPage &page, cBackupJob &job)
{
    const auto kind = PageValues::destinationKind(page.Destination());
    if (!kind)
        return;
    job.setDestinationKind(*kind);
    // A job that no longer goes to an FTP server keeps no FTP account (no stale password).
    if (*kind != DestinationKind::FtpServer)
        for (auto setter :
             {&cBackupJob::setFTPHost, &cBackupJob::setFTPPortNum, &cBackupJob::setFTPUserID,
              &cBackupJob::setFTPPassword, &cBackupJob::setFTPFolder})
            (job.*setter)(QString());
    switch (*kind) {
    case DestinationKind::Folder:
        job.setDestinationPath(page.DestFolder());
        break;
    case DestinationKind::FtpServer:
        job.setDestinationPath(QString());
        job.setFTPHost(page.FTPHost());
        job.setFTPPortNum(page.FTPPortNum());
        job.setFTPUserID(page.FTPUserID());
        // An empty box does not replace a stored password that could not be read; a typed password
        // always replaces it.
        if (!(job.FTPPasswordUnreadable() && page.FTPPassword().isEmpty()))
            job.setFTPPassword(page.FTPPassword());
        job.setFTPFolder(page.FTPFolder());
        break;
    case DestinationKind::CdDvd: {
        // The drive taken from the writer's name is stored both as the burner drive and as the
        // destination path.
        const QString drive = driveOfWriter(page.CDDrive());
        job.setCDBurnerDrive(drive);
        job.setDestinationPath(drive);
        job.setTestBeforeWritingCD(flagText(page.TestBeforeWritingCD()));
        job.setUsePacketWritingSoftware(flagText(page.UsePacketWritingSoftware()));
        const AdvancedCDDialog &cd = page.AdvancedCD();
        job.setEraseCD(flagText(cd.EraseCD()));
        job.setFinalizeCD(flagText(cd.FinalizeCD()));
        job.setMultipleSessions(flagText(cd.MultipleSessions()));
        job.setUseBURN(flagText(cd.UseBURN()));
        break;
    }
    case DestinationKind::RemovableDisk:
        job.setDestinationPath(page.RemovableDrive());
        break;
    }
}

void writeTimeStamp(MethodPage &page, cBackupJob &job)
{
    const TimeStampDialog &dialog = page.TimeStamp();
    const int method = page.Method();
    // Differential and Incremental always store Off, as does an unticked box; when the box is
    // ticked but no keep option is chosen, the mode is left as stored.
    if (method == toInt(BackupMethod::Differential) || method == toInt(BackupMethod::Incremental) ||
        dialog.TimeStamp() != 1) {
        job.setTimeStampMode(TimeStampMode::Off);
    } else if (dialog.KeepAll()) {
        job.setTimeStampMode(TimeStampMode::KeepAll);
    } else if (dialog.KeepVersion()) {
        job.setTimeStampMode(TimeStampMode::KeepVersions);
        job.setKeepVersions(keptCount(dialog.HowMany()));
    } else if (dialog.KeepDays()) {
        job.setTimeStampMode(TimeStampMode::KeepDays);
        job.setKeepDays(keptCount(dialog.HowLong()));
    }
}

void writeEncryption(const EncryptionPage &page, cBackupJob &job)
{
    if (!page.Secured()) {
        job.setEncryptionMethod(EncryptionMethod::None);
        job.setPassword(QString());
        return;
    }
    if (const auto method = fromCode<EncryptionMethod>(page.EncryptionMethod()))
        job.setEncryptionMethod(*method);
    // As with the FTP password: an unreadable stored password survives an empty box.
    if (!(job.PasswordUnreadable() && page.Password().isEmpty()))
        job.setPassword(page.Password());
}

void writeSplit(DestinationPage &page, cBackupJob &job)
{
    const auto kind = PageValues::destinationKind(page.Destination());
    if (!kind)
        return;
    const SplitDialog &dialog =
        *kind == DestinationKind::CdDvd ? page.SplitCD() : page.SplitFolder();
    const PageValues::SplitChoice choice{dialog.Split() != 0, dialog.AvailableSpace(),
                                         dialog.SizeIndex()};
    const auto code = PageValues::splitCode(*kind, choice);
    if (!code)
        return;
    job.setSplitCode(*code);
    // With no split or an available-space split, the stored other size and metric are left as they
    // were.
    if (*code == SplitCode::None || *code == SplitCode::AvailableSpace)
        return;
    job.setSplitOtherSize(dialog.OtherSize());
    if (const auto metric = PageValues::splitMetric(dialog.MetricIndex()))
        job.setSplitOtherMetric(*metric);
}

void writeReport(const ReportPage &page, cBackupJob &job)
{
    job.setRptListBackup(byteOf(page.RptListBackup()));
    job.setRptListNotBackup(byteOf(page.RptListNotBackup()));
    job.setRptError(byteOf(page.RptError()));
    job.setRptWarning(byteOf(page.RptWarning()));
    job.setRptSummary(byteOf(page.RptSummary()));
}

void writeSchedule(const SchedulePage &page, cJobSchedule &entry)
{
    const auto kind = PageValues::scheduleKind({page.OnDemand(), page.ScheduleType()});
    if (!kind)
        return;
    entry.setScheduleKind(*kind);
    if (*kind == ScheduleKind::OnDemand)
        return;
    // Only a one-time schedule stores a date.
    if (*kind == ScheduleKind::Once)
        entry.setDateRunAtOnce(page.DateRunAtOnce());
    entry.setStartTime(page.StartTime());
    if (*kind == ScheduleKind::Weekly) {
        bool days[7];
        for (int i = 0; i < 7; ++i)
            days[i] = page.Weekday(WeekDays[i]) != 0;
        // days[] follows WeekDays, so its arguments run Monday through Sunday.
        entry.SetWeeklyDays(days[0], days[1], days[2], days[3], days[4], days[5], days[6]);
    } else if (*kind == ScheduleKind::Monthly) {
        // The page's day is pinned to 1–31: 0 becomes 1 and 40 becomes 31.
        entry.setDayOfMonth(static_cast<std::uint8_t>(std::clamp(page.DayOfMonth(), 1, 31)));
    }
}

} // namespace quorin::jobeditor::transfer
