#pragma once
// The folder picker: the user picks a folder in a tree of the file system and can make a new
// folder in the one picked. The window that shows it owns it and keeps it between showings:
// the folder picked, the tree's open folders. OK leaves FolderName at the last folder picked
// (empty: none); Cancel, Escape and the close box empty it, which the callers take as cancelled.
//
// New Folder asks for a name and makes that one folder in the folder picked; it is offered
// only once a folder is picked, and refuses names holding "/" or being "." or "..". A folder
// that cannot be made is reported and told to the user.

#include "kit/FileSystemTreeModel.h"
#include "kit/UserPrompts.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmSelectFolder2;
}

namespace quorin::kit {

class frmSelectFolder2 : public QDialog
{
    Q_OBJECT
public:
    frmSelectFolder2(UserPrompts &prompts, QWidget *parent);
    ~frmSelectFolder2() override;

    // Opens the picker window-modal over its parent; returns at once (finished() follows).
    void Show();
    QString FolderName() const { return m_folderName; }
    // Picks the folder as the user's click in the tree does.
    void PickFolder(const QString &path);

    // Why a new folder's name cannot be used; empty when it can.
    static QString NewFolderNameProblem(const QString &name);

    // Every way of cancelling (Cancel, Escape, the close box) ends here.
    void reject() override;

private:
    void folderPicked(const QModelIndex &index);
    void cmdNewFolder_Click();
    void makeFolder(const QString &name);

    std::unique_ptr<Ui::frmSelectFolder2> ui;
    UserPrompts &m_prompts;
    FileSystemTreeModel m_folders;
    QString m_folderName;
    UserPrompts::QuestionHandle m_question; // the open New Folder question
};

} // namespace quorin::kit
