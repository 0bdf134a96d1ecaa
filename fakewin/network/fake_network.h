// Native tests only: the scriptable TCP and UDP endpoint tables behind the
// fake GetExtendedTcpTable(TCP_TABLE_OWNER_PID_ALL) and
// GetExtendedUdpTable(UDP_TABLE_OWNER_PID), for IPv4 and IPv6. Each call
// asks fakewin::shouldFail first, by table (Call::GetExtendedTcpTable4 ...),
// and a failure is the code the call answers, as the IP Helper answers
// errors, not a last error.
//
// A table is copied whole or not at all: into a block too small (or none)
// the call answers ERROR_INSUFFICIENT_BUFFER with the size it needs. The
// rows are answered in the order described; the calls are logged, so a test
// sees whether the library asked for them sorted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "fakewin/fault_points.h"
#include "platform/native_windows.h"

namespace fakewin {

using Ipv4Bytes = std::array<std::uint8_t, 4>;
using Ipv6Bytes = std::array<std::uint8_t, 16>;

struct TableCall {
    Call kind;
    bool block;       // a table pointer was given
    DWORD sizeGiven;  // *pdwSize on entry
    BOOL order;
    DWORD answer;
};

struct NetworkTables {
    std::vector<MIB_TCPROW_OWNER_PID> tcp4;
    std::vector<MIB_TCP6ROW_OWNER_PID> tcp6;
    std::vector<MIB_UDPROW_OWNER_PID> udp4;
    std::vector<MIB_UDP6ROW_OWNER_PID> udp6;
    // Added to the row count written into a table that was copied: a broken
    // answer that claims more rows than it holds.
    DWORD rowsClaimedBeyond = 0;
    // Called once a call has answered, with its kind: a test that changes a
    // table here (a connection opens) makes the next call see it, as when a
    // table grows between the answer that gave its size and the read.
    std::function<void(Call)> answered;
    // When set, answers every call that is not made to fail in place of the
    // tables, with the block and its size as the call was given them: raw
    // answers no description makes, for a fuzz target.
    std::function<DWORD(Call, void* block, DWORD* size)> rawAnswer;
    std::vector<TableCall> calls;
};

// Rows as a test describes them: ports in host order, addresses in network
// order. The rows keep each port in network order in the low 16 bits of its
// DWORD and put something in the high 16 bits, which Windows leaves
// undefined.
MIB_TCPROW_OWNER_PID tcp4Row(Ipv4Bytes local, std::uint16_t localPort, Ipv4Bytes remote,
                             std::uint16_t remotePort, DWORD state, DWORD processId);
MIB_TCP6ROW_OWNER_PID tcp6Row(Ipv6Bytes local, DWORD localScope, std::uint16_t localPort,
                              Ipv6Bytes remote, DWORD remoteScope, std::uint16_t remotePort,
                              DWORD state, DWORD processId);
MIB_UDPROW_OWNER_PID udp4Row(Ipv4Bytes local, std::uint16_t localPort, DWORD processId);
MIB_UDP6ROW_OWNER_PID udp6Row(Ipv6Bytes local, DWORD localScope, std::uint16_t localPort,
                              DWORD processId);

}  // namespace fakewin
