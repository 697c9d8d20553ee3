/*
 * Fills in the machine's own services wherever an EditorServices leaves them empty, and builds the
 * set that windows opened from the main window use. destinationServices writes its defaults into
 * the services passed in, so a later call finds them set and keeps them; prompts must already be
 * set, since it is dereferenced.
 */
#include "jobeditor/EditorServices.h"

#include "burner/LibburnDiscBurner.h"
#include "ftp/CurlFtpClient.h"

#include "kit/AppValues.h"
#include "kit/DialogPrompts.h"

namespace quorin::jobeditor {

DestinationServices destinationServices(EditorServices &services)
{
    if (!services.volumes)
        services.volumes = std::make_shared<SystemRemovableVolumes>();
    if (!services.writers) {
        services.writers = [] {
            return LibburnDiscBurner().writers();
        };
        // A scan of the drives can take up to a minute with a slow drive: never on the
        // window's thread.
        services.writersInBackground = true;
    }
    if (!services.ftpClient)
        services.ftpClient = [] {
            return std::make_unique<CurlFtpClient>();
        };
    return {*services.prompts, *services.volumes, services.writers, services.ftpClient,
            services.writersInBackground};
}

EditorServices windowServices()
{
    EditorServices services;
    services.version = kit::Values().windowsVersion;
    services.prompts = std::make_unique<kit::DialogPrompts>();
    // The validation balloon takes the prompts by reference, so the prompts are created first.
    services.validation = std::make_unique<kit::PopUpBalloon>(services.version, *services.prompts);
    return services;
}

QDateTime checkTime(const EditorServices &services)
{
    // A clock in the services overrides the system time, so checks against "now" can use a fixed
    // time.
    return services.clock ? services.clock->now() : QDateTime::currentDateTime();
}

} // namespace quorin::jobeditor
