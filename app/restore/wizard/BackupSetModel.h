#pragma once
// The restore wizard's helper: the backup-set grid grdSets (a model of the chosen job's sets,
// each with its check, number, type letter, date and catalog name) and the page headers.
//
// Grid columns: "SetChosen" (the check, no header), "No." (row number), "Type" (F, D, I or C
// from the catalog name's method word), "Backup Date/Time" (the catalog file's time,
// "mm/dd/yy hh:mm:ss"), an empty size column and the hidden catalog name. Every set starts out
// chosen; a click on the check (or Space on it) toggles it, and no cell is ever edited.
//
// Nothing here throws: a catalog whose file time cannot be read shows no date.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorin {
class cCatalog;
}

namespace quorin::restore {

class BackupSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        SetChosen = 0,
        No = 1,
        Type = 2,
        BackupDate = 3,
        BackupSize = 4,
        CatName = 5,
        ColumnCount = 6
    };
    // The check of a row as the image key "CHECK" or "UNCHECK", in the SetChosen column.
    static constexpr int ImageKeyRole = Qt::UserRole + 1;

    explicit BackupSetModel(QObject *parent = nullptr);

    // Every row goes.
    void clear();
    // pInitBackupSets: the job's sets, oldest first, appended (numbered on from the rows there),
    // every one chosen.
    void pInitBackupSets(const QString &jobName, const cCatalog &catalog);
    // pAddSetRow: one row; its number is the new row count.
    void pAddSetRow(bool chosen, const QString &type, const QString &date, const QString &size,
                    const QString &catName);
    // RequestEdit: a click in the cell; the check toggles in the SetChosen column, nothing else
    // changes anywhere. Answers true: the edit is always cancelled.
    bool RequestEdit(int row, int column);

    bool IsChosen(int row) const;
    // The catalog names of the chosen rows, in row order.
    QStringList ChosenCatalogs() const;
    bool AnyChosen() const;

    // The type letter of a catalog name: the four characters after its second-last "." (the
    // first four when it has fewer than two), "FULL" F, "DIFF" D, "INCR" I, "COPY" C, else none.
    static QString TypeLetter(const QString &catalogName);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Column widths in pixels, in column order.
    static const std::vector<int> &ColumnWidths();

private:
    struct Row
    {
        bool chosen = true;
        int number = 0;
        QString type;
        QString date;
        QString size;
        QString catName;
    };
    std::vector<Row> m_rows;
};

// A page header: the icon's key, the title and the description (DisplayTitle).
struct PageHeader
{
    QString iconKey;
    QString title;
    QString description;
};
// The header of the header value (2, 4, 5, 6, 7); nothing for any other.
std::optional<PageHeader> HeaderFor(int headerValue);

} // namespace quorin::restore
