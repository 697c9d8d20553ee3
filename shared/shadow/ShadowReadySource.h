#pragma once
// The engine's "ready" as the shadow-copy start sees it: the processes that sent "ready" as
// "QuorinShadowClient" since the last reset. The start clears it before each try and takes
// only the word of the client its own helper started.

#include <QList>

namespace quorin::shadow {

class ShadowReadySource
{
public:
    virtual ~ShadowReadySource() = default;
    virtual void resetReady() = 0;
    virtual QList<qint64> readySenders() const = 0;
};

} // namespace quorin::shadow
