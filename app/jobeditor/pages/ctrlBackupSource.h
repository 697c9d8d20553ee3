#pragma once
// The source page: what a job backs up, in two views of one selection. The graphical view is
// the file system with a check box on every folder and file (SourceTreeModel); the text view
// lists one selection entry per line, filled by "Add Files..." and "Add Folders..." and
// emptied with "Delete". Switching views converts the selection; its values are the lines of
// the view the user sees.

#include "jobeditor/JobChecks.h"
#include "jobeditor/JobValues.h"
#include "jobeditor/source/FolderListing.h"
#include "jobeditor/source/SourceTreeModel.h"

#include "kit/FileSystemTreeModel.h"
#include "kit/UserPrompts.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ctrlBackupSource;
}

namespace quorin::jobeditor {

class frmAddFolder;

class ctrlBackupSource : public QWidget
{
    Q_OBJECT
public:
    ctrlBackupSource(kit::UserPrompts &prompts, QWidget *parent = nullptr);
    ~ctrlBackupSource() override;

    // The lines of the view shown (the tree's selection, or the text lines).
    SourceValues values() const;
    // Makes the lines the whole selection, shown in the view the values name.
    void setValues(const SourceValues &values);
    QWidget *boxOf(ProblemBox box) const;

    QStringList GetListSource() const { return values().lines; }
    // Appends lines to the text view.
    void AddListSource(const QStringList &lines);
    // Shows the text view's lines in the tree.
    void PutSelectedFilesGraphicalMode();

    bool TextViewShown() const;
    // Makes these lines the whole selection and shows it in the tree (the wizard's quick
    // choices), so what the page shows is what is saved.
    void ReplaceSelection(const QStringList &lines);
    // The tree and its selection (the wizard's quick choices write its include list; call
    // TreeModel().SelectionReplaced() afterwards).
    SourceTreeModel &TreeModel() { return m_tree; }
    frmAddFolder &AddFolderDialog() { return *m_addFolder; }

private:
    QStringList textLines() const;
    void setTextLines(const QStringList &lines);
    void showTextView();
    void openTreeAt(const QString &path);
    void openTreeAtSelection();
    void cmdAddFile_Click();
    void cmdAddFolder_Click();
    void cmdDelete_Click();
    void addFolderClosed(int result);

    std::unique_ptr<Ui::ctrlBackupSource> ui;
    kit::UserPrompts &m_prompts;
    FileSystemListing m_listing;
    kit::FileSystemTreeModel m_files;
    SourceTreeModel m_tree;
    frmAddFolder *m_addFolder;
    kit::UserPrompts::QuestionHandle m_addFiles; // the open Add Files question
};

} // namespace quorin::jobeditor
