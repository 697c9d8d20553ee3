/*
 * Finds the help pages in the install folder and shows them in a window of their own. Each call to
 * ShowHelp first checks that the index page exists, then either raises the window it is given or
 * builds a new one that deletes itself when closed. Passing the pointer returned by the previous
 * call back as `existing` keeps a single help window open.
 */
#include "shell/mHelp.h"

#include "core/QuorinPaths.h"
#include "kit/UserPrompts.h"
#include "kit/WindowSkin.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quorin::mHelp {

QString HelpFile()
{
    return QuorinPaths::installPath(QStringLiteral("help/index.html"));
}

QDialog *ShowHelp(QWidget *parent, kit::UserPrompts &prompts, QDialog *existing)
{
    const QString file = HelpFile();
    // The check also runs when a window already exists, so a help folder removed while that window
    // is open still gives the message and returns nullptr.
    if (!QFileInfo(file).isFile()) {
        prompts.tell(parent, {QStringLiteral("Ferrovale"),
                              QStringLiteral("Help File Not Found!"),
                              {kit::UserPrompts::Button::Ok},
                              kit::UserPrompts::Icon::Information});
        return nullptr;
    }
    if (existing) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    // Qt::Window makes it a separate top-level window that still belongs to parent. It is shown
    // with show(), not open(), so it blocks nothing.
    auto *window = new QDialog(parent, Qt::Window);
    window->setObjectName(QStringLiteral("frmHelp"));
    window->setWindowTitle(QStringLiteral("Ferrovale Help"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *pages = new QTextBrowser(window);
    pages->setObjectName(QStringLiteral("txtHelp"));
    // Links inside the pages are followed within the browser. With openExternalLinks off, they are
    // not handed to the desktop's URL handler.
    pages->setOpenLinks(true);
    pages->setOpenExternalLinks(false);
    pages->setSource(QUrl::fromLocalFile(file));
    auto *layout = new QVBoxLayout(window);
    // Zero margins let the browser fill the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
    kit::SetWindowIcons(*window, QStringLiteral("BACKUP"), false);
    // The new window opens at 520 by 480 pixels.
    window->resize(520, 480);
    window->show();
    return window;
}

} // namespace quorin::mHelp
