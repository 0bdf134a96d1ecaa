// $getconnections(list, [integer processId])
//
// Fills `list` with one row per TCP and UDP endpoint of the machine, IPv4
// and IPv6, with the process that owns it; with a process id given and not
// 0, only that process's endpoints. Returns 0. Columns, in order:
//
//   1 Protocol        text     TCP, TCP6, UDP or UDP6
//   2 LocalAddress    text     as Windows writes it: 192.168.1.20, ::, fe80::1%12
//   3 LocalPort       integer  in host order, 0 to 65535
//   4 RemoteAddress   text     TCP rows only (0.0.0.0 or :: while listening)
//   5 RemotePort      integer  TCP rows only
//   6 State           text     TCP rows only, as netstat writes it: LISTENING,
//                              ESTABLISHED, TIME_WAIT, ...
//   7 ProcessID       integer  the owning process
//
// The rows come table by table: TCP, TCP6, UDP, UDP6, each sorted by
// address and port as Windows sorts it.
//
//   $getconnections(lConns)         -> 0, every endpoint of the machine
//   $getconnections(lConns, 4242)   -> 0, the endpoints of process 4242
//
// Results: -1 for a wrong number of parameters; -2 when none of the four
// tables could be read (each failure reported; the list holds its columns
// and no rows); else 0, also when one or more tables could not be read
// (each reported, the others listed) and when parameter 1 holds no list
// (nothing is done then).
#include <cstdint>
#include <iterator>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/decimal_format.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/network/address_text.h"
#include "sysinfo/network/endpoint_tables.h"

namespace ludra {
namespace {

// The longest state text: "SYN_RECEIVED".
constexpr std::int32_t kStateCharacters = 12;

constexpr ColumnSpec kConnectionColumns[] = {
    {u"Protocol", kTypeCharacter, 4}, {u"LocalAddress", kTypeCharacter, kAddressTextUnits},
    {u"LocalPort", kTypeInteger, 0},  {u"RemoteAddress", kTypeCharacter, kAddressTextUnits},
    {u"RemotePort", kTypeInteger, 0}, {u"State", kTypeCharacter, kStateCharacters},
    {u"ProcessID", kTypeInteger, 0},
};

enum ConnectionColumn : std::int32_t {
    kProtocol = 1,
    kLocalAddress,
    kLocalPort,
    kRemoteAddress,
    kRemotePort,
    kState,
    kProcessId,
};

// MIB_TCP_STATE 1 to 12, as netstat names them.
constexpr const char16_t* kStateNames[] = {
    u"CLOSED",     u"LISTENING",  u"SYN_SENT", u"SYN_RECEIVED", u"ESTABLISHED", u"FIN_WAIT_1",
    u"FIN_WAIT_2", u"CLOSE_WAIT", u"CLOSING",  u"LAST_ACK",     u"TIME_WAIT",   u"DELETE_TCB",
};

constexpr std::int32_t kMostId = 2'147'483'647;

// By table, in the order of kEndpointTables.
constexpr const char16_t* kProtocolNames[] = {u"TCP", u"TCP6", u"UDP", u"UDP6"};

void setAddress(RowWriter& row, std::int32_t column, bool ipv6, const std::uint8_t (&bytes)[16],
                std::uint32_t scopeId) {
    AddressText text;
    if (ipv6) {
        formatIpv6Address(bytes, scopeId, text);
    } else {
        const std::uint8_t ipv4[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
        formatIpv4Address(ipv4, text);
    }
    row.setText(column, text);
}

// A state Windows may add later is given as its number.
void setState(RowWriter& row, std::uint32_t state) {
    if (state >= 1 && state <= std::size(kStateNames)) {
        row.setText(kState, kStateNames[state - 1]);
        return;
    }
    char16_t digits[kDecimal64Room];
    formatDecimalUnsigned(state, digits);
    row.setText(kState, digits);
}

std::int32_t cappedId(std::uint32_t id) {
    return id > std::uint32_t{kMostId} ? kMostId : static_cast<std::int32_t>(id);
}

// Adds the rows of the table `reader` holds; false when the host refused one.
bool addRows(ListHandle& list, ValueHandle& cell, const EndpointTableReader& reader,
             EndpointTable table, DWORD onlyProcessId) {
    const bool tcp = isTcpTable(table);
    const bool ipv6 = isIpv6Table(table);
    for (std::uint32_t i = 0; i < reader.rowCount(); ++i) {
        const Endpoint endpoint = reader.row(i);
        if (onlyProcessId != 0 && endpoint.processId != onlyProcessId) continue;
        RowWriter row(list, cell);
        if (!row.added()) return false;
        row.setText(kProtocol, kProtocolNames[static_cast<int>(table)]);
        setAddress(row, kLocalAddress, ipv6, endpoint.localAddress, endpoint.localScopeId);
        row.setLong(kLocalPort, endpoint.localPort);
        if (tcp) {
            setAddress(row, kRemoteAddress, ipv6, endpoint.remoteAddress, endpoint.remoteScopeId);
            row.setLong(kRemotePort, endpoint.remotePort);
            setState(row, endpoint.state);
        }
        row.setLong(kProcessId, cappedId(endpoint.processId));
    }
    return true;
}

// Clears the list, defines its columns and adds the rows of every table that
// can be read; a table that cannot is reported and the others still listed.
FillOutcome fillConnections(ListHandle& list, DWORD onlyProcessId) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kConnectionColumns);

    EndpointTableReader reader;
    ValueHandle cell;
    bool anyRead = false;
    for (const EndpointTable table : kEndpointTables) {
        const FillOutcome read = reader.read(table);
        if (read == FillOutcome::OutOfMemory) return read;
        if (read != FillOutcome::Filled) continue;
        anyRead = true;
        if (!addRows(list, cell, reader, table, onlyProcessId)) {
            return FillOutcome::Filled;  // the refused row gives -2
        }
    }
    return anyRead ? FillOutcome::Filled : FillOutcome::CouldNotList;
}

}  // namespace

void getConnections(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, kListAndProcessId, processIdOption, fillConnections);
}

}  // namespace ludra
