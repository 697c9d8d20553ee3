/*
 * Page checks that each return the first PageProblem they find, in a fixed order within the page,
 * or nullopt. Destination problems share one title through destinationProblem. otherSizeProblem
 * turns a split part size into bytes and tests it against both overflow and the minimum.
 */
#include "jobeditor/JobChecks.h"

#include "jobeditor/source/SourceSelection.h"

#include "job/JobNameBudget.h"
#include "job/cBackupJob.h"

#include "ftp/FtpSettings.h"

#include "core/JobNameRules.h"

#include <algorithm>
#include <limits>

namespace quorin::jobeditor {

namespace {

const QString DestinationTitle = QStringLiteral("Where to Back Up");
const QString PasswordTitle = QStringLiteral("Password");

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

PageProblem destinationProblem(ProblemBox box, const QString &text, bool moveFocus)
{
    return {JobPage::Destination, box, DestinationTitle, text, moveFocus};
}

CheckResult checkFtp(const FtpAccount &ftp)
{
    // boxes and texts are paired by index in the order host, port, user, password; the first blank
    // one is reported, and both arrays must stay four long.
    const std::pair<ProblemBox, const char *> boxes[] = {
        {ProblemBox::FTPHost, "Please input FTP host."},
        {ProblemBox::FTPPort, "Please input FTP port number."},
        {ProblemBox::FTPUser, "Please input FTP user ID."},
        {ProblemBox::FTPPassword, "Please input FTP user password."}};
    const QString *texts[] = {&ftp.FTPHost, &ftp.FTPPortNum, &ftp.FTPUserID, &ftp.FTPPassword};
    for (int i = 0; i < 4; ++i)
        if (blank(*texts[i]))
            return destinationProblem(boxes[i].first, QLatin1String(boxes[i].second), true);
    // Runs only once the port is non-blank; text that FtpSettings::parsePort does not accept gets
    // the range message.
    if (!FtpSettings::parsePort(ftp.FTPPortNum.trimmed()))
        return destinationProblem(ProblemBox::FTPPort,
                                  QStringLiteral("Please input a port number from 1 to 65535."),
                                  true);
    return std::nullopt;
}

CheckResult checkSplit(const SplitValues &split, ProblemBox box)
{
    // Only a split with a fixed size and the "Other" choice has a typed size to check; every other
    // split setting passes.
    if (!split.Split || split.AvailableSpace || split.size != SplitCode::Other)
        return std::nullopt;
    if (auto problem = otherSizeProblem(split.OtherSize, split.OtherMetric))
        return PageProblem{JobPage::Destination, box, QStringLiteral("Split Option"), *problem};
    return std::nullopt;
}

} // namespace

CheckResult checkName(const NameValues &values, const std::function<bool(const QString &)> &stored)
{
    const QString title = QStringLiteral("Backup Name");
    const auto problem = [&title](const QString &text) {
        return PageProblem{JobPage::Name, ProblemBox::JobName, title, text};
    };
    if (values.JobName.trimmed().isEmpty())
        return problem(QStringLiteral("Please enter backup name."));
    // Order is: empty, naming rules, length budget, then the stored lookup, so the store is only
    // read for a name that is otherwise valid.
    if (const auto rule = JobNameRules::problem(values.JobName))
        return problem(*rule);
    if (const auto length = JobNameBudget::problem(values.JobName))
        return problem(*length);
    if (stored(values.JobName))
        return problem(QStringLiteral("Backup name exists. Please enter new backup name."));
    return std::nullopt;
}

CheckResult checkSource(const SourceValues &values)
{
    // One source line that selects something is enough; the problem points at the list box in text
    // view and at the tree otherwise.
    if (std::any_of(values.lines.begin(), values.lines.end(), &SourceSelection::SelectsSomething))
        return std::nullopt;
    return PageProblem{JobPage::Source,
                       values.textView ? ProblemBox::SourceList : ProblemBox::SourceTree,
                       QStringLiteral("What to Back Up"),
                       QStringLiteral("Please choose folders/files you want to back up.")};
}

CheckResult checkDestination(const DestinationValues &values)
{
    switch (values.kind) {
    case DestinationKind::Folder:
        // An empty folder is reported without moving the focus; a folder that is given still has
        // its split size checked.
        if (blank(values.DestFolder))
            return destinationProblem(ProblemBox::DestFolder,
                                      QStringLiteral("Please input destination folder."), false);
        return checkSplit(values.splitFolder, ProblemBox::FolderSplit);
    case DestinationKind::FtpServer:
        return checkFtp(values.ftp);
    case DestinationKind::CdDvd:
        // While the writer scan is still running, an empty drive gets the "still looking" message
        // instead of "no writer".
        if (values.CDBurnerDrive.isEmpty() && values.lookingForWriters)
            return destinationProblem(
                ProblemBox::CDWriter,
                QStringLiteral("Still looking for CD/DVD writers. Please try again in a moment."),
                false);
        if (values.CDBurnerDrive.isEmpty())
            return destinationProblem(
                ProblemBox::CDWriter,
                QStringLiteral("No CD/DVD writer is chosen. Please choose another destination."),
                false);
        return checkSplit(values.splitCD, ProblemBox::CDSplit);
    case DestinationKind::RemovableDisk:
        if (values.RemovableDrive.isEmpty())
            return destinationProblem(
                ProblemBox::RemovableDrive,
                QStringLiteral("No removable disk is chosen. Please plug one in and open this "
                               "window again, or choose another destination."),
                false);
        return std::nullopt;
    }
    // Reached only for a kind value outside the four cases.
    return std::nullopt;
}

std::optional<QString> otherSizeProblem(const QString &size, SplitMetric metric)
{
    const QString tooSmall = QStringLiteral("Please input a part size of at least 64 KB.");
    const QString text = size.trimmed();
    // Bytes per unit: 1 for Bytes, 1024 for KB, 1048576 for MB.
    std::int64_t unit = 1;
    switch (metric) {
    case SplitMetric::Bytes:
        break;
    case SplitMetric::KB:
        unit = 1024;
        break;
    case SplitMetric::MB:
        unit = 1024 * 1024;
        break;
    }
    if (text.isEmpty())
        return tooSmall;
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok);
    // Guards the multiplication: for MB, a number above INT64_MAX / 1048576 (about 8.8e12) is
    // refused before it can overflow.
    if (!ok || number > qulonglong(std::numeric_limits<std::int64_t>::max() / unit))
        return QStringLiteral("The part size is too large.");
    // For example "2" MB gives 2 × 1048576 = 2097152 bytes, compared with
    // cBackupJob::MinimumSplitBytes.
    if (std::int64_t(number) * unit < cBackupJob::MinimumSplitBytes)
        return tooSmall;
    return std::nullopt;
}

CheckResult checkPasswords(const EncryptionValues &values)
{
    if (!values.secured())
        return std::nullopt;
    // Blankness is tested on the trimmed text, but the two passwords are compared exactly, so a
    // trailing space in only one makes them differ.
    if (values.Password.trimmed().isEmpty())
        return PageProblem{JobPage::Encryption, ProblemBox::Password1, PasswordTitle,
                           QStringLiteral("Please input password."), false};
    if (values.Password == values.PasswordAgain)
        return std::nullopt;
    return PageProblem{JobPage::Encryption, ProblemBox::Password2, PasswordTitle,
                       QStringLiteral("Both passwords are not the same."), false};
}

CheckResult checkSelfRestore(const MethodValues &method, const EncryptionValues &encryption)
{
    // Only the combination of both settings is a problem; it uses ProblemBox::None, so no box is
    // tied to it.
    if (!method.SelfRestore || !encryption.isAes())
        return std::nullopt;
    return PageProblem{
        JobPage::Encryption, ProblemBox::None, QStringLiteral("Encryption"),
        QStringLiteral("AES encryption is not supported in Self-Restorable Backup.\n\nChoose "
                       "\"Weak (Traditional zip)\" here, or clear \"Create a Self-Restorable "
                       "Backup\" on the method page."),
        false};
}

CheckResult checkEncryption(const JobValues &values)
{
    // The passwords come first, so a password problem hides the self-restore one until it is
    // fixed.
    if (auto problem = checkPasswords(values.encryption))
        return problem;
    return checkSelfRestore(values.method, values.encryption);
}

CheckResult checkSchedule(const ScheduleValues &values, const QDateTime &now)
{
    if (values.OnDemand)
        return std::nullopt;
    const QString title = QStringLiteral("When to Back Up");
    // A weekly schedule with no day ticked fails; other schedule types ignore the weekdays.
    if (values.type == ScheduleType::Weekly &&
        std::none_of(values.weekdays.begin(), values.weekdays.end(), [](bool day) { return day; }))
        return PageProblem{
            JobPage::Schedule, ProblemBox::WeekDays, title,
            QStringLiteral("Please select which day when you want to run the backup.")};
    // Checked only when whenChanged is set; seconds are dropped and equality counts as passed: now
    // 10:30:20 with start 10:30 gives 10:30:00 <= now, which is a problem.
    if (values.type == ScheduleType::Once && values.whenChanged &&
        QDateTime(values.DateRunAtOnce,
                  QTime(values.StartTime.hour(), values.StartTime.minute())) <= now)
        return PageProblem{
            JobPage::Schedule, ProblemBox::OnceDate, title,
            QStringLiteral("The date and time of this one-time backup have passed.")};
    return std::nullopt;
}

} // namespace quorin::jobeditor
