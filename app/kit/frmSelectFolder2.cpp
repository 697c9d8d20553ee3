/*
 * Sets up the picker's form with a folder tree opened at the home folder, and wires the tree, New
 * Folder, OK and Cancel. Moving the tree's current item to a folder records its path as FolderName
 * and enables New Folder. New Folder asks for a name through UserPrompts and, on an answer, makes
 * that folder with mkdir, reporting any failure. reject clears FolderName, so every way of
 * cancelling reads as no choice.
 */
#include "kit/frmSelectFolder2.h"

#include "ui_frmSelectFolder2.h"

#include "kit/PlainText.h"

#include "kit/WindowErrors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace quorin::kit {

namespace {
const QString NewFolderTitle = QStringLiteral("New Folder");
}

frmSelectFolder2::frmSelectFolder2(UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmSelectFolder2>()), m_prompts(prompts),
      m_folders(QDir::AllDirs | QDir::NoDotAndDotDot)
{
    ui->setupUi(this);
    ShowFolderTree(*ui->ExplorerTreeView1, m_folders);
    OpenTreeAt(*ui->ExplorerTreeView1, m_folders, QDir::homePath());
    // The tree's current item drives the choice, so keyboard moves pick a folder just as clicks
    // do.
    connect(ui->ExplorerTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmSelectFolder2::folderPicked);
    connect(ui->cmdNewFolder, &QPushButton::clicked, this, &frmSelectFolder2::cmdNewFolder_Click);
    // OK accepts without checks; FolderName stays at the last folder picked, which may be empty.
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmSelectFolder2::reject);
}

frmSelectFolder2::~frmSelectFolder2() = default;

void frmSelectFolder2::Show()
{
    setWindowModality(Qt::WindowModal);
    open();
}

QString frmSelectFolder2::NewFolderNameProblem(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name == QStringLiteral(".") ||
        name == QStringLiteral(".."))
        return QStringLiteral(
            "A folder name must not contain \"/\" and must not be \".\" or \"..\".");
    return QString();
}

void frmSelectFolder2::PickFolder(const QString &path)
{
    const QModelIndex index = m_folders.index(path);
    if (!index.isValid())
        return;
    OpenTreeAt(*ui->ExplorerTreeView1, m_folders, path);
    ui->ExplorerTreeView1->setCurrentIndex(index);
}

// A folder of the file system becomes the choice; anything else leaves the last one.
void frmSelectFolder2::folderPicked(const QModelIndex &index)
{
    if (!index.isValid() || !m_folders.isDir(index))
        return;
    m_folderName = m_folders.filePath(index);
    showPlainText(*ui->lblChosen, m_folderName);
    ui->cmdNewFolder->setEnabled(true);
}

void frmSelectFolder2::reject()
{
    m_folderName.clear();
    QDialog::reject();
}

void frmSelectFolder2::cmdNewFolder_Click()
{
    if (m_folderName.isEmpty())
        return;
    // Storing the handle keeps the question open. A second click replaces the handle, closing the
    // earlier question unanswered, and the dialog's destruction closes it too, so the callback
    // never runs on a destroyed this.
    m_question =
        m_prompts.askText(this, NewFolderTitle, QStringLiteral("Please input folder name."),
                          QString(), [this](const std::optional<QString> &name) {
                              // Cancel and an empty name both do nothing.
                              if (name && !name->isEmpty())
                                  makeFolder(*name);
                          });
}

// One level, in the folder picked; the picked folder stays picked and shows the new one.
void frmSelectFolder2::makeFolder(const QString &name)
{
    if (const QString problem = NewFolderNameProblem(name); !problem.isEmpty()) {
        m_prompts.tell(this, {NewFolderTitle, problem});
        return;
    }
    // The new folder goes into the folder picked when the answer arrives, which may differ from
    // the one picked when the question was asked.
    const QString path = QDir(m_folderName).filePath(name);
    // Mode 0777 is reduced by the process umask. A name that already exists fails with EEXIST and
    // is reported like any other failure.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        // errno is read right after mkdir, before any other call can change it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        const QString what =
            QStringLiteral("The folder \"%1\" could not be made: %2.").arg(path, reason);
        ReportWindowError(what);
        m_prompts.tell(this, {NewFolderTitle, what});
        return;
    }
    // Expanding the picked folder lets the tree show its new child, while the picked folder stays
    // current.
    ui->ExplorerTreeView1->expand(m_folders.index(m_folderName));
}

} // namespace quorin::kit
