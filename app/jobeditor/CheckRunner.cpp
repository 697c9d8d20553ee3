/*
 * Runs a window's checks in order and stops at the first problem, which it shows by switching the
 * page, finding the box through the window's pages and showing the message there. A check that
 * throws ends the run with a logged and told failure. SaveWithFolder asks a question before saving
 * when a folder destination is missing, keeps the question's handle in m_folderQuestion, and acts
 * on the answer later in a callback. CreatePrivateFolder builds the missing chain of folders from
 * the top down, each with owner-only permissions.
 */
#include "jobeditor/CheckRunner.h"

#include "kit/WindowErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quorin::jobeditor {

CheckRunner::CheckRunner(QWidget &window, QString title, kit::UserPrompts &prompts,
                         kit::ValidationMessages &messages, const WindowPages &pages)
    : m_window(window), m_title(std::move(title)), m_prompts(prompts), m_messages(messages),
      m_pages(pages)
{}

bool CheckRunner::Passes(const JobValues &values, std::initializer_list<Check> checks,
                         const ShowPage &showPage) const
{
    for (const Check &check : checks) {
        CheckResult problem;
        // Only the check call is guarded; a throw becomes TellFailure plus false, so the checks
        // after it never run.
        try {
            problem = check(values);
        } catch (const std::exception &error) {
            TellFailure(error, QStringLiteral("The backup job could not be checked."));
            return false;
        }
        if (!problem)
            continue;
        // The page is switched first, then the message is placed at the box found for this
        // problem.
        showPage(problem->page);
        QWidget *box = m_pages.boxOf(*problem);
        m_messages.ShowValidationMessage(box, problem->title, problem->text);
        // The box can be null, so focus is only set when one was found and the problem asks for
        // it.
        if (problem->moveFocus && box)
            box->setFocus();
        return false;
    }
    return true;
}

void CheckRunner::TellFailure(const std::exception &error, const QString &lead,
                              const std::source_location &where) const
{
    // The failure is logged with the caller's source location before the box is shown: the lead,
    // an empty line, then what() decoded as UTF-8.
    kit::ReportWindowError(error, where);
    m_prompts.tell(&m_window,
                   {m_title, lead + QStringLiteral("\n\n") + QString::fromUtf8(error.what())});
}

bool DestinationFolderMissing(const DestinationValues &destination)
{
    if (destination.kind != DestinationKind::Folder)
        return false;
    // exists() follows a symlink, so a dangling link reads as absent; the isSymLink test counts
    // that link as something at the path.
    const QFileInfo folder(destination.DestFolder.trimmed());
    return !folder.exists() && !folder.isSymLink();
}

std::optional<QString> CreatePrivateFolder(const QString &path)
{
    // Trims, turns native separators into "/" and resolves "." and ".."; for example "
    // /home/u/a/../b/ " becomes "/home/u/b".
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
    if (!QDir::isAbsolutePath(clean))
        return QStringLiteral("The folder must be a full path, beginning with \"/\".");
    QStringList missing;
    // Walks up until a folder exists or "/" is reached, prepending each missing one so parents
    // come first: with /a present, "/a/b/c" gives ["/a/b", "/a/b/c"].
    for (QString at = clean; !QFileInfo::exists(at) && at != QStringLiteral("/");
         at = QFileInfo(at).path())
        missing.prepend(at);
    for (const QString &folder : missing) {
        // Mode 0700, reduced by the umask; EEXIST is accepted, so a folder that appeared meanwhile
        // is not a failure.
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return QStringLiteral("The folder %1 could not be created: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return std::nullopt;
}

void CheckRunner::SaveWithFolder(const DestinationValues &destination, std::function<void()> save,
                                 const ShowPage &showPage)
{
    // Non-folder jobs and folders already there save at once, with no question.
    if (!DestinationFolderMissing(destination)) {
        save();
        return;
    }
    const QString folder = destination.DestFolder.trimmed();
    const kit::UserPrompts::Message question{
        m_title,
        QStringLiteral("The destination folder %1 does not exist.\n\n"
                       "Yes: create it now (only you can open it) and save.\n"
                       "No: save without creating it; every backup fails until the folder is "
                       "there.\n"
                       "Cancel: go back to the folder.")
            .arg(folder),
        {kit::UserPrompts::Button::Yes, kit::UserPrompts::Button::No,
         kit::UserPrompts::Button::Cancel},
        kit::UserPrompts::Icon::Question};
    // The answer arrives later through the callback; the callback captures this, so it needs the
    // runner to still be alive at that point.
    m_folderQuestion = m_prompts.ask(
        &m_window, question,
        [this, folder, save = std::move(save), showPage](kit::UserPrompts::Button answer) {
            switch (answer) {
            case kit::UserPrompts::Button::Yes:
                // When creation fails, the reason is told and save is skipped, so nothing is
                // stored.
                if (const auto failure = CreatePrivateFolder(folder)) {
                    m_prompts.tell(&m_window, {m_title, *failure});
                    return;
                }
                save();
                return;
            case kit::UserPrompts::Button::No:
                save();
                return;
            // Cancel, and any other answer, returns to the folder box; the PageProblem with an
            // empty title and text is only built to look the box up.
            default: {
                const PageProblem back{JobPage::Destination, ProblemBox::DestFolder, QString(),
                                       QString()};
                showPage(JobPage::Destination);
                if (QWidget *box = m_pages.boxOf(back))
                    box->setFocus();
                return;
            }
            }
        });
}

} // namespace quorin::jobeditor
