/*
 * Test implementation of RemovableVolumes: Mounted() returns by value whatever list the
 * constructor or setMounted last stored, empty by default, so a test can change the mounted
 * volumes between calls.
 */
#pragma once
// The removable volumes a test says are mounted.

#include "job/RemovableVolumes.h"

#include <vector>

namespace quorin::test {

class FakeRemovableVolumes : public RemovableVolumes
{
public:
    FakeRemovableVolumes() = default;
    explicit FakeRemovableVolumes(std::vector<RemovableVolume> mounted)
        : m_mounted(std::move(mounted))
    {}

    std::vector<RemovableVolume> Mounted() const override { return m_mounted; }
    void setMounted(std::vector<RemovableVolume> mounted) { m_mounted = std::move(mounted); }

private:
    std::vector<RemovableVolume> m_mounted;
};

} // namespace quorin::test
