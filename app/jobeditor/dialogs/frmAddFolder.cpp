/*
 * Drives the add-folder dialog. A directory-only tree feeds m_path, and the include/exclude and
 * date switches decide which criteria widgets show. OK hands Choice() to buildFolderEntry and
 * stores the entry in m_fileMask only when it is accepted. Show must start each use, since it
 * clears the last entry and resets the criteria before opening.
 */
#include "jobeditor/dialogs/frmAddFolder.h"

#include "ui_frmAddFolder.h"

#include "jobeditor/pages/DateFormat.h"

#include "kit/PlainText.h"

#include <QButtonGroup>
#include <QEvent>

#include <algorithm>

namespace quorin::jobeditor {

// The tree model lists only directories, hidden ones included, and never "." or "..".
frmAddFolder::frmAddFolder(kit::UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmAddFolder>()), m_prompts(prompts),
      m_folders(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden)
{
    ui->setupUi(this);
    kit::ShowFolderTree(*ui->ExplorerTreeView1, m_folders);
    kit::OpenTreeAt(*ui->ExplorerTreeView1, m_folders, QDir::homePath());
    for (QDateEdit *picker : {ui->ccrpDtFrom, ui->ccrpDtTo}) {
        setUpDatePicker(*picker);
        picker->setDateRange(earliestEntryDate(), latestEntryDate());
        // Today is clamped into the range an entry can carry, so after 2029 the pickers start at
        // that range's last day.
        picker->setDate(std::clamp(QDate::currentDate(), earliestEntryDate(), latestEntryDate()));
    }
    for (const auto &[first, second] : {std::pair{ui->optInclude, ui->optExclude},
                                        std::pair{ui->optFileDate, ui->optFilesNotAccessed}}) {
        // Each group makes its two buttons exclusive; the dialog owns the group.
        auto *group = new QButtonGroup(this);
        group->addButton(first);
        group->addButton(second);
    }
    connect(ui->ExplorerTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmAddFolder::folderSelected);
    // Only the switches that change which widgets are visible are connected; the other boxes need
    // no refresh.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(ui->optInclude),
                                    static_cast<QAbstractButton *>(ui->optExclude),
                                    static_cast<QAbstractButton *>(ui->chkDateFiles),
                                    static_cast<QAbstractButton *>(ui->optFileDate),
                                    static_cast<QAbstractButton *>(ui->optFilesNotAccessed)})
        connect(button, &QAbstractButton::toggled, this, &frmAddFolder::showChosenCriteria);
    // A long path never widens the dialog: the label shows what fits, the tooltip the whole.
    ui->lblPath->setSizePolicy(QSizePolicy::Ignored, ui->lblPath->sizePolicy().verticalPolicy());
    // Lets eventFilter shorten the path again each time the label is resized.
    ui->lblPath->installEventFilter(this);
    connect(ui->cmdOK, &QPushButton::clicked, this, &frmAddFolder::cmdOK_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs here as well, so the visible widgets match the boxes before the first Show.
    resetCriteria();
}

frmAddFolder::~frmAddFolder() = default;

void frmAddFolder::Show()
{
    resetCriteria();
    // Cleared so that a Cancel after an earlier OK reads as empty.
    m_fileMask.clear();
    setWindowModality(Qt::WindowModal);
    // open() returns at once; the owner learns the outcome from accepted or rejected.
    open();
}

void frmAddFolder::resetCriteria()
{
    ui->chkIncludeSubdir->setChecked(true);
    ui->chkModifiedFiles->setChecked(false);
    ui->chkROFiles->setChecked(false);
    ui->chkDateFiles->setChecked(false);
    ui->optFileDate->setChecked(true);
    showChosenCriteria();
}

void frmAddFolder::showChosenCriteria()
{
    ui->frmCriteria->setVisible(ui->optInclude->isChecked());
    ui->picDateFiles->setVisible(ui->chkDateFiles->isChecked());
    const bool dated = ui->optFileDate->isChecked();
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->ccrpDtFrom), static_cast<QWidget *>(ui->lblTo),
          static_cast<QWidget *>(ui->ccrpDtTo)})
        widget->setVisible(dated);
    ui->txtLongNotAccessed->setVisible(!dated);
    ui->lblDays->setVisible(!dated);
}

void frmAddFolder::ChooseFolder(const QString &path)
{
    const QModelIndex index = m_folders.index(path);
    // A path the model cannot find leaves both the tree and m_path unchanged.
    if (!index.isValid())
        return;
    kit::OpenTreeAt(*ui->ExplorerTreeView1, m_folders, path);
    // Setting the current index fires currentChanged, so folderSelected records the path just as a
    // click would.
    ui->ExplorerTreeView1->setCurrentIndex(index);
}

void frmAddFolder::folderSelected(const QModelIndex &index)
{
    if (!index.isValid() || !m_folders.isDir(index))
        return;
    m_path = m_folders.filePath(index);
    showPath();
    ui->lblPath->setToolTip(kit::plainToolTip(m_path));
}

void frmAddFolder::showPath()
{
    QLabel &label = *ui->lblPath;
    // The width passed is at least 1, even when the call comes before the label has been laid out.
    kit::showPlainText(
        label, label.fontMetrics().elidedText(m_path, Qt::ElideMiddle, std::max(label.width(), 1)));
}

bool frmAddFolder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lblPath && event->type() == QEvent::Resize)
        showPath();
    // The event is only watched, never consumed, so the label still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

AddFolderChoice frmAddFolder::Choice() const
{
    // Every widget is read, hidden ones too; buildFolderEntry decides which values count.
    AddFolderChoice choice;
    choice.folder = m_path;
    choice.pattern = ui->txtFile->text();
    choice.exclude = ui->optExclude->isChecked();
    choice.subdirectories = ui->chkIncludeSubdir->isChecked();
    choice.modifiedOnly = ui->chkModifiedFiles->isChecked();
    choice.readOnlyOnly = ui->chkROFiles->isChecked();
    choice.dateFilter = ui->chkDateFiles->isChecked();
    choice.filesDated = ui->optFileDate->isChecked();
    choice.from = ui->ccrpDtFrom->date();
    choice.to = ui->ccrpDtTo->date();
    choice.days = ui->txtLongNotAccessed->value();
    return choice;
}

void frmAddFolder::cmdOK_Click()
{
    const AddFolderResult result = buildFolderEntry(Choice());
    // When there is a problem the dialog stays open with the user's choices untouched.
    if (!result.problem.isEmpty()) {
        m_prompts.tell(this, {windowTitle(), result.problem});
        return;
    }
    m_fileMask = result.entry;
    accept();
}

} // namespace quorin::jobeditor
