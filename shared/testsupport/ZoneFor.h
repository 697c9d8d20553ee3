#pragma once
// The time zone (TZ) of the test process for one scope, put back afterwards.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorin::test {

class ZoneFor
{
public:
    // A null zone unsets TZ (the system's zone).
    explicit ZoneFor(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        set(zone);
    }
    ~ZoneFor() { set(m_old ? m_old->c_str() : nullptr); }
    ZoneFor(const ZoneFor &) = delete;
    ZoneFor &operator=(const ZoneFor &) = delete;

    static void set(const char *zone)
    {
        if (zone)
            ::setenv("TZ", zone, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

} // namespace quorin::test
