#pragma once
// A stand-in for real snapshots in the tests: a "snapshot" is a copy of the volume's folder,
// made in a store folder under the name the helper asks for.

#include "shadowclient/VolumeSnapshotter.h"

namespace quorin::shadow::test {

class CopySnapshotter : public VolumeSnapshotter
{
public:
    explicit CopySnapshotter(QString store);
    std::optional<QString> snapshot(const QString &volume, const QString &folderName,
                                    QString &why) override;
    bool release(const QString &snapshotPath, QString &why) override;

private:
    QString m_store;
};

} // namespace quorin::shadow::test
