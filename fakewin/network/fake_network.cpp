// The fake endpoint tables: GetExtendedTcpTable and GetExtendedUdpTable from
// machine().network.
#include "fakewin/network/fake_network.h"

#include <cstring>

#include "fakewin/fake_machine.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// What Windows leaves in the high half of a port's DWORD: anything.
constexpr DWORD kPortHighBits = 0xBEEF0000;

// Swaps the two bytes and fills the high half: port 80 (0x0050) becomes 0xBEEF5000, and 443
// (0x01BB) becomes 0xBEEFBB01. A reader that forgets to mask the low 16 bits gets a wrong number.
DWORD networkOrderPort(std::uint16_t port) {
    return kPortHighBits | static_cast<DWORD>((port >> 8) | ((port & 0xFF) << 8));
}
// Copies the bytes instead of shifting them, so they keep network order in memory whatever the
// host's byte order.
DWORD ipv4Dword(Ipv4Bytes bytes) {
    DWORD value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// The row count, then the rows, when they fit in `size`; else the size needed.
template <typename Row>
DWORD copyTable(const std::vector<Row>& rows, PVOID table, PDWORD size) {
    // An empty table still needs the 4 bytes of its count; three rows of 24 bytes need 4 + 72 =
    // 76.
    const std::size_t needed = sizeof(DWORD) + rows.size() * sizeof(Row);
    // Reads *size, so answerTable must have turned a null size away before calling here.
    if (table == nullptr || *size < needed) {
        *size = static_cast<DWORD>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    // Only the number written grows by rowsClaimedBeyond. The size needed and the rows copied stay
    // true, so 2 rows with 5 claimed beyond say 7 in a block sized for 2.
    const DWORD count = static_cast<DWORD>(rows.size()) + machine().network.rowsClaimedBeyond;
    auto* bytes = static_cast<unsigned char*>(table);
    std::memcpy(bytes, &count, sizeof count);
    // Skipped for no rows, since data() may then be null and memcpy must not get a null pointer.
    if (!rows.empty()) std::memcpy(bytes + sizeof count, rows.data(), rows.size() * sizeof(Row));
    *size = static_cast<DWORD>(needed);
    return NO_ERROR;
}

// Shared by TCP and UDP: the caller passes the IPv4 and IPv6 rows of its protocol and whether it
// knows the table class, and the family picks between them. `order` is only logged and does not
// affect the rows.
template <typename Row4, typename Row6>
DWORD answerTable(bool tcp, PVOID table, PDWORD size, BOOL order, ULONG family, bool knownClass,
                  ULONG reserved, const std::vector<Row4>& rows4, const std::vector<Row6>& rows6) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    NetworkTables& network = machine().network;
    // A family other than AF_INET6 counts as IPv4 for the fault point and the log, even one that
    // is then refused with ERROR_INVALID_PARAMETER.
    const bool ipv6 = family == AF_INET6;
    const Call kind = tcp ? (ipv6 ? Call::GetExtendedTcpTable6 : Call::GetExtendedTcpTable4)
                          : (ipv6 ? Call::GetExtendedUdpTable6 : Call::GetExtendedUdpTable4);
    // Keeps the size as given, since copyTable overwrites *size on success as well as on shortage.
    TableCall logged{kind, table != nullptr, size != nullptr ? *size : 0, order, 0};
    std::uint32_t error = 0;
    // A scripted failure wins, then rawAnswer, and only then are the parameters checked, so
    // rawAnswer also sees calls with an unknown class or a nonzero reserved value.
    if (shouldFail(kind, error)) {
        logged.answer = error;
    } else if (network.rawAnswer && size != nullptr) {
        logged.answer = network.rawAnswer(kind, table, size);
    } else if (size == nullptr || (family != AF_INET && family != AF_INET6) || !knownClass ||
               reserved != 0) {
        logged.answer = ERROR_INVALID_PARAMETER;
    } else {
        logged.answer = ipv6 ? copyTable(rows6, table, size) : copyTable(rows4, table, size);
    }
    logCall(network.calls, logged);
    // Comes after the copy and the log: rows the hook adds are missing from this answer, and a
    // caller that reuses the size it was just given can find it too small.
    if (network.answered) network.answered(kind);
    return logged.answer;
}

}  // namespace

MIB_TCPROW_OWNER_PID tcp4Row(Ipv4Bytes local, std::uint16_t localPort, Ipv4Bytes remote,
                             std::uint16_t remotePort, DWORD state, DWORD processId) {
    // Filled by position, so the values must follow the member order of MIB_TCPROW_OWNER_PID, with
    // the state first.
    return {state,
            ipv4Dword(local),
            networkOrderPort(localPort),
            ipv4Dword(remote),
            networkOrderPort(remotePort),
            processId};
}

MIB_TCP6ROW_OWNER_PID tcp6Row(Ipv6Bytes local, DWORD localScope, std::uint16_t localPort,
                              Ipv6Bytes remote, DWORD remoteScope, std::uint16_t remotePort,
                              DWORD state, DWORD processId) {
    // Set by name because the IPv6 row orders its members differently from the IPv4 one, with the
    // state near the end.
    MIB_TCP6ROW_OWNER_PID row{};
    std::memcpy(row.ucLocalAddr, local.data(), local.size());
    row.dwLocalScopeId = localScope;
    row.dwLocalPort = networkOrderPort(localPort);
    std::memcpy(row.ucRemoteAddr, remote.data(), remote.size());
    row.dwRemoteScopeId = remoteScope;
    row.dwRemotePort = networkOrderPort(remotePort);
    row.dwState = state;
    row.dwOwningPid = processId;
    return row;
}

MIB_UDPROW_OWNER_PID udp4Row(Ipv4Bytes local, std::uint16_t localPort, DWORD processId) {
    // Also by position: address, port, process id. UDP rows have no state and no remote end.
    return {ipv4Dword(local), networkOrderPort(localPort), processId};
}

MIB_UDP6ROW_OWNER_PID udp6Row(Ipv6Bytes local, DWORD localScope, std::uint16_t localPort,
                              DWORD processId) {
    MIB_UDP6ROW_OWNER_PID row{};
    std::memcpy(row.ucLocalAddr, local.data(), local.size());
    row.dwLocalScopeId = localScope;
    row.dwLocalPort = networkOrderPort(localPort);
    row.dwOwningPid = processId;
    return row;
}

}  // namespace fakewin

using namespace fakewin;

extern "C" {

DWORD GetExtendedTcpTable(PVOID table, PDWORD size, BOOL order, ULONG addressFamily,
                          TCP_TABLE_CLASS tableClass, ULONG reserved) {
    return failingOnNoMemory<DWORD>(ERROR_NOT_ENOUGH_MEMORY, [&] {
        const NetworkTables& network = machine().network;
        // The table class shrinks to a yes or no here; a class other than TCP_TABLE_OWNER_PID_ALL
        // is refused inside answerTable, after the fault point was asked and with the call logged.
        return answerTable(true, table, size, order, addressFamily,
                           tableClass == TCP_TABLE_OWNER_PID_ALL, reserved, network.tcp4,
                           network.tcp6);
    });
}

DWORD GetExtendedUdpTable(PVOID table, PDWORD size, BOOL order, ULONG addressFamily,
                          UDP_TABLE_CLASS tableClass, ULONG reserved) {
    return failingOnNoMemory<DWORD>(ERROR_NOT_ENOUGH_MEMORY, [&] {
        const NetworkTables& network = machine().network;
        // The same path with the UDP rows; false selects the UDP fault points.
        return answerTable(false, table, size, order, addressFamily,
                           tableClass == UDP_TABLE_OWNER_PID, reserved, network.udp4, network.udp6);
    });
}

}  // extern "C"
