#include "restore/runner/RestoreOrders.h"

#include "catalog/cCatalog.h"
#include "core/SelectionEntry.h"

#include <QHash>

#include <exception>

namespace quorin::restore {

CollectedEntries CollectEntries(const QStringList &catalogs, const QString &includeFilter,
                                const QString &excludeFilter)
{
    CollectedEntries collected;
    for (qsizetype i = 0; i < catalogs.size(); ++i) {
        cCatalog catalog;
        try {
            if (!catalog.Open(catalogs[i], int(i + 1))) {
                collected.unreadable << catalogs[i];
                continue;
            }
            catalog.Select(collected.entries, includeFilter, excludeFilter);
            catalog.Close();
        } catch (const std::exception &) {
            collected.unreadable << catalogs[i];
        }
    }
    return collected;
}

namespace {

// One entry per path, in the place of the path's first entry: the newest one or the first one.
std::vector<const cCatalogEntry *> onePerPath(const cCatalogEntries &entries, bool newest)
{
    std::vector<const cCatalogEntry *> chosen;
    chosen.reserve(std::size_t(entries.Count()));
    QHash<QByteArray, std::size_t> slotOf;
    slotOf.reserve(entries.Count());
    for (const cCatalogEntry &entry : entries) {
        const auto found = slotOf.constFind(entry.NativePath());
        if (found == slotOf.constEnd()) {
            slotOf.insert(entry.NativePath(), chosen.size());
            chosen.push_back(&entry);
        } else if (newest && entry.SetIndex() >= chosen[*found]->SetIndex()) {
            chosen[*found] = &entry;
        }
    }
    return chosen;
}

} // namespace

std::vector<const cCatalogEntry *> EntriesToRestore(const cCatalogEntries &entries,
                                                    SetChoice choice)
{
    if (choice == SetChoice::Standard)
        return onePerPath(entries, true);
    std::vector<const cCatalogEntry *> chosen;
    chosen.reserve(std::size_t(entries.Count()));
    for (const cCatalogEntry &entry : entries)
        chosen.push_back(&entry);
    return chosen;
}

std::vector<const cCatalogEntry *> VersionsWritten(const cCatalogEntries &entries, SetChoice choice,
                                                   OverwriteChoice overwrite)
{
    return onePerPath(entries,
                      choice == SetChoice::Standard || overwrite != OverwriteChoice::Never);
}

std::vector<cRestoreJob> MakeOrders(const QString &jobName, const QStringList &catalogs,
                                    const std::vector<const cCatalogEntry *> &entries,
                                    const RestoreDestination &destination)
{
    std::vector<cRestoreJob> orders(std::size_t(catalogs.size()));
    for (std::size_t i = 0; i < orders.size(); ++i) {
        cRestoreJob &order = orders[i];
        order.BackupSetName = jobName;
        order.CatalogFilename = catalogs[qsizetype(i)];
        order.OriginalLocation = destination.kind == RestoreDestination::Kind::Original;
        order.SingleFolder = destination.kind == RestoreDestination::Kind::Single;
        if (!order.OriginalLocation)
            order.AlternateFolder = destination.folder;
    }
    for (const cCatalogEntry *entry : entries) {
        const int set = entry->SetIndex();
        if (set >= 1 && set <= int(orders.size()))
            orders[std::size_t(set - 1)].Selection.AddInclude(
                ArchiveEntryName::fromPath(entry->Path()));
    }
    return orders;
}

} // namespace quorin::restore
