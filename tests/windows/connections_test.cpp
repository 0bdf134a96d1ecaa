// $getconnections of the real LUDRA.dll against sockets the test opens: a
// TCP listener on 127.0.0.1 at a port Windows picks, a connection to it from
// each side, a bound UDP socket and an IPv6 listener on ::1 appear with their
// addresses, ports and states.
//
// Wine 8 gives every endpoint of the four tables the owning process id 0
// (measured: IPv6 ones bound to ::1 and to :: too), so under Wine the
// process ids are checked to be 0 and the filter gives no rows; the native
// tests check the ids through the fake. Wine also gives ::1 a
// scope id (4096 here): the IPv6 address is held against ntdll's own text
// of the bytes and the scope the table holds.
#include <winsock2.h>
#include <windows.h>
#include <ws2ipdef.h>  // before iphlpapi.h, for the interface table (platform/win_api.h)
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/shared/text_conversion.h"
#include "tests/windows/dll_fixture.h"
#include "tests/windows/loopback_sockets.h"

namespace ludra::testing {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetConnections = 1012;
enum Column { kProtocol, kLocal, kLocalPort, kRemote, kRemotePort, kState, kPid };

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}
Cell number(std::int64_t n) {
    return Cell{static_cast<std::int32_t>(n)};
}

// The scope id the system's IPv6 TCP table gives the listener at `port`.
std::optional<DWORD> tableScopeOf(std::uint16_t port) {
    std::vector<unsigned char> block(64 * 1024);
    DWORD size = static_cast<DWORD>(block.size());
    if (GetExtendedTcpTable(block.data(), &size, TRUE, AF_INET6, TCP_TABLE_OWNER_PID_ALL, 0) !=
        NO_ERROR)
        return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(block.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
        if (ntohs(static_cast<USHORT>(row.dwLocalPort)) == port) return row.dwLocalScopeId;
    }
    return std::nullopt;
}

class WindowsConnectionsTest : public LudraDllTest {
protected:
    void TearDown() override {
        LudraDllTest::TearDown();
        expectNoReports();
    }

    ListSnapshot list(std::vector<HostValue> extra = {}) {
        return listingOf(kGetConnections, std::move(extra));
    }

    // The rows of `protocol` at local port `port`.
    static std::vector<Row> rowsAt(const ListSnapshot& listed, const char32_t* protocol,
                                   std::uint16_t port) {
        std::vector<Row> rows;
        for (const Row& row : listed.rows) {
            if (row.size() == 7 && row[kProtocol] == text(protocol) &&
                row[kLocalPort] == number(port))
                rows.push_back(row);
        }
        return rows;
    }

    // What the process id of the test's own endpoints reads.
    static Cell ownProcessId() { return number(underWine() ? 0 : GetCurrentProcessId()); }

    Winsock winsock_;
};

TEST_F(WindowsConnectionsTest, TheTestsOwnSocketsAppearWithTheirPortsAndStates) {
    ASSERT_TRUE(winsock_.started());
    Socket listener(AF_INET, SOCK_STREAM);
    const std::uint16_t listening = listener.bindLoopback4();
    ASSERT_NE(listening, 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    Socket client(AF_INET, SOCK_STREAM);
    const std::uint16_t clientPort = client.bindLoopback4();
    ASSERT_NE(clientPort, 0);
    ASSERT_TRUE(client.connectLoopback4(listening));
    Socket accepted(accept(listener.get(), nullptr, nullptr));
    ASSERT_NE(accepted.get(), INVALID_SOCKET);
    Socket datagrams(AF_INET, SOCK_DGRAM);
    const std::uint16_t bound = datagrams.bindLoopback4();
    ASSERT_NE(bound, 0);

    const ListSnapshot listed = list();
    const Cell pid = ownProcessId();
    const Cell loopback = text(U"127.0.0.1");
    const std::vector<Row> atListener = rowsAt(listed, U"TCP", listening);
    EXPECT_EQ(atListener, (std::vector<Row>{
                              {text(U"TCP"), loopback, number(listening), text(U"0.0.0.0"),
                               number(0), text(U"LISTENING"), pid},
                              {text(U"TCP"), loopback, number(listening), loopback,
                               number(clientPort), text(U"ESTABLISHED"), pid},
                          }));
    EXPECT_EQ(rowsAt(listed, U"TCP", clientPort),
              (std::vector<Row>{{text(U"TCP"), loopback, number(clientPort), loopback,
                                 number(listening), text(U"ESTABLISHED"), pid}}));
    // A UDP row has no remote end and no state.
    EXPECT_EQ(
        rowsAt(listed, U"UDP", bound),
        (std::vector<Row>{{text(U"UDP"), loopback, number(bound), Cell{}, Cell{}, Cell{}, pid}}));
}

TEST_F(WindowsConnectionsTest, AnIpv6ListenerIsWrittenAsNtdllWritesItsAddressAndScope) {
    ASSERT_TRUE(winsock_.started());
    Socket listener(AF_INET6, SOCK_STREAM);
    const std::uint16_t port = listener.bindLoopback6();
    ASSERT_NE(port, 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    const std::optional<DWORD> scope = tableScopeOf(port);
    ASSERT_TRUE(scope.has_value());
    wchar_t expected[INET6_ADDRSTRLEN + 16] = {};
    ULONG units = ULONG(std::size(expected));
    ASSERT_EQ(RtlIpv6AddressToStringExW(&in6addr_loopback, *scope, 0, expected, &units), 0);

    const std::vector<Row> rows = rowsAt(list(), U"TCP6", port);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kLocal], Cell{toUtf32(std::wstring(expected))});
    EXPECT_EQ(rows[0][kRemote], text(U"::"));
    EXPECT_EQ(rows[0][kState], text(U"LISTENING"));
}

// The owning process id of an endpoint of each table, IPv6 ones bound to
// ::1 and to ::. Windows gives the owner's id in every table; Wine 8
// (measured here: wine-8.0, every row of the four tables) gives 0 in every
// one, the IPv6 UDP table included.
TEST_F(WindowsConnectionsTest, EachTableGivesTheOwningProcessIdAsTheSystemKnowsIt) {
    ASSERT_TRUE(winsock_.started());
    Socket tcp4(AF_INET, SOCK_STREAM);
    Socket tcp6(AF_INET6, SOCK_STREAM);
    Socket tcp6Any(AF_INET6, SOCK_STREAM);
    Socket udp4(AF_INET, SOCK_DGRAM);
    Socket udp6(AF_INET6, SOCK_DGRAM);
    Socket udp6Any(AF_INET6, SOCK_DGRAM);
    const struct {
        const char32_t* protocol;
        std::uint16_t port;
    } endpoints[] = {
        {U"TCP", tcp4.bindLoopback4()},  {U"TCP6", tcp6.bindLoopback6()},
        {U"TCP6", tcp6Any.bindAny6()},   {U"UDP", udp4.bindLoopback4()},
        {U"UDP6", udp6.bindLoopback6()}, {U"UDP6", udp6Any.bindAny6()},
    };
    for (const Socket* listener : {&tcp4, &tcp6, &tcp6Any}) {
        ASSERT_EQ(listen(listener->get(), 1), 0);
    }
    const ListSnapshot listed = list();
    const auto self = std::int32_t(GetCurrentProcessId());
    for (const auto& endpoint : endpoints) {
        SCOPED_TRACE(refhost::toUtf8(endpoint.protocol) + " " + std::to_string(endpoint.port));
        ASSERT_NE(endpoint.port, 0);
        const std::vector<Row> rows = rowsAt(listed, endpoint.protocol, endpoint.port);
        ASSERT_EQ(rows.size(), 1u);
        std::printf("%s port %u: process id %s (this process %d)\n",
                    refhost::toUtf8(endpoint.protocol).c_str(), unsigned(endpoint.port),
                    refhost::printCell(rows[0][kPid]).c_str(), self);
        EXPECT_EQ(rows[0][kPid], ownProcessId());
    }
}

TEST_F(WindowsConnectionsTest, TheFilterGivesTheProcesssOwnEndpointsOnly) {
    ASSERT_TRUE(winsock_.started());
    Socket datagrams(AF_INET, SOCK_DGRAM);
    const std::uint16_t bound = datagrams.bindLoopback4();
    ASSERT_NE(bound, 0);
    const ListSnapshot own = list({host.makeInteger(std::int32_t(GetCurrentProcessId()))});
    for (const Row& row : own.rows) EXPECT_EQ(row[kPid], number(GetCurrentProcessId()));
    // Under Wine no endpoint has the test's id.
    EXPECT_EQ(rowsAt(own, U"UDP", bound).size(), underWine() ? 0u : 1u);
}

}  // namespace
}  // namespace ludra::testing
