// $getnetworkadapters through the reference host over the fake interfaces:
// every column from both answers, links of 5 and 400 Gb/s, counters beyond
// 32 bits and near 2^64, the rates over an interval and since the previous
// call, an interface that comes or goes between the two answers, an
// adapters' answer that grows between its size and its read, each call
// failing in turn, the host refusing a row, the name filter, and its
// scenario for the Windows-fault walk.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fakewin/fake_clock.h"
#include "fakewin/fake_machine.h"
#include "fakewin/network/fake_interfaces.h"
#include "sysinfo/functions.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/network/traffic_sample.h"
#include "tests/native/host_fixture.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/shared/message_cases.h"

namespace ludra::testing {
namespace {

using fakewin::Call;
using refhost::Cell;
using refhost::ColumnInfo;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetNetworkAdapters = 1013;

const std::vector<ColumnInfo> kColumns = {
    {kTypeInteger, 0, U"InterfaceIndex"},
    {kTypeCharacter, 255, U"Name"},
    {kTypeCharacter, 255, U"Description"},
    {kTypeCharacter, 14, U"Type"},
    {kTypeCharacter, 14, U"Status"},
    {kTypeCharacter, 95, U"MacAddress"},
    {kTypeCharacter, 4095, U"Ipv4Addresses"},
    {kTypeCharacter, 4095, U"Ipv6Addresses"},
    {kTypeCharacter, 4095, U"Gateways"},
    {kTypeCharacter, 4095, U"DnsServers"},
    {kTypeInteger, 0, U"DhcpEnabled"},
    {kTypeInteger, 0, U"Mtu"},
    {kTypeCharacter, 20, U"ReceiveLinkSpeedMbps"},
    {kTypeCharacter, 20, U"TransmitLinkSpeedMbps"},
    {kTypeCharacter, 20, U"BytesReceived"},
    {kTypeCharacter, 20, U"BytesSent"},
    {kTypeCharacter, 20, U"PacketsReceived"},
    {kTypeCharacter, 20, U"PacketsSent"},
    {kTypeCharacter, 20, U"ReceiveErrors"},
    {kTypeCharacter, 20, U"SendErrors"},
    {kTypeCharacter, 20, U"ReceiveDiscards"},
    {kTypeCharacter, 20, U"SendDiscards"},
    {kTypeInteger, 0, U"ReceiveKBps"},
    {kTypeInteger, 0, U"SendKBps"},
};
enum Column {
    kIndex,
    kName,
    kDescription,
    kType,
    kStatus,
    kMac,
    kIpv4,
    kIpv6,
    kGateways,
    kDns,
    kDhcp,
    kMtu,
    kReceiveSpeed,
    kTransmitSpeed,
    kBytesReceived,
    kBytesSent,
    kPacketsReceived,
    kPacketsSent,
    kReceiveErrors,
    kSendErrors,
    kReceiveDiscards,
    kSendDiscards,
    kReceiveRate,
    kSendRate,
};

const Cell kEmpty{};
Cell number(std::int64_t n) {
    return Cell{static_cast<std::int32_t>(n)};
}
Cell text(std::u32string_view characters) {
    return Cell{std::u32string(characters)};
}
Cell digits(std::uint64_t n) {
    const std::string ascii = std::to_string(n);
    return Cell{std::u32string(ascii.begin(), ascii.end())};
}

constexpr ULONG64 kEthernetLuid = 0x0006'0000'0100'0000;
constexpr ULONG64 kFabricLuid = 0x0006'0000'0200'0000;
constexpr ULONG64 kLoopbackLuid = 0x0018'0000'0000'0000;
constexpr ULONG64 kFilterLuid = 0x0006'0000'0300'0000;
constexpr ULONG64 kWifiLuid = 0x0047'0000'0100'0000;
constexpr ULONG64 kNearTop = 0xFFFF'FFFF'FFF0'0000;  // 2^64 - 1 MiB
constexpr ULONG64 kMiB = 1 << 20;

const fakewin::Ipv6Bytes kLinkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const fakewin::Ipv6Bytes kGlobal{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd};
const fakewin::Ipv6Bytes kDns6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53};
const fakewin::Ipv6Bytes kLoopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

fakewin::NetworkInterfaces& state() {
    return fakewin::machine().interfaces;
}
MIB_IF_ROW2& tableRow(ULONG64 luid) {
    for (MIB_IF_ROW2& row : state().table) {
        if (row.InterfaceLuid.Value == luid) return row;
    }
    throw std::logic_error("no such interface");
}

// The adapter record of the interface `row` is, with the facts both give.
fakewin::FakeAdapter adapterOf(const MIB_IF_ROW2& row) {
    fakewin::FakeAdapter adapter;
    adapter.index = row.InterfaceIndex;
    adapter.luid = row.InterfaceLuid.Value;
    adapter.hardwareAddress.assign(row.PhysicalAddress,
                                   row.PhysicalAddress + row.PhysicalAddressLength);
    adapter.mtu = row.Mtu;
    adapter.type = row.Type;
    adapter.operStatus = row.OperStatus;
    adapter.transmitSpeed = row.TransmitLinkSpeed;
    adapter.receiveSpeed = row.ReceiveLinkSpeed;
    return adapter;
}

// A 5 Gb/s Ethernet with counters past 32 bits and one near 2^64, a
// 400 Gb/s link whose receive speed Windows does not know, the loopback, a
// filter driver's interface (in the table only, as on Windows), and a
// Wi-Fi adapter the table lacks.
void describeMachine() {
    fakewin::resetMachine();
    keptTrafficSample.release();  // as a fresh load of the library finds it
    MIB_IF_ROW2 ethernet = fakewin::interfaceRow(12, kEthernetLuid, u"Ethernet", u"Fast NIC", 6,
                                                 {0x00, 0x15, 0x5D, 0x01, 0x02, 0x03});
    ethernet.ReceiveLinkSpeed = ethernet.TransmitLinkSpeed = 5'000'000'000;
    ethernet.InOctets = 0x1'2345'6789;  // past 2^32
    ethernet.OutOctets = kNearTop;
    ethernet.InUcastPkts = 0xFFFF'FFFF;
    ethernet.InNUcastPkts = 2;
    ethernet.OutUcastPkts = 7;
    ethernet.OutNUcastPkts = 3;
    ethernet.InErrors = 4;
    ethernet.OutErrors = 5;
    ethernet.InDiscards = 6;
    ethernet.OutDiscards = 0x8000'0000'0000'0000;
    MIB_IF_ROW2 fabric = fakewin::interfaceRow(20, kFabricLuid, u"fabric0", u"Fabric adapter", 6,
                                               {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02});
    fabric.TransmitLinkSpeed = 400'000'000'000;
    fabric.ReceiveLinkSpeed = ~ULONG64{0};
    fabric.Mtu = 9000;
    MIB_IF_ROW2 loopback = fakewin::interfaceRow(1, kLoopbackLuid, u"Loopback Pseudo-Interface 1",
                                                 u"Software Loopback Interface 1", 24);
    loopback.Mtu = 0xFFFF'FFFF;
    loopback.ReceiveLinkSpeed = loopback.TransmitLinkSpeed = 1'073'741'824'000;
    MIB_IF_ROW2 filter = fakewin::interfaceRow(
        13, kFilterLuid, u"Ethernet-QoS Packet Scheduler-0000", u"Fast NIC", 6);
    filter.InterfaceAndOperStatusFlags.FilterInterface = 1;
    state().table = {loopback, ethernet, filter, fabric};

    fakewin::FakeAdapter ethernetAdapter = adapterOf(ethernet);
    ethernetAdapter.friendlyName = u"Ethernet";
    ethernetAdapter.description = u"Fast NIC #2";
    ethernetAdapter.dhcp = true;
    ethernetAdapter.unicast = {
        fakewin::ipv6Address(kLinkLocal, 12, 64), fakewin::ipv4Address({192, 168, 1, 20}, 24),
        fakewin::ipv6Address(kGlobal, 0, 64), fakewin::ipv4Address({10, 0, 0, 5}, 8)};
    ethernetAdapter.gateways = {fakewin::ipv4Address({192, 168, 1, 1}),
                                fakewin::ipv6Address(kLinkLocal, 12)};
    ethernetAdapter.dnsServers = {fakewin::ipv4Address({192, 168, 1, 1}),
                                  fakewin::ipv6Address(kDns6)};
    fakewin::FakeAdapter fabricAdapter = adapterOf(fabric);
    fabricAdapter.friendlyName = u"Fabric";
    fabricAdapter.description = u"Fabric adapter";
    fabricAdapter.unicast = {fakewin::ipv4Address({172, 16, 0, 2}, 16)};
    fakewin::FakeAdapter loopbackAdapter = adapterOf(loopback);
    loopbackAdapter.friendlyName = u"Loopback Pseudo-Interface 1";
    loopbackAdapter.description = u"Software Loopback Interface 1";
    loopbackAdapter.unicast = {fakewin::ipv6Address(kLoopback6, 0, 128),
                               fakewin::ipv4Address({127, 0, 0, 1}, 8)};
    fakewin::FakeAdapter wifi;
    wifi.index = 30;
    wifi.luid = kWifiLuid;
    wifi.friendlyName = u"Wi-Fi";
    wifi.description = u"Wireless adapter";
    wifi.type = 71;
    wifi.operStatus = 2;
    wifi.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    wifi.receiveSpeed = 866'700'000;
    wifi.transmitSpeed = ~ULONG64{0};
    wifi.dhcp = true;
    state().adapters = {ethernetAdapter, wifi, loopbackAdapter, fabricAdapter};
}

// The rows of describeMachine() over an interval in which nothing moved.
Row loopbackRow() {
    return {number(1),
            text(U"Loopback Pseudo-Interface 1"),
            text(U"Software Loopback Interface 1"),
            text(U"Loopback"),
            text(U"Up"),
            kEmpty,
            text(U"127.0.0.1/8"),
            text(U"::1/128"),
            kEmpty,
            kEmpty,
            number(0),
            kEmpty,  // the loopback's MTU of 2^32 - 1
            digits(1'073'741),
            digits(1'073'741),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            number(0),
            number(0)};
}
Row ethernetRow() {
    return {number(12),
            text(U"Ethernet"),
            text(U"Fast NIC #2"),
            text(U"Ethernet"),
            text(U"Up"),
            text(U"00-15-5D-01-02-03"),
            text(U"192.168.1.20/24;10.0.0.5/8"),
            text(U"fe80::1%12/64;2001:db8::abcd/64"),
            text(U"192.168.1.1;fe80::1%12"),
            text(U"192.168.1.1;2001:db8::53"),
            number(1),
            number(1500),
            digits(5000),
            digits(5000),
            digits(0x1'2345'6789),
            digits(kNearTop),
            digits(0x1'0000'0001),
            digits(10),
            digits(4),
            digits(5),
            digits(6),
            digits(0x8000'0000'0000'0000),
            number(0),
            number(0)};
}
Row fabricRow() {
    return {number(20),
            text(U"Fabric"),
            text(U"Fabric adapter"),
            text(U"Ethernet"),
            text(U"Up"),
            text(U"AA-BB-CC-DD-EE-FF-01-02"),
            text(U"172.16.0.2/16"),
            kEmpty,
            kEmpty,
            kEmpty,
            number(0),
            number(9000),
            kEmpty,  // not known
            digits(400'000),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            digits(0),
            number(0),
            number(0)};
}
Row wifiRow() {
    return {number(30),     text(U"Wi-Fi"), text(U"Wireless adapter"),
            text(U"Wi-Fi"), text(U"Down"),  text(U"02-00-00-00-00-01"),
            kEmpty,         kEmpty,         kEmpty,
            kEmpty,         number(1),      number(1500),
            digits(866),    kEmpty,         kEmpty,
            kEmpty,         kEmpty,         kEmpty,
            kEmpty,         kEmpty,         kEmpty,
            kEmpty,         kEmpty,         kEmpty};
}

// Only the cells of the interface table: what a row keeps when the
// adapters' answer lacks its interface.
Row tableCellsOnly(Row row, const char32_t* alias, const char32_t* description) {
    row[kName] = text(alias);
    row[kDescription] = text(description);
    for (const Column column : {kIpv4, kIpv6, kGateways, kDns, kDhcp}) row[column] = kEmpty;
    return row;
}
// Only the cells of the adapters' answer.
Row adapterCellsOnly(Row row) {
    for (std::size_t column = kBytesReceived; column <= kSendRate; ++column) row[column] = kEmpty;
    return row;
}

// The rows of a listing without the adapters' answer.
std::vector<Row> tableRowsOnly() {
    return {tableCellsOnly(loopbackRow(), U"Loopback Pseudo-Interface 1",
                           U"Software Loopback Interface 1"),
            tableCellsOnly(ethernetRow(), U"Ethernet", U"Fast NIC"),
            tableCellsOnly(fabricRow(), U"fabric0", U"Fabric adapter")};
}

std::vector<Row> everyRow() {
    return {loopbackRow(), ethernetRow(), fabricRow(), wifiRow()};
}

class NetworkAdaptersTest : public HostTest {
protected:
    NetworkAdaptersTest() { describeMachine(); }
    void TearDown() override {
        keptTrafficSample.release();
        EXPECT_EQ(state().tablesHeld, 0);
        HostTest::TearDown();
    }

    std::int32_t run(const std::vector<HostValue>& params) {
        host.clearReports();
        return callForStatus(kGetNetworkAdapters, params, changed_);
    }
    // The rows of a call with these arguments after the list, which must
    // give `status`, its columns checked.
    std::vector<Row> rows(std::vector<HostValue> more = {}, std::int32_t status = 0) {
        const HostValue list = host.makeList(kOldList);
        more.insert(more.begin(), list);
        EXPECT_EQ(run(more), status);
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kColumns);
        return listed.rows;
    }
    std::vector<Row> rowsOver(std::int32_t intervalMs) {
        return rows({host.makeInteger(intervalMs)});
    }

    bool changed_ = false;
};

TEST_F(NetworkAdaptersTest, EveryInterfaceOfBothAnswersGetsItsRowWithEveryColumn) {
    EXPECT_EQ(rowsOver(10), everyRow());
    EXPECT_TRUE(changed_);
    EXPECT_EQ(host.callCount("ClearList"), 1);
    EXPECT_TRUE(takeReports().empty());
    EXPECT_EQ(fakewin::sleepsMade(), std::vector<DWORD>{10});
    // Two tables around the wait, one adapters' answer asked for what is shown.
    EXPECT_EQ(fakewin::callCount(Call::GetIfTable2), 2);
    ASSERT_EQ(state().adaptersCalls.size(), 1u);
    const fakewin::AdaptersCall& asked = state().adaptersCalls[0];
    EXPECT_EQ(asked.family, AF_UNSPEC);
    EXPECT_EQ(asked.flags,
              GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_GATEWAYS);
    EXPECT_EQ(asked.flags & (GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME |
                             GAA_FLAG_INCLUDE_WINS_INFO | GAA_FLAG_INCLUDE_PREFIX),
              0u);
    EXPECT_EQ(asked.answer, NO_ERROR);
}

TEST_F(NetworkAdaptersTest, RatesAreKilobytesASecondOverTheInterval) {
    fakewin::atNextSleep([] {
        tableRow(kEthernetLuid).InOctets += 20 * kMiB;  // 10 MiB/s over 2 s
        tableRow(kEthernetLuid).OutOctets += kMiB - 1;  // near 2^64: still no wrap
        tableRow(kLoopbackLuid).OutOctets += 3 * 1024;
    });
    const std::vector<Row> listed = rowsOver(2000);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[1][kReceiveRate], number(10240));
    EXPECT_EQ(listed[1][kSendRate], number(512));
    EXPECT_EQ(listed[1][kBytesSent], digits(~ULONG64{0}));
    EXPECT_EQ(listed[0][kReceiveRate], number(0));
    EXPECT_EQ(listed[0][kSendRate], number(2));  // 1.5 KB/s, rounded
    EXPECT_EQ(listed[2][kReceiveRate], number(0));
    EXPECT_EQ(listed[3][kReceiveRate], kEmpty);  // not in the table
}

// A counter that went back (the interface began counting anew) and an
// interface new since the earlier table give no rate; a rate beyond 31
// bits reads the largest integer.
TEST_F(NetworkAdaptersTest, ACounterThatWentBackOrANewInterfaceHasNoRate) {
    fakewin::atNextSleep([] {
        tableRow(kEthernetLuid).InOctets = 5;
        tableRow(kEthernetLuid).OutOctets = 0;
        tableRow(kFabricLuid).InOctets = 50'000'000'000'000;  // 50 TB in 10 ms
        MIB_IF_ROW2 added =
            fakewin::interfaceRow(40, 0x0083'0000'0100'0000, u"tun0", u"Tunnel", 131);
        added.InOctets = 1 << 30;
        state().table.push_back(added);
    });
    const std::vector<Row> listed = rowsOver(10);
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[1][kReceiveRate], kEmpty);
    EXPECT_EQ(listed[1][kSendRate], kEmpty);
    EXPECT_EQ(listed[2][kReceiveRate], number(2147483647));
    EXPECT_EQ(listed[3][kName], text(U"tun0"));
    EXPECT_EQ(listed[3][kType], text(U"Tunnel"));
    EXPECT_EQ(listed[3][kBytesReceived], digits(1 << 30));
    EXPECT_EQ(listed[3][kReceiveRate], kEmpty);
}

TEST_F(NetworkAdaptersTest, CallsWithoutAnIntervalMeasureSinceThePreviousCall) {
    // The first waits a second for an earlier table of its own.
    fakewin::atNextSleep([] { tableRow(kEthernetLuid).InOctets += kMiB; });
    EXPECT_EQ(rows()[1][kReceiveRate], number(1024));
    EXPECT_EQ(fakewin::sleepsMade(), std::vector<DWORD>{kFirstCallWaitMs});
    // Half a second later: from the table the first one kept, no wait.
    fakewin::advanceClock(500);
    tableRow(kEthernetLuid).InOctets += kMiB;
    EXPECT_EQ(rows({host.makeInteger(0)})[1][kReceiveRate], number(2048));
    EXPECT_EQ(fakewin::sleepsMade().size(), 1u);
    // 100 ms later: it waits out the rest of the shortest span.
    fakewin::advanceClock(100);
    fakewin::atNextSleep([] { tableRow(kEthernetLuid).InOctets += kMiB / 4; });
    EXPECT_EQ(rows()[1][kReceiveRate], number(1024));
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{kFirstCallWaitMs, kShortestSpanMs - 100}));
    EXPECT_EQ(fakewin::callCount(Call::GetIfTable2), 4);
}

TEST_F(NetworkAdaptersTest, AWrongCallGivesMinusOneABadIntervalMinusSixAndNoListZero) {
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(run({host.makeList(), host.makeInteger(0), host.makeText("lo"), host.makeInteger(0)}),
              -1);
    EXPECT_EQ(run({host.makeInteger(3)}), 0);
    EXPECT_FALSE(changed_);
    for (const std::int32_t interval : {-1, 1, 9, 10001, 2147483647}) {
        SCOPED_TRACE(interval);
        EXPECT_EQ(run({host.makeList(), host.makeInteger(interval)}), -6);
        EXPECT_FALSE(changed_);
    }
    EXPECT_EQ(fakewin::callCount(Call::GetIfTable2), 0);
    EXPECT_TRUE(state().adaptersCalls.empty());
    EXPECT_TRUE(fakewin::sleepsMade().empty());
}

TEST_F(NetworkAdaptersTest, ANameListsOnlyThatInterfaceCaseFolded) {
    const auto named = [&](const char* name) {
        return rows({host.makeInteger(10), host.makeText(name)});
    };
    EXPECT_EQ(named("ETHERNET"), std::vector<Row>{ethernetRow()});
    EXPECT_EQ(named("wi-fi"), std::vector<Row>{wifiRow()});
    // The adapters' friendly name, not the table's alias.
    EXPECT_TRUE(named("fabric0").empty());
    EXPECT_TRUE(named("Ethernet-QoS Packet Scheduler-0000").empty());
    EXPECT_TRUE(named("nothing").empty());
    EXPECT_EQ(named(""), everyRow());
    // A name that fills the host's text may be a longer one cut: it names none.
    const std::string cut(255, 'E');
    EXPECT_TRUE(named(cut.c_str()).empty());
    EXPECT_TRUE(takeReports().empty());
}

// An interface that goes between the two answers keeps the table's cells;
// one that comes between them has the adapters' only.
TEST_F(NetworkAdaptersTest, AnInterfaceInOnlyOneAnswerKeepsTheCellsOfThatAnswer) {
    int tables = 0;
    state().answered = [&tables](Call kind) {
        if (kind != Call::GetIfTable2 || ++tables != 2) return;
        state().adapters.pop_back();  // the fabric goes
        state().adapters[0].unicast.clear();
        fakewin::FakeAdapter usb;
        usb.index = 50;
        usb.luid = 0x0006'0000'0900'0000;
        usb.friendlyName = u"Ethernet 2";
        usb.description = u"USB adapter";
        usb.operStatus = 7;
        state().adapters.push_back(usb);
    };
    const std::vector<Row> listed = rowsOver(10);
    Row ethernet = ethernetRow();
    ethernet[kIpv4] = ethernet[kIpv6] = kEmpty;
    Row usb = adapterCellsOnly(wifiRow());
    usb[kIndex] = number(50);
    usb[kName] = text(U"Ethernet 2");
    usb[kDescription] = text(U"USB adapter");
    usb[kType] = text(U"Ethernet");
    usb[kStatus] = text(U"LowerLayerDown");
    usb[kMac] = kEmpty;
    usb[kDhcp] = number(0);
    usb[kReceiveSpeed] = usb[kTransmitSpeed] = digits(0);
    Row loopback = loopbackRow();
    Row fabric = tableCellsOnly(fabricRow(), U"fabric0", U"Fabric adapter");
    EXPECT_EQ(listed, (std::vector<Row>{loopback, ethernet, fabric, wifiRow(), usb}));
    EXPECT_TRUE(takeReports().empty());
}

// Adapters that appear between the answer that gave the size and the read
// make the reader ask again, with room to spare; an answer that keeps
// outgrowing its block is reported and the table still listed.
TEST_F(NetworkAdaptersTest, AnAnswerThatGrowsBetweenItsSizeAndItsReadIsAskedForAgain) {
    const auto addAdapters = [](int count) {
        for (int i = 0; i < count; ++i) {
            fakewin::FakeAdapter added;
            added.index = static_cast<ULONG>(100 + state().adapters.size());
            added.luid = 0x0083'0000'0000'0000 + state().adapters.size();
            added.friendlyName = u"Tunnel adapter with a long name for the room it takes";
            added.type = 131;
            added.unicast = {fakewin::ipv6Address(kGlobal, 0, 64)};
            state().adapters.push_back(added);
        }
    };
    addAdapters(40);  // past the first block
    int grown = 0;
    state().answered = [&](Call kind) {
        if (kind == Call::GetAdaptersAddresses && grown++ == 0) addAdapters(20);
    };
    EXPECT_EQ(rowsOver(10).size(), 4u + 60u);
    ASSERT_EQ(state().adaptersCalls.size(), 3u);
    EXPECT_EQ(state().adaptersCalls[0].answer, ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(state().adaptersCalls[1].answer, ERROR_BUFFER_OVERFLOW);  // it grew meanwhile
    EXPECT_EQ(state().adaptersCalls[2].answer, NO_ERROR);
    EXPECT_GT(state().adaptersCalls[1].sizeGiven, state().adaptersCalls[0].sizeGiven);
    EXPECT_TRUE(takeReports().empty());

    describeMachine();
    addAdapters(40);
    state().answered = [&](Call kind) {
        if (kind == Call::GetAdaptersAddresses) addAdapters(100);
    };
    std::vector<Row> listed = rowsOver(10);
    EXPECT_EQ(state().adaptersCalls.size(), 5u);
    EXPECT_EQ(listed, tableRowsOnly());
    EXPECT_EQ(takeReports(), std::vector<std::string>{"111 GetAdaptersAddresses/ "});
}

// Each call failing in turn: the earlier table leaves the rates empty, the
// later one the counters (the adapters' cells stay), the adapters' answer
// their cells (the table's stay); only both answers failing is -2. Each
// failure is reported.
TEST_F(NetworkAdaptersTest, EachCallFailingInTurn) {
    const auto withoutRates = [](Row row) {
        row[kReceiveRate] = row[kSendRate] = kEmpty;
        return row;
    };
    const struct {
        const char* name;
        std::vector<std::pair<Call, int>> failing;
        std::int32_t status;
        std::vector<DWORD> slept;
        std::vector<Row> rows;
        std::vector<std::string> reported;
    } cases[] = {
        {"the earlier table",
         {{Call::GetIfTable2, 1}},
         0,
         {},
         everyRow(),
         {"5 GetIfTable2/ Access is denied.\r\n"}},
        {"the later table",
         {{Call::GetIfTable2, 2}},
         0,
         {10},
         {adapterCellsOnly(ethernetRow()), wifiRow(), adapterCellsOnly(loopbackRow()),
          adapterCellsOnly(fabricRow())},
         {"5 GetIfTable2/ Access is denied.\r\n"}},
        {"the adapters",
         {{Call::GetAdaptersAddresses, 1}},
         0,
         {10},
         tableRowsOnly(),
         {"5 GetAdaptersAddresses/ Access is denied.\r\n"}},
        {"the later table and the adapters",
         {{Call::GetIfTable2, 2}, {Call::GetAdaptersAddresses, 1}},
         -2,
         {10},
         {},
         {"5 GetIfTable2/ Access is denied.\r\n", "5 GetAdaptersAddresses/ Access is denied.\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        describeMachine();
        for (const auto& [call, occurrence] : c.failing) {
            fakewin::failCall(call, ERROR_ACCESS_DENIED, occurrence);
        }
        std::vector<Row> listed = rows({host.makeInteger(10)}, c.status);
        std::vector<Row> expected = c.rows;
        for (Row& row : expected) row = withoutRates(row);
        EXPECT_EQ(fakewin::sleepsMade(), c.slept);
        EXPECT_EQ(takeReports(), c.reported);
        EXPECT_EQ(state().tablesHeld, 0);
        if (c.status != 0) {
            EXPECT_TRUE(listed.empty());
            continue;
        }
        for (Row& row : listed) row = withoutRates(row);
        EXPECT_EQ(listed, expected);
    }
}

// A call without an interval whose own answers fail gives the table it took
// back: the next call still measures from it.
TEST_F(NetworkAdaptersTest, AFailedCallLeavesTheKeptTableForTheNext) {
    rowsOver(10);
    fakewin::failCall(Call::GetIfTable2, ERROR_ACCESS_DENIED, 1);
    fakewin::failCall(Call::GetAdaptersAddresses, ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(run({host.makeList()}), -2);
    fakewin::advanceClock(1000);
    tableRow(kEthernetLuid).InOctets += 2 * kMiB;
    // Measured from the first call's table, 1250 ms before.
    EXPECT_EQ(rows()[1][kReceiveRate], number(1638));
    EXPECT_EQ(fakewin::sleepsMade(), (std::vector<DWORD>{10, kShortestSpanMs}));
}

// The host refusing a row ends the listing with -2; the table is freed and
// kept as a sample all the same.
TEST_F(NetworkAdaptersTest, ARowTheHostRefusesEndsTheListingWithMinusTwo) {
    for (const int refused : {1, 2, 4}) {
        SCOPED_TRACE(refused);
        describeMachine();
        host.setFault(refhost::Fault::AddRowRefused, 0, refhost::FaultWhen::onlyCall(refused));
        const std::vector<Row> listed = rows({host.makeInteger(10)}, -2);
        const std::vector<Row> all = everyRow();
        EXPECT_EQ(listed, std::vector<Row>(all.begin(), all.begin() + (refused - 1)));
        EXPECT_TRUE(changed_);
        EXPECT_EQ(state().tablesHeld, 0);
        host.clearFaults();
    }
}

// An address column holds as many whole addresses as fit in 4095
// characters: of 100 global IPv6 addresses (41 characters each with their
// prefix, and ';' between them), the first 97.
TEST_F(NetworkAdaptersTest, AnAddressListHoldsWholeAddressesOnlyAsFarAsItsColumnHolds) {
    fakewin::FakeAdapter& ethernet = state().adapters[0];
    ethernet.unicast.clear();
    for (int i = 0; i < 100; ++i) {
        fakewin::Ipv6Bytes bytes{0x20, 0x01, 0x0d, 0xb8, 0x12, 0x34, 0x56, 0x78,
                                 0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0};
        bytes[15] = static_cast<std::uint8_t>(0x10 + i);
        ethernet.unicast.push_back(fakewin::ipv6Address(bytes, 0, 64));
    }
    const std::vector<Row> listed = rowsOver(10);
    ASSERT_EQ(listed.size(), 4u);
    const auto* text = std::get_if<std::u32string>(&listed[1][kIpv6]);
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->size(), 4095u);
    EXPECT_EQ(text->substr(0, 41), U"2001:db8:1234:5678:9abc:def0:1234:5610/64");
    EXPECT_EQ(text->substr(text->size() - 42), U";2001:db8:1234:5678:9abc:def0:1234:5670/64");
    EXPECT_EQ(text->size(), 97 * 42 - 1u);
}

TEST_F(NetworkAdaptersTest, NoInterfaceAtAllGivesNoRowsAndNoReport) {
    state().table.clear();
    state().adapters.clear();
    EXPECT_TRUE(rowsOver(10).empty());
    EXPECT_TRUE(takeReports().empty());
    ASSERT_EQ(state().adaptersCalls.size(), 1u);
    EXPECT_EQ(state().adaptersCalls[0].answer, ERROR_NO_DATA);
}

// Unloading the library frees the kept table: the next call starts afresh.
TEST_F(NetworkAdaptersTest, TheKeptTableGoesWithTheLibrary) {
    rowsOver(10);
    releaseKeptState();
    EXPECT_EQ(keptTrafficSample.take(), nullptr);
}

// --- Windows-fault walk ----------------------------------------------------

// The walk's machine: the Ethernet alone, in both answers, moving nothing.
void describeWalkMachine() {
    resetFakes();
    keptTrafficSample.release();
    MIB_IF_ROW2 ethernet = fakewin::interfaceRow(12, kEthernetLuid, u"Ethernet", u"NIC", 6);
    ethernet.InOctets = 100;
    fakewin::machine().interfaces.table = {ethernet};
    fakewin::FakeAdapter adapter;
    adapter.index = 12;
    adapter.luid = kEthernetLuid;
    adapter.friendlyName = u"Ethernet";
    adapter.description = u"NIC";
    adapter.unicast = {fakewin::ipv4Address({192, 168, 1, 20}, 24)};
    fakewin::machine().interfaces.adapters = {adapter};
}

// The earlier table failing leaves the rates empty; the later one the
// counters; the adapters' answer the addresses and DHCP; the later table
// and the adapters both: -2. The walk's text after the interval names no
// interface: no rows. Called wrongly -1, with an integer for the list 0,
// and Windows is asked nothing.
Expected expectAdapters(const std::optional<Injection>& injection, bool named) {
    WindowsCalls calls(injection);
    Expected expected;
    expected.outcome.reply = 1;
    expected.outcome.marked = true;
    expected.outcome.list.columns = kColumns;
    DWORD error = 0;
    const auto reported = [&](const char16_t* api, DWORD code) {
        expected.outcome.reports.push_back(
            expectedReport(api, code, !calls.fails(Call::FormatMessage)));
    };
    const bool earlier = !calls.fails(Call::GetIfTable2, error);
    if (!earlier) reported(u"GetIfTable2", error);
    const bool later = !calls.fails(Call::GetIfTable2, error);
    if (!later) reported(u"GetIfTable2", error);
    const bool adapters = !calls.fails(Call::GetAdaptersAddresses, error);
    if (!adapters) reported(u"GetAdaptersAddresses", error);
    expected.outcome.result = Cell{std::int32_t{later || adapters ? 0 : -2}};
    if ((later || adapters) && !named) {
        Row row(kColumns.size(), kEmpty);
        row[kIndex] = number(12);
        row[kName] = text(U"Ethernet");
        row[kDescription] = text(U"NIC");
        row[kType] = text(U"Ethernet");
        row[kStatus] = text(U"Up");
        row[kMtu] = number(1500);
        row[kReceiveSpeed] = row[kTransmitSpeed] = digits(0);
        if (adapters) {
            row[kIpv4] = text(U"192.168.1.20/24");
            row[kDhcp] = number(0);
        }
        if (later) {
            row[kBytesReceived] = digits(100);
            for (std::size_t column = kBytesSent; column <= kSendDiscards; ++column)
                row[column] = digits(0);
            if (earlier) row[kReceiveRate] = row[kSendRate] = number(0);
        }
        expected.outcome.list.rows.push_back(row);
    }
    expected.calls = calls.counts();
    return expected;
}

[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$getnetworkadapters", [](Scenario& s, const MessageCase& c) {
        if (expectListingRefusal(s, c)) return;
        // As described: an interval of 10 ms and a name; the list alone:
        // the first call without an interval, which waits 1000 ms.
        const bool named = c.shape == CallShape::AsDescribed;
        s.describeMachine = describeWalkMachine;
        s.expect = [named](const std::optional<Injection>& injection) {
            describeWalkMachine();
            return expectAdapters(injection, named);
        };
    });

}  // namespace
}  // namespace ludra::testing
