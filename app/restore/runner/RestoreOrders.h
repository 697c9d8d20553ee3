#pragma once
// From the wizard's choices to the restore orders, one per chosen set:
//  - the entries of the chosen sets through the include and exclude filters, each stamped with
//    its set's number (1 for the first chosen set);
//  - a path that changed kind between the chosen sets (a file `x` that became a folder `x/`, a
//    folder that became a file): the newest chosen set that holds the path or anything below
//    it decides whether it is a file or a folder, and the entries of older sets of the other
//    kind at or below it are left out (Standard and Custom alike);
//  - Standard ("latest file versions"): for each path the entry of the newest chosen set that
//    holds it; Custom ("any file version"): every entry of every chosen set;
//  - one order per chosen set, in set order, with its entries as archive entry names.
//
// Nothing here throws: a catalog that cannot be read is named in CollectedEntries::unreadable.

#include "restore/runner/OverwritePolicy.h"
#include "restore/runner/cRestoreJob.h"

#include "catalog/cCatalogEntries.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quorin::restore {

enum class SetChoice { Standard, Custom };

struct RestoreDestination
{
    enum class Kind { Original = 0, Alternate = 1, Single = 2 };
    Kind kind = Kind::Original;
    QString folder; // the alternate folder, for Alternate and Single
};

// What the wizard hands the run: the job, its chosen sets (oldest first), the filters (one
// pattern a line), where the files go and what happens to files that exist.
struct RestoreChoices
{
    QString jobName;
    QStringList catalogs;
    SetChoice setChoice = SetChoice::Standard;
    QString includeFilter;
    QString excludeFilter;
    RestoreDestination destination;
    OverwriteChoice overwrite = OverwriteChoice::Never;
};

struct CollectedEntries
{
    cCatalogEntries entries;
    QStringList unreadable; // chosen catalogs that could not be opened or read
};

// pCollectCatalogEntries for each chosen catalog, numbered from 1 in list order.
CollectedEntries CollectEntries(const QStringList &catalogs, const QString &includeFilter,
                                const QString &excludeFilter);

// The entries a restore writes, in list order, those of a kind a newer set changed left out:
// with Standard only the newest version of each path (the entry of the highest set number),
// with Custom all of them.
std::vector<const cCatalogEntry *> EntriesToRestore(const cCatalogEntries &entries,
                                                    SetChoice choice);

// The one version of each path a restore leaves in place: the newest, except with Custom when
// existing files are left (the oldest chosen version is written first and stays).
std::vector<const cCatalogEntry *> VersionsWritten(const cCatalogEntries &entries, SetChoice choice,
                                                   OverwriteChoice overwrite);

// One order per catalog (set number i for catalogs[i - 1]) with its share of the entries.
std::vector<cRestoreJob> MakeOrders(const QString &jobName, const QStringList &catalogs,
                                    const std::vector<const cCatalogEntry *> &entries,
                                    const RestoreDestination &destination);

} // namespace quorin::restore
