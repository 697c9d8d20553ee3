#pragma once
// The eleven options of the options dialog as plain values, and their way to and from the
// program settings (cProgramSettings): the dialog shows a value set and stores one, so the rules
// are tested without a window.
//
// Nothing here throws.

#include <QString>

namespace quorin {

class cProgramSettings;

struct OptionValues
{
    QString logViewerExec;
    bool launchWinStartup = false;
    bool showSplashScreen = true;
    bool showQuitMessage = true;
    bool useGrid = false;
    bool showWelcome = true;
    int threadPriority = 3;          // 1 idle .. 5 high
    bool customTempLocation = false; // "Use the following temporary location:"
    QString tempLocation;            // the box's text
    bool verifyBackup = true;
    bool alwaysOverwrite = false;
    bool enableAutoExclude = true;

    bool operator==(const OptionValues &) const = default;

    // Loading: a stored temporary location selects the custom option with it in the box; an
    // empty one selects auto-select with the box empty.
    static OptionValues Load(const cProgramSettings &settings);
    // Storing: the custom option stores the box's text (an empty box stores empty text, that is
    // auto-select); auto-select stores empty text.
    void Store(cProgramSettings &settings) const;

    // lblThread for a slider position: "Idle", "Below normal", "Normal", "Above normal", "High";
    // empty for any other value.
    static QString ThreadPriorityText(int level);
};

} // namespace quorin
