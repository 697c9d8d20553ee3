#pragma once
// The one way both job windows check their draft and show what is wrong: a list of checks run
// in order over the pages' values; the first problem brings its page up (the window says how),
// then its message shows at its box (kit::ValidationMessages) and the focus moves there when
// the problem asks for it. A check that throws (the job store could not be read) is reported
// to the error log and told in a message box. The same telling serves a failed save.

#include "jobeditor/JobChecks.h"
#include "jobeditor/WindowPages.h"

#include "kit/UserPrompts.h"
#include "kit/mPopUpBalloon.h"

#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <source_location>

namespace quorin::jobeditor {

class CheckRunner
{
public:
    using Check = std::function<CheckResult(const JobValues &)>;
    using ShowPage = std::function<void(JobPage)>;

    CheckRunner(QWidget &window, QString title, kit::UserPrompts &prompts,
                kit::ValidationMessages &messages, const WindowPages &pages);

    // True when every check passes.
    bool Passes(const JobValues &values, std::initializer_list<Check> checks,
                const ShowPage &showPage) const;
    // At Save, once the checks passed: a folder job's folder that does not exist is asked about
    // (create it now, private to the user; save without it; or back to the folder box). `save`
    // runs when the answer allows it; without such a folder it runs at once.
    void SaveWithFolder(const DestinationValues &destination, std::function<void()> save,
                        const ShowPage &showPage);
    // Reports the failure and tells it: `lead`, an empty line, the failure's text.
    void TellFailure(const std::exception &error, const QString &lead,
                     const std::source_location &where = std::source_location::current()) const;

private:
    QWidget &m_window;
    QString m_title;
    kit::UserPrompts &m_prompts;
    kit::ValidationMessages &m_messages;
    const WindowPages &m_pages;
    kit::UserPrompts::QuestionHandle m_folderQuestion;
};

// A folder job's destination folder that does not exist (nothing at its path).
bool DestinationFolderMissing(const DestinationValues &destination);
// Makes the folder and the folders above it that are missing, each readable by the user alone
// (0700); the reason it could not, or none.
std::optional<QString> CreatePrivateFolder(const QString &path);

} // namespace quorin::jobeditor
