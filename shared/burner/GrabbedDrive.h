#pragma once
// A drive grabbed through libisoburn for one job, released (without ejecting) when it goes, and
// owners of the libraries' objects. Private to the burner.

#include "burner/BurnApi.h"
#include "burner/BurnerDevice.h"

#include <QString>

#include <memory>

namespace quorin::burner_detail {

// One grabbed drive; released (without ejecting) when it goes.
class GrabbedDrive
{
public:
    static std::unique_ptr<GrabbedDrive> grab(const QString &address, QString *error)
    {
        burn_drive_info *infos = nullptr;
        QByteArray adr = address.toLocal8Bit();
        // Ignore ACLs and extended attributes of the local files; load the tray of a real drive.
        int flag = (1 << 5) | (1 << 6);
        if (!BurnerDevice::isPseudoDrive(address))
            flag |= 1;
        const int result = isoburn_drive_aquire(&infos, adr.data(), flag);
        if (result <= 0 || !infos || !infos[0].drive) {
            if (infos)
                burn_drive_info_free(infos);
            *error = QStringLiteral("Cannot open the drive %1.").arg(address);
            return nullptr;
        }
        return std::unique_ptr<GrabbedDrive>(new GrabbedDrive(infos));
    }
    ~GrabbedDrive()
    {
        isoburn_drive_release(m_infos[0].drive, 0);
        burn_drive_info_free(m_infos);
    }
    GrabbedDrive(const GrabbedDrive &) = delete;
    GrabbedDrive &operator=(const GrabbedDrive &) = delete;

    burn_drive *drive() const { return m_infos[0].drive; }

private:
    explicit GrabbedDrive(burn_drive_info *infos) : m_infos(infos) {}
    burn_drive_info *m_infos;
};

struct DiscDeleter
{
    void operator()(burn_disc *disc) const { burn_disc_free(disc); }
};
struct WriteOptsDeleter
{
    void operator()(burn_write_opts *opts) const { burn_write_opts_free(opts); }
};
struct ImageReleaser
{
    void operator()(IsoImage *image) const { iso_image_unref(image); }
};
struct ReadOptsDeleter
{
    void operator()(isoburn_read_opts *opts) const { isoburn_ropt_destroy(&opts, 0); }
};
struct ImgenOptsDeleter
{
    void operator()(isoburn_imgen_opts *opts) const { isoburn_igopt_destroy(&opts, 0); }
};

} // namespace quorin::burner_detail
