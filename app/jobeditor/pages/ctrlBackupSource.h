#pragma once
// The source page: what a job backs up, in two views of one selection. The graphical view is
// the file system with a check box on every folder and file (SourceTreeModel); the text view
// lists one selection entry per line, filled by "Add Files..." and "Add Folders..." and
// emptied with "Delete". Switching views converts the selection; the text lines are what the
// job transfer reads and fills.
//
// Check looks at the view the user sees: the tree's include lines, or the text lines; a
// selection of exclusions alone selects nothing.

#include "jobeditor/pages/PageInterfaces.h"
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

class ctrlBackupSource : public QWidget, public SourcePage
{
    Q_OBJECT
public:
    ctrlBackupSource(kit::UserPrompts &prompts, QWidget *parent = nullptr);
    ~ctrlBackupSource() override;

    QStringList GetListSource() override;
    void AddListSource(const QStringList &lines) override;
    void PutSelectedFilesGraphicalMode() override;
    CheckResult Check() const override;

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
