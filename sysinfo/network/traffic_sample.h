// What one interface table says of the bytes each interface has moved so
// far, with the moment it was taken: two samples taken apart give each
// interface's rate in between. A sample is small (24 bytes an interface),
// so $getnetworkadapters keeps one from a call to the next
// (keptTrafficSample, freed from releaseKeptState).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sysinfo/kept_sample.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/network/interface_table.h"

namespace ludra {

struct InterfaceTraffic {
    std::uint64_t luid;  // the interface, as long as it exists
    std::uint64_t receivedBytes;
    std::uint64_t sentBytes;
};

// The head of one heap block; the interfaces follow it, sorted by LUID.
struct TrafficSample {
    SampleMoment taken;
    std::size_t count;

    const InterfaceTraffic* interfaces() const {
        return reinterpret_cast<const InterfaceTraffic*>(this + 1);
    }
    // The interface with this LUID, or null: one that is new since.
    const InterfaceTraffic* find(std::uint64_t luid) const;
};

struct TrafficSampleRelease {
    void operator()(TrafficSample* sample) const noexcept;
};
using TrafficSampleOwner = std::unique_ptr<TrafficSample, TrafficSampleRelease>;

// A sample of every row of `table` (which must be held); null when its
// memory cannot be had.
TrafficSampleOwner sampleTraffic(const InterfaceTable& table);

using KeptTrafficSample = KeptSample<TrafficSample, TrafficSampleRelease>;
extern constinit KeptTrafficSample keptTrafficSample;

}  // namespace ludra
