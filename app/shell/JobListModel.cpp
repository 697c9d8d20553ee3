/*
 * Presents the list of cJobSchedule jobs as a read-only table of name, schedule and last-run
 * columns. reload swaps in a new vector and rebuilds m_rows, the map from job name to row, which
 * rowOf, entry and rowChanged use. Hover (m_hotJob/m_hotColumn) and the running-job animation
 * (m_animJob/m_animFrame) are kept by job name, not by row. Changing either state repaints only
 * the rows involved. iconIndex combines the schedule and last-run icons from JobListTexts with
 * these states, and data turns the index into an icon through ShellIcons.
 */
#include "shell/JobListModel.h"

#include "shell/JobListTexts.h"
#include "shell/ShellIcons.h"

#include "kit/PlainText.h"
#include "kit/WindowSkin.h"

#include <QColor>
#include <QIcon>

namespace quorin {

namespace {

using JobListTexts::NoIcon;

QIcon iconFor(int column, int index)
{
    // NoIcon yields a null icon, which data turns into an empty variant.
    if (index == NoIcon)
        return {};
    return ShellIcons::gridIcon(column == JobListModel::ScheduledColumn
                                    ? ShellIcons::GridColumn::Scheduled
                                    : ShellIcons::GridColumn::Successful,
                                index);
}

} // namespace

JobListModel::JobListModel(std::function<QDateTime()> now, QObject *parent)
    : QAbstractTableModel(parent), m_now(std::move(now))
{
    // The clock is injectable so that schedule tooltips can be tested at a fixed time; by default
    // it is the current local time.
    if (!m_now)
        m_now = [] {
            return QDateTime::currentDateTime();
        };
}

void JobListModel::reload(std::vector<cJobSchedule> jobs)
{
    // The reset brackets both the vector swap and the map rebuild, so views never see rows and
    // names out of step.
    beginResetModel();
    m_jobs = std::move(jobs);
    m_rows.clear();
    m_rows.reserve(qsizetype(m_jobs.size()));
    for (size_t row = 0; row < m_jobs.size(); ++row)
        m_rows.insert(m_jobs[row].Job().JobName(), int(row));
    endResetModel();
}

const cJobSchedule *JobListModel::entry(const QString &jobName) const
{
    const int row = rowOf(jobName);
    // The pointer refers into m_jobs and stays valid only until the next reload replaces the
    // vector.
    return row < 0 ? nullptr : &m_jobs[size_t(row)];
}

int JobListModel::rowOf(const QString &jobName) const
{
    return m_rows.value(jobName, -1);
}

QString JobListModel::jobNameAt(int row) const
{
    return row >= 0 && row < int(m_jobs.size()) ? m_jobs[size_t(row)].Job().JobName() : QString();
}

void JobListModel::rowChanged(const QString &jobName)
{
    const int row = rowOf(jobName);
    // Unknown or empty names are ignored; a known row is repainted in all its columns.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void JobListModel::setHot(const QString &jobName, int column)
{
    // A repeated hover over the same cell changes nothing and repaints nothing.
    if (jobName == m_hotJob && column == m_hotColumn)
        return;
    const QString before = m_hotJob;
    m_hotJob = jobName;
    m_hotColumn = column;
    // The old row is repainted first; the new row is repainted only when it is a different job,
    // since a column change within one row is covered by the first call.
    rowChanged(before);
    if (jobName != before)
        rowChanged(jobName);
}

void JobListModel::setAnimation(const QString &jobName, int frame)
{
    const QString before = m_animJob;
    // Frame 0 stops the animation. Example: setAnimation("A", 3) shows frame 3 on A, and
    // setAnimation("A", 0) clears the job name and repaints A.
    m_animJob = frame == 0 ? QString() : jobName;
    m_animFrame = m_animJob.isEmpty() ? 0 : frame;
    rowChanged(before);
    if (m_animJob != before)
        rowChanged(m_animJob);
}

int JobListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_jobs.size());
}

int JobListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int JobListModel::iconIndex(int row, int column) const
{
    // Callers must pass a valid row; there is no bounds check here.
    const cJobSchedule &job = m_jobs[size_t(row)];
    const bool hot = !m_hotJob.isEmpty() && job.Job().JobName() == m_hotJob;
    if (column == ScheduledColumn) {
        const int icon = JobListTexts::ScheduleIcon(job);
        // The hovered row shows the hover variant of its schedule icon.
        return hot ? JobListTexts::ScheduleHoverTwin(icon) : icon;
    }
    if (column == SuccessfulColumn) {
        // While a job animates, its frame replaces the last-run icon and the hover variant.
        if (!m_animJob.isEmpty() && job.Job().JobName() == m_animJob)
            return m_animFrame;
        const int icon = JobListTexts::LastRunIcon(job);
        return hot ? JobListTexts::LastRunHoverTwin(icon) : icon;
    }
    return NoIcon;
}

QVariant JobListModel::toolTip(int row, int column) const
{
    const cJobSchedule &job = m_jobs[size_t(row)];
    QString text;
    switch (column) {
    case NameColumn:
        text = JobListTexts::NameToolTip(job.Job());
        break;
    case ScheduledColumn:
        // The schedule tooltip depends on the time, so it reads the injected clock on each
        // request.
        text = JobListTexts::ScheduleToolTip(job, m_now());
        break;
    case SuccessfulColumn:
        text = JobListTexts::LastRunToolTip(job);
        break;
    default:
        break;
    }
    // An empty text gives no tooltip at all instead of an empty one.
    return text.isEmpty() ? QVariant() : QVariant(kit::plainToolTip(text));
}

QVariant JobListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and child indexes before m_jobs is indexed by row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row(), column = index.column();
    const QString &name = m_jobs[size_t(row)].Job().JobName();
    switch (role) {
    case Qt::DisplayRole:
        return column == NameColumn ? QVariant(name) : QVariant();
    case JobNameRole:
        return name;
    case IconIndexRole:
        return iconIndex(row, column);
    case Qt::DecorationRole: {
        // The name column never has an icon; the other columns map their icon index through
        // iconFor.
        const QIcon icon = column == NameColumn ? QIcon() : iconFor(column, iconIndex(row, column));
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ToolTipRole:
        return toolTip(row, column);
    case Qt::TextAlignmentRole:
        return column == NameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    case Qt::BackgroundRole: {
        // The hovered row: its name cell and the cell under the pointer in the window's colour.
        const bool hot = !m_hotJob.isEmpty() && name == m_hotJob &&
                         (column == NameColumn || column == m_hotColumn);
        return hot ? QVariant(QColor::fromRgb(kit::WindowColour)) : QVariant();
    }
    default:
        return {};
    }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole && section == NameColumn)
        return QStringLiteral("Backup Name");
    // The two icon columns show header icons from the Header set, chosen by column.
    if (role == Qt::DecorationRole && section != NameColumn)
        return ShellIcons::gridIcon(ShellIcons::GridColumn::Header,
                                    section == ScheduledColumn ? 9 : 10);
    if (role == Qt::TextAlignmentRole)
        return section == NameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags JobListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Read-only: selectable, never editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace quorin
