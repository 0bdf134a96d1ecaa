// The fake workstation information: NetWkstaGetInfo hands out a
// WKSTA_INFO_100 in a buffer of its own, NetApiBufferFree takes back only
// buffers it handed out.
#include <cstring>
#include <map>
#include <memory>

#include "fakewin/fault_points.h"
#include "fakewin/machine/fake_workstation.h"
#include "fakewin/part_resets.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Answers a workstation query with one heap block per call, held in a map under its address until
// it is freed or reset. NetWkstaGetInfo counts the call, lets the fault point and the argument
// checks refuse it, then has newWorkstationInfo build and register the block. NetApiBufferFree
// erases that entry, so the size of the map is the number of buffers still out.
constexpr NET_API_STATUS kErrorInvalidLevel = 124;

// Handed-out buffers by address: the info record, then its two names.
std::map<const void*, std::unique_ptr<unsigned char[]>>& netBuffers() {
    static std::map<const void*, std::unique_ptr<unsigned char[]>> buffers;
    return buffers;
}

LPBYTE newWorkstationInfo(const Workstation& station) {
    static constexpr char16_t kComputerName[] = u"FAKEPC";
    static constexpr char16_t kLanGroup[] = u"WORKGROUP";
    // On a 64-bit build this is 32 + 14 + 20 = 66 bytes, as sizeof on each array counts its
    // terminator; the names start at offsets 32 and 46.
    const std::size_t size = sizeof(WKSTA_INFO_100) + sizeof kComputerName + sizeof kLanGroup;
    auto block = std::make_unique<unsigned char[]>(size);
    unsigned char* names = block.get() + sizeof(WKSTA_INFO_100);
    std::memcpy(names, kComputerName, sizeof kComputerName);
    std::memcpy(names + sizeof kComputerName, kLanGroup, sizeof kLanGroup);

    WKSTA_INFO_100 info{};
    info.wki100_platform_id = 500;  // PLATFORM_ID_NT
    info.wki100_computername = reinterpret_cast<LPWSTR>(names);
    info.wki100_langroup = reinterpret_cast<LPWSTR>(names + sizeof kComputerName);
    info.wki100_ver_major = station.majorVersion;
    info.wki100_ver_minor = station.minorVersion;
    std::memcpy(block.get(), &info, sizeof info);

    // Taken before the move, which leaves block null. The heap memory itself stays put, so the two
    // name pointers inside the record still hold.
    LPBYTE address = block.get();
    netBuffers().emplace(address, std::move(block));
    return address;
}

}  // namespace

Workstation& workstation() {
    static Workstation station;
    return station;
}

int unfreedNetBuffers() {
    return static_cast<int>(netBuffers().size());
}

// Also frees the buffers still handed out, so no pointer into them may be used after a reset.
void resetWorkstation() {
    workstation() = Workstation{};
    netBuffers().clear();
}

}  // namespace fakewin

using namespace fakewin;

extern "C" {

NET_API_STATUS NetWkstaGetInfo(LPWSTR serverName, DWORD level, LPBYTE* buffer) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    Workstation& station = workstation();
    // Counted first, so refused calls count too.
    ++station.getInfoCalls;
    std::uint32_t error = 0;
    if (shouldFail(Call::NetWkstaGetInfo, error)) return error;
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    if (level != 100) return kErrorInvalidLevel;  // the only level described
    if (serverName != nullptr && *serverName != 0) return ERROR_INVALID_PARAMETER;
    if (station.status != NERR_Success) return station.status;
    *buffer = newWorkstationInfo(station);
    return NERR_Success;
}

NET_API_STATUS NetApiBufferFree(LPVOID buffer) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (buffer == nullptr) return NERR_Success;
    // Freeing the same address twice in a row erases 1 entry, then 0, and the second call lands in
    // invalidFrees.
    if (netBuffers().erase(buffer) == 0) {
        ++workstation().invalidFrees;
        return ERROR_INVALID_PARAMETER;
    }
    return NERR_Success;
}

}  // extern "C"
