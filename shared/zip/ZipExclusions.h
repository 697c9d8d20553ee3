#pragma once
// The exclusions of a run, matched against a file's full path.
//
// A bare pattern ("*.tmp") matches file names in every folder; one with a folder matches the
// files of that folder and of the folders below it (the folder part may hold wildcards too),
// so "/data/cache/*" leaves out everything below /data/cache. A path without wildcards names
// that one file: "/data/a.txt" leaves /data/sub/a.txt in.

#include "core/WildcardPattern.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quorin::zip {

class ZipExclusions
{
public:
    ZipExclusions() = default;
    explicit ZipExclusions(const QList<WildcardPattern> &patterns);

    bool matches(const QString &path) const;
    bool isEmpty() const { return m_exclusions.empty(); }

private:
    struct Exclusion
    {
        std::optional<WildcardPattern> folder;
        WildcardPattern name;
        QString exactPath;
    };
    std::vector<Exclusion> m_exclusions;
};

} // namespace quorin::zip
