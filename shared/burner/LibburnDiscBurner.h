#pragma once
// The disc burner over libisoburn, libburn and libisofs. Writers are the optical drives
// libburn finds plus the pseudo-drives given at construction; any "stdio:<file>" address can
// be selected, and the file then stands in for a disc (it need not exist yet).
//
// The drive is held only while a job runs (and briefly for each reading), so other programs
// can use it in between. Each burn writes one new ISO 9660 session with Rock Ridge and Joliet
// names; with importPreviousSession the files of the last session stay visible in it. A test
// burn on a pseudo-drive leaves the file exactly as it was (and absent when it was absent).
// Reading back imports the last session and reads its files from the disc.
//
// Throws: nothing (as DiscBurner); libraries that cannot start leave every writer unusable,
// with the reason in BurnLibrary::startError().

#include "burner/DiscBurner.h"

#include <QStringList>

#include <memory>

namespace quorin {

class LibburnDiscBurner final : public DiscBurner
{
public:
    enum class DriveScan { Yes, No };

    explicit LibburnDiscBurner(const QStringList &pseudoDrives = {},
                               DriveScan scan = DriveScan::Yes);
    ~LibburnDiscBurner() override;
    LibburnDiscBurner(const LibburnDiscBurner &) = delete;
    LibburnDiscBurner &operator=(const LibburnDiscBurner &) = delete;

    // False when the disc libraries could not start; every operation then fails.
    bool isAvailable() const;

    QList<BurnerDevice> writers() override;
    bool selectWriter(const QString &driveText) override;
    QString selectedDriveText() const override;
    DiscMedia media() override;
    bool startErase() override;
    bool startBurn(const BurnRequest &request) override;
    BurnerStatus status() override;
    void abort() override;
    std::optional<QList<DiscFile>> filesInFolder(const QString &folderName) override;
    bool holdsCopyOf(const QString &folderName, const QString &localPath) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace quorin
