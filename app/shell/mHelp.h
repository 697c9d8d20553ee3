#pragma once
// The program's help: short HTML pages in the install folder's "help/" folder, shown in a help
// window (a QTextBrowser) that belongs to the main window and stays open beside it.
//
// Nothing here throws.

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace quorin {

namespace kit {
class UserPrompts;
}

namespace mHelp {

// "help/index.html" in the install folder.
QString HelpFile();

// ShowHelp: shows the help window, or "Help File Not Found!" when the pages are missing. Returns
// the window (nullptr when the pages are missing); `existing` is raised instead of opening another.
QDialog *ShowHelp(QWidget *parent, kit::UserPrompts &prompts, QDialog *existing = nullptr);

} // namespace mHelp
} // namespace quorin
