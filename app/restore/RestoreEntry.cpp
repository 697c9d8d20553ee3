#include "restore/RestoreEntry.h"

#include <QTimer>

namespace quorin::restore {

namespace {

// No wizard yet: nothing runs, so there is nothing to stop.
class NoRestore : public kit::RestoreControl
{
public:
    void AbortRestore() override {}
};

} // namespace

// The restore wizard is not built yet: nothing opens and nothing runs.
std::shared_ptr<kit::RestoreControl>
OpenRestoreWizard(QWidget *, const QString &, kit::RestoreStatusPanel &, RestoreFinished finished)
{
    if (finished)
        QTimer::singleShot(0, std::move(finished));
    return std::make_shared<NoRestore>();
}

} // namespace quorin::restore
