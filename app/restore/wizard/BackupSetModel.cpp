/*
 * Backs the restore wizard's backup-set grid. pInitBackupSets turns each catalog name the catalog
 * lists for a job into a row through pAddSetRow, with a letter from TypeLetter and a date from the
 * catalog file's time. The view reads rows through data, headerData and flags, and a check click
 * arrives in setData, which toggles through RequestEdit. ChosenCatalogs and AnyChosen read the
 * same m_rows that the check toggles, and HeaderFor maps a page's header value to its icon key,
 * title and description.
 */
#include "restore/wizard/BackupSetModel.h"

#include "catalog/cCatalog.h"

#include <QDir>
#include <QFileInfo>

namespace quorin::restore {

BackupSetModel::BackupSetModel(QObject *parent) : QAbstractTableModel(parent)
{}

const std::vector<int> &BackupSetModel::ColumnWidths()
{
    // Six widths, one per Column value from SetChosen to CatName, so the count matches
    // ColumnCount.
    static const std::vector<int> widths = {20, 40, 40, 120, 48, 48};
    return widths;
}

void BackupSetModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString BackupSetModel::TypeLetter(const QString &catalogName)
{
    const qsizetype last = catalogName.lastIndexOf(QLatin1Char('.'));
    // The last > 0 guard matters: with last at 0, last - 1 is -1, which QString::lastIndexOf reads
    // as the end of the string, and it would find the same dot again.
    const qsizetype secondLast =
        last > 0 ? catalogName.lastIndexOf(QLatin1Char('.'), last - 1) : -1;
    // For "Docs.20261214101500.FULL.zip" the two dots give "FULL" and so "F"; "FULL.zip" has one
    // dot, so left(4) also gives "FULL"; any other text answers an empty string.
    const QString word = secondLast < 0 ? catalogName.left(4) : catalogName.mid(secondLast + 1, 4);
    if (word == QLatin1String("FULL"))
        return QStringLiteral("F");
    if (word == QLatin1String("DIFF"))
        return QStringLiteral("D");
    if (word == QLatin1String("INCR"))
        return QStringLiteral("I");
    if (word == QLatin1String("COPY"))
        return QStringLiteral("C");
    return {};
}

void BackupSetModel::pInitBackupSets(const QString &jobName, const cCatalog &catalog)
{
    for (const QString &name : catalog.GetCatalogs(jobName)) {
        // A missing or unreadable catalog file gives an invalid QDateTime, and the row then shows
        // an empty date instead of failing.
        const QDateTime written =
            QFileInfo(QDir(cCatalog::CatalogFolder()).filePath(name)).lastModified();
        const QString date =
            written.isValid() ? written.toString(QStringLiteral("MM/dd/yy hh:mm:ss")) : QString();
        pAddSetRow(true, TypeLetter(name), date, QString(), name);
    }
}

void BackupSetModel::pAddSetRow(bool chosen, const QString &type, const QString &date,
                                const QString &size, const QString &catName)
{
    const int row = int(m_rows.size());
    // The index is taken before push_back so beginInsertRows announces the position the row will
    // occupy; the number is that index plus one, so numbering is 1-based and continues from rows
    // already there.
    beginInsertRows({}, row, row);
    m_rows.push_back({chosen, row + 1, type, date, size, catName});
    endInsertRows();
}

bool BackupSetModel::RequestEdit(int row, int column)
{
    if (column == SetChosen && row >= 0 && row < rowCount()) {
        m_rows[std::size_t(row)].chosen = !m_rows[std::size_t(row)].chosen;
        // Both roles are signalled because the check state and the image key are both read from
        // chosen; a row out of range or another column changes nothing yet still answers true.
        emit dataChanged(index(row, SetChosen), index(row, SetChosen),
                         {Qt::CheckStateRole, ImageKeyRole});
    }
    return true;
}

bool BackupSetModel::IsChosen(int row) const
{
    return row >= 0 && row < rowCount() && m_rows[std::size_t(row)].chosen;
}

QStringList BackupSetModel::ChosenCatalogs() const
{
    QStringList names;
    for (const Row &row : m_rows)
        if (row.chosen)
            names << row.catName;
    return names;
}

bool BackupSetModel::AnyChosen() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row &row) { return row.chosen; });
}

int BackupSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BackupSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BackupSetModel::data(const QModelIndex &index, int role) const
{
    // IndexIsValid also checks that the index belongs to this model and its row is within
    // rowCount, so the m_rows access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    if (index.column() == SetChosen) {
        if (role == Qt::CheckStateRole)
            return row.chosen ? Qt::Checked : Qt::Unchecked;
        if (role == ImageKeyRole)
            return row.chosen ? QStringLiteral("CHECK") : QStringLiteral("UNCHECK");
        return {};
    }
    // Outside the check column, display and tooltip give the same value; the No. column returns
    // the int number, not a string.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case No:
        return row.number;
    case Type:
        return row.type;
    case BackupDate:
        return row.date;
    case BackupSize:
        return row.size;
    case CatName:
        return row.catName;
    default:
        return {};
    }
}

bool BackupSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The view's check (click or Space) comes here; the check is the only thing that changes.
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        index.column() != SetChosen)
        return false;
    const bool chosen = value.value<Qt::CheckState>() == Qt::Checked;
    // RequestEdit flips rather than sets the check, so toggling only when the requested state
    // differs keeps a repeated setData from undoing itself.
    if (chosen != IsChosen(index.row()))
        RequestEdit(index.row(), index.column());
    return true;
}

QVariant BackupSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case No:
        return QStringLiteral("No.");
    case Type:
        return QStringLiteral("Type");
    case BackupDate:
        return QStringLiteral("Backup Date/Time");
    default:
        return QString();
    }
}

Qt::ItemFlags BackupSetModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // No cell gets ItemIsEditable, so a view opens no editor; only the check column can be
    // toggled.
    if (index.column() == SetChosen)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

std::optional<PageHeader> HeaderFor(int headerValue)
{
    // Values 6 and 7 share the METHOD icon key with 5; any other value, 1 and 3 included, gets no
    // header.
    switch (headerValue) {
    case 2:
        return PageHeader{QStringLiteral("NAME"), QStringLiteral("Backup Name"),
                          QStringLiteral("You can choose which backup you want to restore.")};
    case 4:
        return PageHeader{
            QStringLiteral("DEST"), QStringLiteral("Restore Destination"),
            QStringLiteral("Select a destination for the restored files and folders.")};
    case 5:
        return PageHeader{QStringLiteral("METHOD"), QStringLiteral("How to Restore"),
                          QStringLiteral("You can choose how you want to restore files that "
                                         "already exist on your computer.")};
    case 6:
        return PageHeader{
            QStringLiteral("METHOD"), QStringLiteral("Backup Set"),
            QStringLiteral(
                "Choose backup set (the latest version of each file will be restored).")};
    case 7:
        return PageHeader{
            QStringLiteral("METHOD"), QStringLiteral("Restore Filter"),
            QStringLiteral("Only files from backup that match with this filter will be restored.")};
    default:
        return std::nullopt;
    }
}

} // namespace quorin::restore
