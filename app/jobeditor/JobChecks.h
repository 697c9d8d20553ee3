#pragma once
// The checks of the job editor's and the wizard's pages, over the pages' values: each returns
// the first problem it finds (the message and the box it is about) or none. Both windows run
// the same checks at the same points through CheckRunner; the page shows a problem at its box.
//
// Nothing here throws, except the name check when the job store cannot be read (JobStoreError).

#include "jobeditor/JobValues.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::jobeditor {

// The seven pages, in the editor's tab order.
enum class JobPage { Name, Source, Destination, Method, Encryption, Schedule, Report };

// The box a problem is about, by page.
enum class ProblemBox {
    None,
    // name page
    JobName,
    // source page
    SourceTree,
    SourceList,
    // destination page
    DestFolder,
    FolderSplit,
    CDSplit,
    FTPHost,
    FTPPort,
    FTPUser,
    FTPPassword,
    CDWriter,
    RemovableDrive,
    // encryption page
    Password1,
    Password2,
    // schedule page
    WeekDays,
    OnceDate,
};

struct PageProblem
{
    JobPage page;
    ProblemBox box;
    QString title;
    QString text;
    bool moveFocus = true; // the focus goes to the box once the message shows
    bool operator==(const PageProblem &) const = default;
};
using CheckResult = std::optional<PageProblem>;

// `stored` answers whether a job of exactly that name is stored.
CheckResult checkName(const NameValues &values, const std::function<bool(const QString &)> &stored);
CheckResult checkSource(const SourceValues &values);
// The chosen kind's boxes, and the chosen split dialog's own part size.
CheckResult checkDestination(const DestinationValues &values);
// A part size of "Other" must be a number of at least 64 KiB that the archive writer can count.
std::optional<QString> otherSizeProblem(const QString &size, SplitMetric metric);
CheckResult checkPasswords(const EncryptionValues &values);
// A self-restorable archive asked for together with AES.
CheckResult checkSelfRestore(const MethodValues &method, const EncryptionValues &encryption);
// The encryption page's whole check: the passwords, then the self-restoring archive.
CheckResult checkEncryption(const JobValues &values);
// A weekly schedule needs a day; a one-time run whose date and time the user set here must lie
// after `now`.
CheckResult checkSchedule(const ScheduleValues &values, const QDateTime &now);

} // namespace quorin::jobeditor
