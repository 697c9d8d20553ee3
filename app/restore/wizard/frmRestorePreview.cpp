#include "restore/wizard/frmRestorePreview.h"

#include "ui_frmRestorePreview.h"

#include "kit/FileSystemTreeModel.h"
#include "kit/PlainText.h"

#include <QHeaderView>

namespace quorin::restore {

frmRestorePreview::frmRestorePreview(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmRestorePreview>())
{
    ui->setupUi(this);
    ui->tvwRestorePreview->setModel(&m_model);
    pSetupPreviewColumns();
    // Folders opened many at once (`*`) or a fast scroll fit the column once, when they are done.
    kit::FitWhenRowsInSightChange(*ui->tvwRestorePreview, [this] { fitNameColumn(); });
    connect(ui->cmdClose, &QPushButton::clicked, this, &QDialog::hide);
}

frmRestorePreview::~frmRestorePreview() = default;

void frmRestorePreview::pSetupPreviewColumns()
{
    QHeaderView *header = ui->tvwRestorePreview->header();
    const std::vector<int> &widths = RestorePreviewModel::ColumnWidths();
    for (std::size_t column = 0; column < widths.size(); ++column)
        header->resizeSection(int(column), widths[column]);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(RestorePreviewModel::FileFolder, QHeaderView::Stretch);
}

// The name column fills the room the other columns leave; where a name in sight needs more (a
// deep folder, a long name), the column takes its width and the view scrolls sideways.
void frmRestorePreview::fitNameColumn()
{
    QTreeView *view = ui->tvwRestorePreview;
    QHeaderView *header = view->header();
    const int column = RestorePreviewModel::FileFolder;
    const int room = view->viewport()->width() - (header->length() - header->sectionSize(column));
    const int need = static_cast<QAbstractItemView *>(view)->sizeHintForColumn(column);
    if (need > room) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, need);
    } else if (header->sectionResizeMode(column) != QHeaderView::Stretch) {
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    }
}

void frmRestorePreview::Init(const QString &jobName, std::unique_ptr<PreviewTree> tree)
{
    kit::showPlainText(*ui->lblBackupSetName, jobName);
    const int files = tree ? tree->files : 0;
    m_model.setTree(std::move(tree));
    kit::showPlainText(*ui->lblFileCount, files == 1 ? QStringLiteral("1 file")
                                                     : QStringLiteral("%1 files").arg(files));
    openCommonFolders();
    fitNameColumn();
}

void frmRestorePreview::Show()
{
    setWindowModality(Qt::WindowModal);
    show();
}

// The top folder and each folder below it that holds nothing but one folder are opened, so the
// files show at once.
void frmRestorePreview::openCommonFolders()
{
    QModelIndex folder = m_model.index(0, 0);
    while (folder.isValid()) {
        ui->tvwRestorePreview->expand(folder);
        const QModelIndex only =
            m_model.rowCount(folder) == 1 ? m_model.index(0, 0, folder) : QModelIndex();
        folder = only.isValid() && m_model.rowCount(only) > 0 ? only : QModelIndex();
    }
}

} // namespace quorin::restore
