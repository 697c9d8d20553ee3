#pragma once
// The add-folder dialog: a folder from a tree, a file pattern, include or exclude and, for an
// include, the selection criteria; OK builds one selection entry (FileMask) and closes, or
// says why it cannot. The source page owns one and reads FileMask when it was accepted. Each
// showing resets the criteria and FileMask; the folder, the pattern, the type, the dates and
// the days stay as they were.

#include "jobeditor/dialogs/AddFolderEntry.h"

#include "kit/FileSystemTreeModel.h"
#include "kit/UserPrompts.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmAddFolder;
}

namespace quorin::jobeditor {

class frmAddFolder : public QDialog
{
    Q_OBJECT
public:
    frmAddFolder(kit::UserPrompts &prompts, QWidget *parent);
    ~frmAddFolder() override;

    // Resets the criteria and opens the dialog window-modal over its parent; returns at once.
    void Show();
    // The entry of the last OK; empty after Cancel and while the dialog is open.
    QString FileMask() const { return m_fileMask; }
    AddFolderChoice Choice() const;
    // Shows the folder in the tree as chosen (the user's click does the same).
    void ChooseFolder(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cmdOK_Click();
    void showPath();
    void folderSelected(const QModelIndex &index);
    void showChosenCriteria();
    void resetCriteria();

    std::unique_ptr<Ui::frmAddFolder> ui;
    kit::UserPrompts &m_prompts;
    kit::FileSystemTreeModel m_folders;
    QString m_path; // the chosen folder, whole (the label may show it shortened)
    QString m_fileMask;
};

} // namespace quorin::jobeditor
