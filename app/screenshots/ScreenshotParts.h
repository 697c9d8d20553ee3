#pragma once
// The parts of the screenshot driver (ferrovale_screenshots <output folder> [part]), one per
// window family. Each is called with the program's name and the output folder as its arguments,
// makes its own application, shows its windows over its own sample data and returns the
// application's exit code. scripts/screenshots runs each part in a process of its own, with the
// data and home folders that part expects.

namespace quorin::screenshots {

// The main window: the job list, menus, prompts, options, about box and help.
int MainWindowScreenshots(int argc, char **argv);
// The job editor's tabs, the add-folder dialog, the folder picker and a validation balloon.
int JobEditorScreenshots(int argc, char **argv);
// Every step of the new-backup wizard and the dialogs of its pages.
int WizardScreenshots(int argc, char **argv);
// The restore wizard's pages, its preview, filter dialog and questions.
int RestoreScreenshots(int argc, char **argv);

} // namespace quorin::screenshots
