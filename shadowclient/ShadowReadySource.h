#pragma once
// The engine's "ready" flag as the shadow-copy start sees it. The engine's endpoint sets the
// flag when "ready" arrives from "QuorinShadowClient"; the start clears it before each try.

namespace quorin::shadow {

class ShadowReadySource
{
public:
    virtual ~ShadowReadySource() = default;
    virtual void resetReady() = 0;
    virtual bool isReady() const = 0;
};

} // namespace quorin::shadow
