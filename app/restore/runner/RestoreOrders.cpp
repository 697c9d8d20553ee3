#include "restore/runner/RestoreOrders.h"

#include "catalog/cCatalog.h"
#include "core/SelectionEntry.h"

#include <QHash>
#include <QSet>

#include <algorithm>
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

// The entries an older set holds of a path whose kind a newer set changed: a file `x` of the
// full set where the next set holds `x/inner`, or `y/old` where the next set holds the file
// `y`. For each path the newest set that holds it or anything below it decides whether it is
// a file or a folder; the entries of older sets of the other kind at or below it are left
// out. Empty when every entry is of one set.
QSet<const cCatalogEntry *> outOfKind(const cCatalogEntries &entries)
{
    QSet<const cCatalogEntry *> out;
    const auto first = entries.begin();
    if (first == entries.end() ||
        std::all_of(first, entries.end(), [&](const cCatalogEntry &entry) {
            return entry.SetIndex() == first->SetIndex();
        }))
        return out;
    // The newest set holding each path as a file (or link), then the newest set holding
    // anything below a path that is also held as a file.
    QHash<QByteArray, int> asFile;
    for (const cCatalogEntry &entry : entries) {
        int &set = asFile[entry.NativePath()];
        set = std::max(set, entry.SetIndex());
    }
    QHash<QByteArray, int> asFolder;
    const auto forEachFolderOf = [](const QByteArray &path, const auto &fn) {
        for (qsizetype slash = path.indexOf('/', 1); slash > 0;
             slash = path.indexOf('/', slash + 1))
            fn(path.left(slash));
    };
    for (const cCatalogEntry &entry : entries)
        forEachFolderOf(entry.NativePath(), [&](const QByteArray &folder) {
            if (asFile.contains(folder)) {
                int &set = asFolder[folder];
                set = std::max(set, entry.SetIndex());
            }
        });
    if (asFolder.isEmpty())
        return out;
    for (const cCatalogEntry &entry : entries) {
        // A file where a newer set holds a folder, or anything below a file of a newer set.
        bool left = asFolder.value(entry.NativePath()) > asFile.value(entry.NativePath());
        if (!left)
            forEachFolderOf(entry.NativePath(), [&](const QByteArray &folder) {
                const auto file = asFile.constFind(folder);
                left = left || (file != asFile.constEnd() && *file > asFolder.value(folder));
            });
        if (left)
            out.insert(&entry);
    }
    return out;
}

// One entry per path, in the place of the path's first entry: the newest one or the first one.
std::vector<const cCatalogEntry *> onePerPath(const cCatalogEntries &entries, bool newest)
{
    std::vector<const cCatalogEntry *> chosen;
    chosen.reserve(std::size_t(entries.Count()));
    QHash<QByteArray, std::size_t> slotOf;
    slotOf.reserve(entries.Count());
    const QSet<const cCatalogEntry *> left = outOfKind(entries);
    for (const cCatalogEntry &entry : entries) {
        if (left.contains(&entry))
            continue;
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
    const QSet<const cCatalogEntry *> left = outOfKind(entries);
    for (const cCatalogEntry &entry : entries)
        if (!left.contains(&entry))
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
