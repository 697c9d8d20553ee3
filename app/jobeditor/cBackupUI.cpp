/*
 * Converts between a stored schedule entry with its backup job and the editors' JobValues draft.
 * Values overwrites a copy of the shown draft group by group, so fields that the job's kind or
 * mode does not set keep their shown values. WriteValues applies each group's writer to a copy of
 * the entry's job, stores the copy, then writes the schedule and marks the entry edited. Blank
 * passwords over an unreadable stored one leave it in place.
 */
#include "jobeditor/cBackupUI.h"

#include "core/SelectionEntry.h"

#include <algorithm>

namespace quorin::jobeditor::cBackupUI {

namespace {

constexpr int FewestKept = 1;
constexpr int MostKept = 7; // the lists hold "1" to "7"

// Only "1", ignoring surrounding whitespace, reads as true; "0", empty or any other text is false.
bool flagOf(const QString &text)
{
    return text.trimmed() == QStringLiteral("1");
}

QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Out-of-range counts are pulled into the lists' range: 0 becomes 1 and 12 becomes 7.
int keptCount(int count)
{
    return std::clamp(count, FewestKept, MostKept);
}

// Monday .. Sunday, as the job stores them.
constexpr std::array<std::uint8_t, 7> DayBits = {
    cJobSchedule::Monday, cJobSchedule::Tuesday,  cJobSchedule::Wednesday, cJobSchedule::Thursday,
    cJobSchedule::Friday, cJobSchedule::Saturday, cJobSchedule::Sunday};

// ------------------------------------------------------------------ job -> values

void loadDestination(const cBackupJob &job, DestinationValues &d)
{
    // DestFolder and ftp are reset when the kind differs, while RemovableDrive, CDBurnerDrive and
    // the CD flags keep what the shown draft holds.
    const DestinationKind kind = job.DestinationKind();
    d.kind = kind;
    if (kind == DestinationKind::RemovableDisk)
        d.RemovableDrive = job.DestinationPath();
    d.DestFolder = kind == DestinationKind::Folder ? job.DestinationPath() : QString();
    d.ftp = kind == DestinationKind::FtpServer
                ? FtpAccount{job.FTPHost(), job.FTPPortNum(), job.FTPUserID(), job.FTPPassword(),
                             job.FTPFolder()}
                : FtpAccount{};
    if (kind != DestinationKind::CdDvd)
        return;
    d.CDBurnerDrive = job.CDBurnerDrive();
    d.cd = {flagOf(job.EraseCD()),
            flagOf(job.FinalizeCD()),
            flagOf(job.MultipleSessions()),
            flagOf(job.UseBURN()),
            flagOf(job.TestBeforeWritingCD()),
            flagOf(job.UsePacketWritingSoftware())};
}

void loadSplit(const cBackupJob &job, DestinationValues &d)
{
    // Every kind except Folder loads into splitCD, so an FTP or removable job's split code lands
    // there too.
    const bool folder = job.DestinationKind() == DestinationKind::Folder;
    SplitValues &split = folder ? d.splitFolder : d.splitCD;
    const SplitCode code = job.SplitCode();
    // A folder job stored with AvailableSpace shows as not split; a not-split result leaves size,
    // OtherSize and metric as shown.
    if (code == SplitCode::None || (folder && code == SplitCode::AvailableSpace)) {
        split.Split = false;
        return;
    }
    split.Split = true;
    split.AvailableSpace = code == SplitCode::AvailableSpace;
    // AvailableSpace keeps the shown size fields; a fixed code also copies the other-size text and
    // metric, even when the code is not Other.
    if (split.AvailableSpace)
        return;
    split.size = code;
    split.OtherSize = job.SplitOtherSize();
    split.OtherMetric = job.SplitOtherMetric();
}

void loadTimeStamp(const cBackupJob &job, TimeStampValues &t)
{
    // Only the active mode's count is read; the other keeps its shown value.
    t.mode = job.TimeStampMode();
    if (t.mode == TimeStampMode::KeepVersions)
        t.KeepVersions = keptCount(job.KeepVersions());
    if (t.mode == TimeStampMode::KeepDays)
        t.KeepDays = keptCount(job.KeepDays());
}

void loadEncryption(const cBackupJob &job, EncryptionValues &e)
{
    // Both boxes get the stored password, so writing the draft back unchanged keeps it, since
    // writeEncryption blanks a mismatched pair.
    e.method = job.EncryptionMethod();
    if (e.method != EncryptionMethod::None)
        e.Password = e.PasswordAgain = job.Password();
}

void loadSchedule(const cJobSchedule &entry, ScheduleValues &s)
{
    const ScheduleKind kind = entry.ScheduleKind();
    // On demand returns at once, keeping the shown type, date, days and start time.
    s.OnDemand = kind == ScheduleKind::OnDemand;
    if (s.OnDemand)
        return;
    switch (kind) {
    case ScheduleKind::Once:
        s.type = ScheduleType::Once;
        if (entry.DateRunAtOnce().isValid())
            s.DateRunAtOnce = entry.DateRunAtOnce();
        break;
    case ScheduleKind::Daily:
        s.type = ScheduleType::Daily;
        break;
    case ScheduleKind::Weekly:
        s.type = ScheduleType::Weekly;
        // Each bit present in WeeklyDays ticks its position, Monday at 0; absent days keep their
        // shown tick.
        for (std::size_t i = 0; i < DayBits.size(); ++i)
            if (entry.WeeklyDays() & DayBits[i])
                s.weekdays[i] = true;
        break;
    case ScheduleKind::Monthly:
        s.type = ScheduleType::Monthly;
        s.DayOfMonth = entry.DayOfMonth();
        break;
    case ScheduleKind::OnDemand:
        break;
    }
    // Accepts "14:05" and "9:05"; text that neither format reads, such as empty, keeps the shown
    // start time.
    QTime start = QTime::fromString(entry.StartTime(), QStringLiteral("HH:mm"));
    if (!start.isValid())
        start = QTime::fromString(entry.StartTime(), QStringLiteral("H:mm"));
    if (start.isValid())
        s.StartTime = start;
}

// ------------------------------------------------------------------ values -> job

cFileSelection selectionOf(const QStringList &lines)
{
    // Each line is routed by its parsed exclude flag, so "/data/a.txt /EXCLUDE" becomes an
    // exclude; the order inside each list is kept.
    cFileSelection selection;
    for (const QString &line : lines) {
        if (SelectionEntry::parse(line).exclude)
            selection.AddExclude(line);
        else
            selection.AddInclude(line);
    }
    return selection;
}

void writeDestination(const DestinationValues &d, cBackupJob &job)
{
    job.setDestinationKind(d.kind);
    // A job that no longer goes to an FTP server keeps no FTP account (no stale password).
    if (d.kind != DestinationKind::FtpServer)
        for (auto setter :
             {&cBackupJob::setFTPHost, &cBackupJob::setFTPPortNum, &cBackupJob::setFTPUserID,
              &cBackupJob::setFTPPassword, &cBackupJob::setFTPFolder})
            (job.*setter)(QString());
    // DestinationPath depends on the kind: the folder, empty for FTP, the writer's drive for
    // CD/DVD, the mount point for a removable disk. Fields of other kinds, such as the CD flags,
    // are left as stored.
    switch (d.kind) {
    case DestinationKind::Folder:
        job.setDestinationPath(d.DestFolder);
        break;
    case DestinationKind::FtpServer:
        job.setDestinationPath(QString());
        job.setFTPHost(d.ftp.FTPHost);
        job.setFTPPortNum(d.ftp.FTPPortNum);
        job.setFTPUserID(d.ftp.FTPUserID);
        // A blank box over an unreadable stored password keeps the stored one; any other value,
        // including a blank over a readable password, is written.
        if (!(job.FTPPasswordUnreadable() && d.ftp.FTPPassword.isEmpty()))
            job.setFTPPassword(d.ftp.FTPPassword);
        job.setFTPFolder(d.ftp.FTPFolder);
        break;
    case DestinationKind::CdDvd:
        job.setCDBurnerDrive(d.CDBurnerDrive);
        job.setDestinationPath(d.CDBurnerDrive);
        job.setTestBeforeWritingCD(flagText(d.cd.TestBeforeWritingCD));
        job.setUsePacketWritingSoftware(flagText(d.cd.UsePacketWritingSoftware));
        job.setEraseCD(flagText(d.cd.EraseCD));
        job.setFinalizeCD(flagText(d.cd.FinalizeCD));
        job.setMultipleSessions(flagText(d.cd.MultipleSessions));
        job.setUseBURN(flagText(d.cd.UseBURN));
        break;
    case DestinationKind::RemovableDisk:
        job.setDestinationPath(d.RemovableDrive);
        break;
    }
}

void writeSplit(const DestinationValues &d, cBackupJob &job)
{
    const SplitValues &split = d.kind == DestinationKind::CdDvd ? d.splitCD : d.splitFolder;
    SplitCode code = SplitCode::None;
    switch (d.kind) {
    case DestinationKind::FtpServer:
        // FTP always splits at available space and a removable disk is never split, whatever the
        // split settings hold.
        code = SplitCode::AvailableSpace;
        break;
    case DestinationKind::RemovableDisk:
        break;
    case DestinationKind::CdDvd:
    case DestinationKind::Folder:
        // When Split is set but the size is None or AvailableSpace, the function returns before
        // setSplitCode, so the job keeps all its stored split settings.
        if (!split.Split)
            break;
        // The folder's dialog does not offer the available space.
        if (split.AvailableSpace && d.kind == DestinationKind::CdDvd)
            code = SplitCode::AvailableSpace;
        else if (split.size != SplitCode::None && split.size != SplitCode::AvailableSpace)
            code = split.size;
        else
            return;
        break;
    }
    job.setSplitCode(code);
    // The other-size text and metric are written only for a fixed size code.
    if (code == SplitCode::None || code == SplitCode::AvailableSpace)
        return;
    job.setSplitOtherSize(split.OtherSize);
    job.setSplitOtherMetric(split.OtherMetric);
}

void writeMethod(const MethodValues &m, const EncryptionValues &encryption, cBackupJob &job)
{
    job.setMethod(m.Method);
    job.setShadowCopy(m.ShadowCopy ? 1 : 0);
    job.setVerifyBackup(m.VerifyBackup ? 1 : 0);
    // Self-restore is stored as off for any AES method, whatever the checkbox says; this is why
    // writeMethod takes the encryption values.
    job.setSelfRestore(m.SelfRestore && !encryption.isAes() ? 1 : 0);
    job.setCompressionLevel(m.level);
}

void writeTimeStamp(const MethodValues &m, cBackupJob &job)
{
    const TimeStampValues &t = m.timeStamp;
    // Only Copy and Full keep time stamps; other methods store Off and leave both counts as
    // stored.
    const bool timeStamps = m.Method == BackupMethod::Copy || m.Method == BackupMethod::Full;
    job.setTimeStampMode(timeStamps ? t.mode : TimeStampMode::Off);
    if (!timeStamps)
        return;
    if (t.mode == TimeStampMode::KeepVersions)
        job.setKeepVersions(std::uint8_t(keptCount(t.KeepVersions)));
    if (t.mode == TimeStampMode::KeepDays)
        job.setKeepDays(std::uint8_t(keptCount(t.KeepDays)));
}

void writeEncryption(const EncryptionValues &e, cBackupJob &job)
{
    job.setEncryptionMethod(e.method);
    if (!e.secured()) {
        job.setPassword(QString());
        return;
    }
    // Mismatched boxes such as "abc" and "abd" give an empty password. That empty value is skipped
    // when the stored password is unreadable.
    const QString password = e.Password == e.PasswordAgain ? e.Password : QString();
    if (!(job.PasswordUnreadable() && password.isEmpty()))
        job.setPassword(password);
}

void writeReport(const ReportValues &r, cBackupJob &job)
{
    job.setRptListBackup(r.RptListBackup ? 1 : 0);
    job.setRptListNotBackup(r.RptListNotBackup ? 1 : 0);
    job.setRptError(r.RptError ? 1 : 0);
    job.setRptWarning(r.RptWarning ? 1 : 0);
    job.setRptSummary(r.RptSummary ? 1 : 0);
}

void writeSchedule(const ScheduleValues &s, cJobSchedule &entry)
{
    // On demand sets only the kind; the stored date, days, day of month and start time stay.
    if (s.OnDemand) {
        entry.setScheduleKind(ScheduleKind::OnDemand);
        return;
    }
    switch (s.type) {
    case ScheduleType::Once:
        entry.setScheduleKind(ScheduleKind::Once);
        entry.setDateRunAtOnce(s.DateRunAtOnce);
        break;
    case ScheduleType::Daily:
        entry.setScheduleKind(ScheduleKind::Daily);
        break;
    case ScheduleType::Weekly: {
        entry.setScheduleKind(ScheduleKind::Weekly);
        const auto &w = s.weekdays;
        entry.SetWeeklyDays(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
        break;
    }
    case ScheduleType::Monthly:
        entry.setScheduleKind(ScheduleKind::Monthly);
        // Clamped to 1..31, so 0 stores 1 and 40 stores 31.
        entry.setDayOfMonth(std::uint8_t(std::clamp(s.DayOfMonth, 1, 31)));
        break;
    }
    // Every timed kind stores the start time as "HH:mm"; an invalid QTime gives an empty string.
    entry.setStartTime(s.StartTime.toString(QStringLiteral("HH:mm")));
}

} // namespace

JobValues Values(const cJobSchedule &entry, JobValues shown)
{
    const cBackupJob &job = entry.Job();
    shown.name = {job.JobName(), job.JobDescription()};
    loadDestination(job, shown.destination);
    MethodValues &m = shown.method;
    m.Method = job.Method();
    m.ShadowCopy = job.ShadowCopy() == 1;
    m.level = job.CompressionLevel();
    m.VerifyBackup = job.VerifyBackup() == 1;
    m.SelfRestore = job.SelfRestore() == 1;
    loadTimeStamp(job, m.timeStamp);
    loadSplit(job, shown.destination);
    loadEncryption(job, shown.encryption);
    shown.report = {job.RptListBackup() == 1, job.RptListNotBackup() == 1, job.RptError() == 1,
                    job.RptWarning() == 1, job.RptSummary() == 1};
    const cFileSelection &selection = job.FileSelection();
    // The job's lines are appended, includes then excludes, to any source lines the shown draft
    // already holds, and the tree view is forced.
    shown.source.lines += selection.IncludeEntries() + selection.ExcludeEntries();
    shown.source.textView = false;
    loadSchedule(entry, shown.schedule);
    return shown;
}

void WriteValues(const JobValues &values, cJobSchedule &entry)
{
    // Every writer works on this copy, which setJob stores only after all of them ran.
    cBackupJob job = entry.Job();
    job.setJobName(values.name.JobName);
    job.setJobDescription(values.name.JobDescription);
    // writeMethod reads the draft's encryption, not the job's, so its place before writeEncryption
    // does not matter.
    writeMethod(values.method, values.encryption, job);
    job.setFileSelection(selectionOf(values.source.lines));
    writeDestination(values.destination, job);
    writeTimeStamp(values.method, job);
    writeEncryption(values.encryption, job);
    writeSplit(values.destination, job);
    writeReport(values.report, job);
    entry.setJob(job);
    writeSchedule(values.schedule, entry);
    entry.setEdited(1);
}

} // namespace quorin::jobeditor::cBackupUI
