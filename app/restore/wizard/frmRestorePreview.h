#pragma once
// The "Preview Restore" window: the files a restore would write as a tree with their sizes, last
// change and set numbers (RestorePreviewModel), the job's name, and Close, which hides it and
// keeps its contents until the next Init.
//
// Nothing here throws.

#include "restore/wizard/RestorePreviewModel.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmRestorePreview;
}

namespace quorin::restore {

class frmRestorePreview : public QDialog
{
    Q_OBJECT

public:
    explicit frmRestorePreview(QWidget *parent = nullptr);
    ~frmRestorePreview() override;

    // Init: shows the tree (built beforehand, see BuildPreviewTree) for the job, the folders
    // opened down to where the files begin to branch.
    void Init(const QString &jobName, std::unique_ptr<PreviewTree> tree);
    // Shows the window window-modal over its parent; returns at once.
    void Show();

    const RestorePreviewModel &model() const { return m_model; }

private:
    void pSetupPreviewColumns();
    void fitNameColumn();
    void openCommonFolders();

    std::unique_ptr<Ui::frmRestorePreview> ui;
    RestorePreviewModel m_model;
};

} // namespace quorin::restore
