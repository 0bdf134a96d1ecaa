// The machine's TCP and UDP endpoints with their owning processes, from the
// IP Helper's tables: GetExtendedTcpTable(TCP_TABLE_OWNER_PID_ALL) and
// GetExtendedUdpTable(UDP_TABLE_OWNER_PID), each for IPv4 and for IPv6.
//
// Windows copies a table into the caller's block or, when it does not fit,
// says how much room it needs; a table can grow between that answer and the
// next call, so the reader asks again, with room to spare, a bounded number
// of times. It trusts the row count only as far as the rows lie inside what
// Windows said it wrote (or the block, when it says nothing).
#pragma once

#include <cstdint>

#include "glue/heap_block.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/remembered_size.h"

namespace ludra {

// The four tables, in the order a listing gives them.
enum class EndpointTable { Tcp4, Tcp6, Udp4, Udp6 };
inline constexpr EndpointTable kEndpointTables[] = {EndpointTable::Tcp4, EndpointTable::Tcp6,
                                                    EndpointTable::Udp4, EndpointTable::Udp6};

inline bool isTcpTable(EndpointTable table) {
    return table == EndpointTable::Tcp4 || table == EndpointTable::Tcp6;
}
inline bool isIpv6Table(EndpointTable table) {
    return table == EndpointTable::Tcp6 || table == EndpointTable::Udp6;
}

// One row, as Windows gives it but for the ports, which are in host order.
// IPv4 addresses are the first four bytes of theirs; a UDP row has no remote
// end and no state.
struct Endpoint {
    std::uint8_t localAddress[16];
    std::uint32_t localScopeId;
    std::uint16_t localPort;
    std::uint8_t remoteAddress[16];
    std::uint32_t remoteScopeId;
    std::uint16_t remotePort;
    std::uint32_t state;  // MIB_TCP_STATE: 1 closed ... 12 delete TCB
    std::uint32_t processId;
};

// The size of the largest table of the last listing, for the next listing's
// first block: past the first guess (16 KB, some 680 IPv4 or 290 IPv6 TCP
// rows) every listing would otherwise ask that table once too small.
extern constinit RememberedSize endpointTableSize;

// Reads one table after the other into one block of its own, which it keeps
// and grows from one table to the next; its first block is the size of the
// last listing's largest table, with room to spare (endpointTableSize).
class EndpointTableReader {
public:
    // Reads `table`. Filled: its rows can be had; CouldNotList after
    // reporting the failed call ("GetExtendedTcpTable (IPv6)"), also when it
    // kept outgrowing its block; OutOfMemory when no block could be had.
    FillOutcome read(EndpointTable table);

    // The rows of the table last read (none when it could not be read).
    std::uint32_t rowCount() const { return rows_; }
    // Row `index`, below rowCount().
    Endpoint row(std::uint32_t index) const;

private:
    HeapArray<unsigned char> block_;
    EndpointTable table_ = EndpointTable::Tcp4;
    std::uint32_t rows_ = 0;
    std::uint32_t largestTable_ = 0;  // bytes, of the tables read so far
};

}  // namespace ludra
