/*
 * Keeps one source selection in two views on a stacked widget: a check-box tree over the file
 * system (m_tree wrapping m_files) and a list of text lines. Switching with the two option buttons
 * converts the selection. showTextView turns the tree into lines, and
 * PutSelectedFilesGraphicalMode turns the lines into the tree and opens the tree where the
 * selection lies. Lines are added through the file prompt or the add-folder dialog and removed
 * with Delete; values returns whichever view is shown.
 */
#include "jobeditor/pages/ctrlBackupSource.h"

#include "ui_ctrlBackupSource.h"

#include "jobeditor/dialogs/frmAddFolder.h"
#include "jobeditor/source/SelectionPaths.h"

#include "core/SelectionEntry.h"
#include "core/WildcardPattern.h"

#include <QButtonGroup>

#include <algorithm>

namespace quorin::jobeditor {

namespace {

// Page indices of the sourceViews stack.
constexpr int GraphicalPage = 0;
constexpr int TextPage = 1;
constexpr int FoldersOpenedAtMost = 20; // entries whose folders the tree opens when shown

} // namespace

// m_listing and m_files are declared before m_tree, so both exist when the tree model is built on
// them.
ctrlBackupSource::ctrlBackupSource(kit::UserPrompts &prompts, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupSource>()), m_prompts(prompts),
      m_files(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), m_tree(m_listing, &m_files),
      m_addFolder(new frmAddFolder(prompts, this))
{
    ui->setupUi(this);
    m_files.setOption(QFileSystemModel::DontWatchForChanges);
    kit::ShowFolderTree(*ui->ExTvw, m_tree);
    openTreeAt(QDir::homePath());
    ui->lstSource->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    ui->sourceViews->setCurrentIndex(GraphicalPage);
    // A group of their own: the add-folder dialog's options are children of this page too.
    auto *views = new QButtonGroup(this);
    views->addButton(ui->optViewGraphical);
    views->addButton(ui->optViewText);
    // Ticking the text option turns the tree's selection into lines; leaving it feeds the lines
    // back into the tree.
    connect(ui->optViewText, &QRadioButton::toggled, this, [this](bool text) {
        if (text)
            showTextView();
        else
            PutSelectedFilesGraphicalMode();
    });
    connect(ui->cmdAddFile, &QPushButton::clicked, this, &ctrlBackupSource::cmdAddFile_Click);
    connect(ui->cmdAddFolder, &QPushButton::clicked, this, &ctrlBackupSource::cmdAddFolder_Click);
    connect(ui->cmdDelete, &QPushButton::clicked, this, &ctrlBackupSource::cmdDelete_Click);
    connect(m_addFolder, &QDialog::finished, this, &ctrlBackupSource::addFolderClosed);
}

ctrlBackupSource::~ctrlBackupSource() = default;

bool ctrlBackupSource::TextViewShown() const
{
    return ui->optViewText->isChecked();
}

QStringList ctrlBackupSource::textLines() const
{
    QStringList lines;
    for (int row = 0; row < ui->lstSource->count(); ++row)
        lines << ui->lstSource->item(row)->text();
    return lines;
}

void ctrlBackupSource::setTextLines(const QStringList &lines)
{
    ui->lstSource->clear();
    ui->lstSource->addItems(lines);
}

void ctrlBackupSource::ReplaceSelection(const QStringList &lines)
{
    setTextLines(lines);
    PutSelectedFilesGraphicalMode();
}

SourceValues ctrlBackupSource::values() const
{
    return {TextViewShown() ? textLines() : m_tree.Selection().Lines(), TextViewShown()};
}

void ctrlBackupSource::setValues(const SourceValues &values)
{
    setTextLines(values.lines);
    // The lines always pass through the tree first; when the text view is wanted, ticking its
    // option then rebuilds the lines from the tree's selection.
    PutSelectedFilesGraphicalMode();
    if (values.textView)
        ui->optViewText->setChecked(true);
}

void ctrlBackupSource::AddListSource(const QStringList &lines)
{
    ui->lstSource->addItems(lines);
}

void ctrlBackupSource::PutSelectedFilesGraphicalMode()
{
    // The tree's selection is rebuilt from the lines and the model is told, so its ticks refresh.
    m_tree.Selection().SetLines(textLines());
    m_tree.SelectionReplaced();
    ui->sourceViews->setCurrentIndex(GraphicalPage);
    if (!ui->optViewGraphical->isChecked()) {
        // The text option's signals are blocked because its toggled-off would call this method
        // again.
        const QSignalBlocker quiet(ui->optViewText);
        ui->optViewGraphical->setChecked(true);
    }
    openTreeAtSelection();
}

void ctrlBackupSource::showTextView()
{
    setTextLines(m_tree.Selection().Lines());
    ui->sourceViews->setCurrentIndex(TextPage);
}

void ctrlBackupSource::openTreeAt(const QString &path)
{
    kit::OpenTreeAt(*ui->ExTvw, m_files, path,
                    [this](const QModelIndex &file) { return m_tree.mapFromSource(file); });
}

// Opens the folders that hold the first selected items, so their ticks show, and scrolls to
// the first. A folder entry shows on its folder, so the folder above it is opened.
void ctrlBackupSource::openTreeAtSelection()
{
    const QStringList &includes = m_tree.Selection().IncludeList();
    QString first;
    // Only the first FoldersOpenedAtMost include entries are visited, and entries without an
    // absolute path are skipped.
    for (int i = 0; i < std::min<int>(includes.size(), FoldersOpenedAtMost); ++i) {
        QString item = QDir::cleanPath(SelectionEntry::parse(includes[i]).path);
        if (!item.startsWith(QLatin1Char('/')))
            continue;
        if (WildcardPattern::hasWildcards(paths::nameOf(item)))
            item = paths::parentOf(item);
        // Starting from the item's parent, every ancestor is expanded, which makes the item itself
        // visible.
        for (QModelIndex up = m_tree.IndexOf(item).parent(); up.isValid(); up = up.parent())
            ui->ExTvw->expand(up);
        if (first.isEmpty())
            first = item;
    }
    // Scrolls to the first absolute entry; with none, the tree stays where it was.
    if (!first.isEmpty())
        openTreeAt(first);
}

QWidget *ctrlBackupSource::boxOf(ProblemBox box) const
{
    switch (box) {
    case ProblemBox::SourceTree:
        return ui->ExTvw;
    case ProblemBox::SourceList:
        return ui->lstSource;
    default:
        return nullptr;
    }
}

void ctrlBackupSource::cmdAddFile_Click()
{
    // The returned handle is kept in m_addFiles; the chosen files reach the text lines only when
    // the callback runs.
    m_addFiles = m_prompts.chooseFiles(this, QStringLiteral("Add Files"), QDir::homePath(),
                                       QStringLiteral("All (*)"),
                                       [this](const QStringList &files) { AddListSource(files); });
}

void ctrlBackupSource::cmdAddFolder_Click()
{
    m_addFolder->Show();
}

void ctrlBackupSource::addFolderClosed(int result)
{
    // A cancelled dialog or an empty mask adds nothing.
    if (result == QDialog::Accepted && !m_addFolder->FileMask().isEmpty())
        AddListSource({m_addFolder->FileMask()});
}

void ctrlBackupSource::cmdDelete_Click()
{
    // The selected items are copied out first, since deleting a QListWidgetItem removes it from
    // the widget.
    const QList<QListWidgetItem *> chosen = ui->lstSource->selectedItems();
    for (QListWidgetItem *item : chosen)
        delete item;
}

} // namespace quorin::jobeditor
