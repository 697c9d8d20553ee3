#pragma once
// Everything the self-restorer asks or shows, so that a window and a console run share
// one restore flow.

#include "zip/ZipReaderEvents.h"

#include <QString>

#include <optional>

namespace quorin::zip::sfx {

class SfxPrompts
{
public:
    virtual ~SfxPrompts() = default;
    virtual bool welcome() = 0;
    // The folder to restore into, or nothing when cancelled.
    virtual std::optional<QString> chooseFolder(const QString &proposed) = 0;
    virtual std::optional<QString> password(bool previousWasWrong) = 0;
    virtual void restoreStarted() = 0;
    virtual void fileStarted(const QString &name) = 0;
    virtual void progress(const ZipProgress &progress) = 0;
    // Polled while restoring: true once the user asked to stop and confirmed it.
    virtual bool abortConfirmed() = 0;
    virtual void restoreFinished() = 0;
    virtual void showFailure(const QString &text) = 0;
};

} // namespace quorin::zip::sfx
