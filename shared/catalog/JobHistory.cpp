#include "catalog/JobHistory.h"

#include "catalog/cCatalog.h"

#include "job/cBackupReport.h"
#include "job/cJobStore.h"

#include "core/JobNameRules.h"

#include <QDir>

namespace quorin::JobHistory {

namespace {

// Each history file's name begins with "<old name>."; job names hold no ".", so the rest of
// the name stays as it is.
void addMoves(std::vector<cJobStore::FileMove> &moves, const QString &folder,
              const QStringList &names, const QString &oldName, const QString &newName)
{
    const QDir dir(folder);
    for (const QString &name : names)
        moves.push_back({dir.filePath(name),
                         dir.filePath(JobNameRules::fileName(newName, name.mid(oldName.size())))});
}

} // namespace

void RenameJob(const QString &oldName, const QString &newName)
{
    std::vector<cJobStore::FileMove> moves;
    if (JobNameRules::isValid(newName) && JobNameRules::isValid(oldName)) {
        addMoves(moves, cBackupReport::ReportFolder(), cBackupReport::GetReports(oldName), oldName,
                 newName);
        addMoves(moves, cCatalog::CatalogFolder(), cCatalog().GetCatalogs(oldName), oldName,
                 newName);
    }
    // The store checks both names and refuses an unsafe one before anything moves.
    cJobStore().RenameJob(oldName, newName, moves);
}

} // namespace quorin::JobHistory
