#pragma once
// The job list grid's model: one row per stored job in the store's order, three columns (the job
// name, the schedule icon, the last-run icon), tooltips and the hover and running-job icons.
//
// Rows are known by job name, never by number: the hover and the running-job animation are kept
// by name and found again on every reload and tick, so they never land on another job's row, and
// a job that is gone shows neither.
//
// Nothing here throws.

#include "job/cJobSchedule.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>

#include <functional>
#include <vector>

namespace quorin {

class JobListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, ScheduledColumn = 1, SuccessfulColumn = 2, ColumnCount = 3 };
    // The icon index of a cell (JobListTexts::NoIcon for none), as the list's image list counts.
    static constexpr int IconIndexRole = Qt::UserRole + 1;
    // The row's job name, in every column.
    static constexpr int JobNameRole = Qt::UserRole + 2;

    // `now` gives the moment the schedule tooltips count from (tests pass their own).
    explicit JobListModel(std::function<QDateTime()> now = {}, QObject *parent = nullptr);

    // Replaces every row.
    void reload(std::vector<cJobSchedule> jobs);

    const std::vector<cJobSchedule> &jobs() const { return m_jobs; }
    // The job's entry; nullptr when it is not in the list.
    const cJobSchedule *entry(const QString &jobName) const;
    // The job's row, -1 when it is not in the list.
    int rowOf(const QString &jobName) const;
    QString jobNameAt(int row) const;

    // The pointer is over the job's row, in that column (an empty name: over no row).
    void setHot(const QString &jobName, int column);
    QString hotJob() const { return m_hotJob; }
    // The running job shows the animation frame (11, 12 or 13) in its last-run cell; frame 0 or an
    // empty name ends the animation and its last-run icon is back.
    void setAnimation(const QString &jobName, int frame);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int iconIndex(int row, int column) const;
    QVariant toolTip(int row, int column) const;
    void rowChanged(const QString &jobName);

    std::function<QDateTime()> m_now;
    std::vector<cJobSchedule> m_jobs;
    QHash<QString, int> m_rows;
    QString m_hotJob;
    int m_hotColumn = NameColumn;
    QString m_animJob;
    int m_animFrame = 0;
};

} // namespace quorin
