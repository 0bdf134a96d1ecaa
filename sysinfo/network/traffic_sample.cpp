#include "sysinfo/network/traffic_sample.h"

#include <algorithm>
#include <new>

#include "glue/heap_block.h"

namespace ludra {
namespace {

static_assert(sizeof(TrafficSample) % alignof(InterfaceTraffic) == 0,
              "the interfaces follow the head, aligned");

}  // namespace

constinit KeptTrafficSample keptTrafficSample;

const InterfaceTraffic* TrafficSample::find(std::uint64_t luid) const {
    const InterfaceTraffic* first = interfaces();
    const InterfaceTraffic* last = first + count;
    const InterfaceTraffic* found = std::lower_bound(
        first, last, luid,
        [](const InterfaceTraffic& traffic, std::uint64_t key) { return traffic.luid < key; });
    return found != last && found->luid == luid ? found : nullptr;
}

void TrafficSampleRelease::operator()(TrafficSample* sample) const noexcept {
    freeBlock(sample);
}

TrafficSampleOwner sampleTraffic(const InterfaceTable& table) {
    const std::size_t count = table.rowCount();
    if (count > (static_cast<std::size_t>(-1) - sizeof(TrafficSample)) / sizeof(InterfaceTraffic)) {
        return nullptr;
    }
    unsigned char* block =
        allocateArray<unsigned char>(sizeof(TrafficSample) + count * sizeof(InterfaceTraffic));
    if (block == nullptr) return nullptr;
    TrafficSampleOwner sample(new (block) TrafficSample{table.taken(), count});
    auto* interfaces = reinterpret_cast<InterfaceTraffic*>(block + sizeof(TrafficSample));
    for (std::uint32_t i = 0; i < count; ++i) {
        const MIB_IF_ROW2& row = table.row(i);
        interfaces[i] = {row.InterfaceLuid.Value, row.InOctets, row.OutOctets};
    }
    std::sort(interfaces, interfaces + count,
              [](const InterfaceTraffic& a, const InterfaceTraffic& b) { return a.luid < b.luid; });
    return sample;
}

}  // namespace ludra
