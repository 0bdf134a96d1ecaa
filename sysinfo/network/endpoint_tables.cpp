#include "sysinfo/network/endpoint_tables.h"

#include <cstring>

#include "platform/system32_calls.h"
#include "platform/win_api.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// What one table is asked as, and how its rows are laid out.
struct TableKind {
    bool tcp;
    ULONG family;
    std::size_t rowSize;
    const char16_t* callName;
};

const TableKind& kindOf(EndpointTable table) {
    static constexpr TableKind kKinds[] = {
        {true, AF_INET, sizeof(MIB_TCPROW_OWNER_PID), u"GetExtendedTcpTable (IPv4)"},
        {true, AF_INET6, sizeof(MIB_TCP6ROW_OWNER_PID), u"GetExtendedTcpTable (IPv6)"},
        {false, AF_INET, sizeof(MIB_UDPROW_OWNER_PID), u"GetExtendedUdpTable (IPv4)"},
        {false, AF_INET6, sizeof(MIB_UDP6ROW_OWNER_PID), u"GetExtendedUdpTable (IPv6)"},
    };
    return kKinds[static_cast<int>(table)];
}

// Every table is its row count, then its rows.
constexpr std::size_t kRowsOffset = offsetof(MIB_TCPTABLE_OWNER_PID, table);

// Room for 682 IPv4 or 292 IPv6 TCP rows, so that a table is read at once
// without its size being asked first: under Wine each call of an owner
// table costs tens of milliseconds (docs/performance.md).
constexpr DWORD kFirstGuess = 16 * 1024;
// More than any machine's table could be: a bigger size asked for is taken
// for a broken answer rather than allocated.
constexpr DWORD kLargestBlock = 256u * 1024 * 1024;
// The first call and four more: on a machine where connections keep
// opening, each answer can be outgrown by the time of the next call.
constexpr int kMostCalls = 5;

// The size of the next block after an answer "too small" for `size` that
// said `needed`: that and a quarter more for what opens meanwhile, or double
// the last try when it said nothing useful. 0 when that would pass the bound.
DWORD nextBlockSize(DWORD size, DWORD needed) {
    std::uint64_t next = std::uint64_t{needed} + needed / 4;
    if (needed <= size) next = std::uint64_t{size} * 2;
    return next <= kLargestBlock ? static_cast<DWORD>(next) : 0;
}

}  // namespace

constinit RememberedSize endpointTableSize{kFirstGuess, 0};

namespace {

// A port's DWORD holds it in network order in its first two bytes.
std::uint16_t hostOrderPort(DWORD port) {
    return static_cast<std::uint16_t>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}

// The rows of a table Windows said it wrote in `written` bytes: its count,
// as far as that many rows lie inside them.
std::uint32_t trustedRows(const unsigned char* block, DWORD written, std::size_t rowSize) {
    if (written < kRowsOffset) return 0;
    DWORD count = 0;
    std::memcpy(&count, block, sizeof count);
    const std::size_t inside = (written - kRowsOffset) / rowSize;
    return count <= inside ? count : static_cast<std::uint32_t>(inside);
}

template <typename Row>
Row rowAt(const unsigned char* block, std::uint32_t index) {
    Row row;
    std::memcpy(&row, block + kRowsOffset + std::size_t{index} * sizeof(Row), sizeof row);
    return row;
}

}  // namespace

FillOutcome EndpointTableReader::read(EndpointTable table) {
    const TableKind& kind = kindOf(table);
    table_ = table;
    rows_ = 0;
    DWORD size = block_ ? static_cast<DWORD>(block_.size()) : endpointTableSize.firstBlock();
    for (int call = 1;; ++call) {
        if (block_.size() < size) {
            block_ = HeapArray<unsigned char>(size);
            if (!block_) return FillOutcome::OutOfMemory;
        }
        const auto asked = static_cast<DWORD>(block_.size());
        DWORD answered = asked;
        // Sorted by address and port, as netstat lists them.
        const DWORD status = kind.tcp
                                 ? win::GetExtendedTcpTable(block_.get(), &answered, TRUE,
                                                            kind.family, TCP_TABLE_OWNER_PID_ALL, 0)
                                 : win::GetExtendedUdpTable(block_.get(), &answered, TRUE,
                                                            kind.family, UDP_TABLE_OWNER_PID, 0);
        if (status == NO_ERROR) {
            rows_ = trustedRows(block_.get(), answered < asked ? answered : asked, kind.rowSize);
            const std::size_t used = kRowsOffset + std::size_t{rows_} * kind.rowSize;
            if (used > largestTable_) largestTable_ = static_cast<std::uint32_t>(used);
            endpointTableSize.remember(largestTable_);
            return FillOutcome::Filled;
        }
        const DWORD next = nextBlockSize(asked, answered);
        if (status != ERROR_INSUFFICIENT_BUFFER || call == kMostCalls || next == 0) {
            SetLastError(status);
            reportSystemError(kind.callName);
            return FillOutcome::CouldNotList;
        }
        size = next;
    }
}

Endpoint EndpointTableReader::row(std::uint32_t index) const {
    Endpoint endpoint{};
    const unsigned char* block = block_.get();
    switch (table_) {
        case EndpointTable::Tcp4: {
            const auto row = rowAt<MIB_TCPROW_OWNER_PID>(block, index);
            std::memcpy(endpoint.localAddress, &row.dwLocalAddr, 4);
            endpoint.localPort = hostOrderPort(row.dwLocalPort);
            std::memcpy(endpoint.remoteAddress, &row.dwRemoteAddr, 4);
            endpoint.remotePort = hostOrderPort(row.dwRemotePort);
            endpoint.state = row.dwState;
            endpoint.processId = row.dwOwningPid;
            break;
        }
        case EndpointTable::Tcp6: {
            const auto row = rowAt<MIB_TCP6ROW_OWNER_PID>(block, index);
            std::memcpy(endpoint.localAddress, row.ucLocalAddr, 16);
            endpoint.localScopeId = row.dwLocalScopeId;
            endpoint.localPort = hostOrderPort(row.dwLocalPort);
            std::memcpy(endpoint.remoteAddress, row.ucRemoteAddr, 16);
            endpoint.remoteScopeId = row.dwRemoteScopeId;
            endpoint.remotePort = hostOrderPort(row.dwRemotePort);
            endpoint.state = row.dwState;
            endpoint.processId = row.dwOwningPid;
            break;
        }
        case EndpointTable::Udp4: {
            const auto row = rowAt<MIB_UDPROW_OWNER_PID>(block, index);
            std::memcpy(endpoint.localAddress, &row.dwLocalAddr, 4);
            endpoint.localPort = hostOrderPort(row.dwLocalPort);
            endpoint.processId = row.dwOwningPid;
            break;
        }
        case EndpointTable::Udp6: {
            const auto row = rowAt<MIB_UDP6ROW_OWNER_PID>(block, index);
            std::memcpy(endpoint.localAddress, row.ucLocalAddr, 16);
            endpoint.localScopeId = row.dwLocalScopeId;
            endpoint.localPort = hostOrderPort(row.dwLocalPort);
            endpoint.processId = row.dwOwningPid;
            break;
        }
    }
    return endpoint;
}

}  // namespace ludra
