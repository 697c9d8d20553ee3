/*
 * Copies the options between cProgramSettings and the plain value set. Load reads each setting and
 * derives the custom temporary-location choice from whether a location is stored; Store writes the
 * values back.
 */
#include "shell/OptionValues.h"

#include "job/cProgramSettings.h"

namespace quorin {

OptionValues OptionValues::Load(const cProgramSettings &settings)
{
    OptionValues values;
    values.launchWinStartup = settings.LaunchWinStartup();
    values.showSplashScreen = settings.ShowSplashScreen();
    values.showQuitMessage = settings.ShowQuitMessage();
    values.useGrid = settings.UseGrid();
    values.showWelcome = settings.ShowWelcome();
    values.logViewerExec = settings.LogViewerExec();
    values.customTempLocation = !settings.TempLocation().isEmpty();
    values.tempLocation = settings.TempLocation();
    values.verifyBackup = settings.VerifyBackup();
    values.alwaysOverwrite = settings.AlwaysOverwrite();
    values.threadPriority = settings.ThreadPriority();
    values.enableAutoExclude = settings.EnableAutoExclude();
    return values;
}

void OptionValues::Store(cProgramSettings &settings) const
{
    settings.setShowSplashScreen(showSplashScreen);
    settings.setShowQuitMessage(showQuitMessage);
    settings.setLogViewerExec(logViewerExec);
    // Auto-select stores empty text, and so does the custom option with an empty box; both load
    // again as auto-select.
    settings.setTempLocation(customTempLocation ? tempLocation : QString());
    settings.setVerifyBackup(verifyBackup);
    settings.setUseGrid(useGrid);
    settings.setShowWelcome(showWelcome);
    settings.setAlwaysOverwrite(alwaysOverwrite);
    settings.setEnableAutoExclude(enableAutoExclude);
    settings.setThreadPriority(threadPriority);
}

QString OptionValues::ThreadPriorityText(int level)
{
    // The slider runs from 1 to 5; e.g. 0 or 6 gives empty text.
    switch (level) {
    case 1:
        return QStringLiteral("Idle");
    case 2:
        return QStringLiteral("Below normal");
    case 3:
        return QStringLiteral("Normal");
    case 4:
        return QStringLiteral("Above normal");
    case 5:
        return QStringLiteral("High");
    default:
        return {};
    }
}

} // namespace quorin
