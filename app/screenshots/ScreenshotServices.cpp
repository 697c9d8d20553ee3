/*
 * Builds the editor services for the screenshot windows: dialog prompts, a balloon validator over
 * those prompts, one fixed removable volume and a writer list with one fixed drive, so the same
 * destinations show whatever the machine has.
 */
#include "screenshots/ScreenshotServices.h"

#include "kit/DialogPrompts.h"

namespace quorin::screenshots {

namespace {

class SampleVolumes : public RemovableVolumes
{
public:
    std::vector<RemovableVolume> Mounted() const override
    {
        return {{QStringLiteral("/media/ann/BACKUP"), QStringLiteral("BACKUP"), 16'000'000'000}};
    }
};

} // namespace

jobeditor::EditorServices services()
{
    jobeditor::EditorServices s;
    s.prompts = std::make_unique<kit::DialogPrompts>();
    // The validator is built from *s.prompts, so prompts must be set first.
    s.validation = std::make_unique<kit::PopUpBalloon>(WindowsVersionCode::XP, *s.prompts);
    s.volumes = std::make_shared<SampleVolumes>();
    s.writers = [] {
        return QList<BurnerDevice>{
            BurnerDevice(QStringLiteral("HL-DT-ST DVDRAM GH24NSD1"), QStringLiteral("/dev/sr0"))};
    };
    return s;
}

} // namespace quorin::screenshots
