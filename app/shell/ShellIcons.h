#pragma once
// The main window's pictures, drawn by the program:
//  - the job list's 16 x 16 icons by their list index (GridIcon): schedule, once, disabled, last
//    run succeeded or failed, each with its hover twin, the two column headers and the three
//    frames of the running-job animation;
//  - the command bar's 24 x 24 icons by their index (CommandIcon);
//  - the status panel's banners "STATUS" and "PROGRESS" (24 x 24) and the logo.
// Needs a QGuiApplication. Nothing here throws.

#include <QIcon>
#include <QPixmap>

namespace quorin::ShellIcons {

// The job list's icons by index; the same index stands for a different picture in the schedule
// and the last-run column (index 0 is "repeating schedule" there and "successful" here).
enum class GridColumn { Scheduled, Successful, Header };
QIcon gridIcon(GridColumn column, int index);

// The command bar: 0 create, 1 restore, 2 run, 3 edit, 4 delete, 5 disable, 6 enable, 7 options.
QIcon commandIcon(int index);

// "STATUS" or "PROGRESS", 24 x 24.
QIcon bannerIcon(const QString &key);

// The product logo for the bottom of the main window and the about box.
QPixmap logo(int height);

} // namespace quorin::ShellIcons
