#pragma once
// The engine's entry: checks the command line, loads the job and runs it.
//
// The command line is one argument, "<launch token>*<job name>", optionally in double
// quotes. Anything else ends the program without a run: an empty command line at once, a
// missing "*" or a wrong token after a 5-second pause (so a caller cannot try tokens quickly),
// a job the store does not know at once.

#include "engine/cQuorinBackup.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorin::engine::mStart {

struct CommandLine
{
    enum class Outcome {
        Empty,   // nothing to do: end at once
        Refused, // no "*" or a wrong token: end after the pause
        Run,     // jobName holds the name to run
    };
    Outcome outcome = Outcome::Empty;
    QString jobName;
};

// The check alone: the text as the program received it and the token it must begin with.
CommandLine Check(const QString &commandLine, const QString &launchToken);

// When the job cannot even be loaded: the result and its reason to the error log (or the
// error output) and "backupdone" with the failure to the main window.
void pReportFailedStart(const QString &jobName, const QString &error);

// The program: arguments as QCoreApplication::arguments() gives them (program name first).
// Returns the process exit code, which says nothing about the run (always 0).
int Main(const QStringList &arguments, cQuorinBackup::Services services = {});

} // namespace quorin::engine::mStart
