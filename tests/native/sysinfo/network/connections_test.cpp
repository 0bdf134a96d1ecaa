// $getconnections through the reference host over the fake endpoint tables:
// every column, tables that grow between the calls, IPv6 with and without
// scopes, the process filter, each table's call failing, and its scenario
// for the Windows-fault walk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "fakewin/network/fake_network.h"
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

constexpr std::int32_t kGetConnections = 1012;
constexpr DWORD kRpcPid = 1000;
constexpr DWORD kDnsPid = 2000;
constexpr DWORD kHostPid = 4000;
// MIB_TCP_STATE
constexpr DWORD kListen = 2;
constexpr DWORD kEstablished = 5;
constexpr DWORD kTimeWait = 11;

// Type, maximum length and name of each column. rowsListed compares the whole vector with what the
// host received, so a change of order, width or name fails nearly every test here. Integer columns
// carry length 0.
const std::vector<ColumnInfo> kColumns = {
    {kTypeCharacter, 4, U"Protocol"}, {kTypeCharacter, 55, U"LocalAddress"},
    {kTypeInteger, 0, U"LocalPort"},  {kTypeCharacter, 55, U"RemoteAddress"},
    {kTypeInteger, 0, U"RemotePort"}, {kTypeCharacter, 12, U"State"},
    {kTypeInteger, 0, U"ProcessID"},
};
// Unscoped, so a name indexes a Row directly. The order has to follow kColumns and the rows
// written out below: kPid is 6, the seventh cell.
enum Column { kProtocol, kLocal, kLocalPort, kRemote, kRemotePort, kState, kPid };

const fakewin::Ipv6Bytes kAny6{};
const fakewin::Ipv6Bytes kLoopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const fakewin::Ipv6Bytes kLinkLocal1{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const fakewin::Ipv6Bytes kLinkLocal2{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
const fakewin::Ipv6Bytes kGlobal{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd};

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}
// Narrows to 32 bits without a check, so only values up to 2147483647 come out as given. The
// process ids and ports passed here all lie below that.
Cell number(std::int64_t n) {
    return Cell{static_cast<std::int32_t>(n)};
}
// A cell with no value, which is not the same as number(0) or an empty text when rows are
// compared.
const Cell kEmpty{};

// A machine with a row or two in each table, of three processes.
void describeMachine() {
    fakewin::resetMachine();
    fakewin::NetworkTables& network = fakewin::machine().network;
    // Port 258 is 0x0102 and would read 513 with its bytes left in network order, while 65535
    // reads the same either way. The TIME_WAIT row belongs to process 0, the value that as a
    // filter means every process.
    network.tcp4 = {
        fakewin::tcp4Row({0, 0, 0, 0}, 135, {0, 0, 0, 0}, 0, kListen, kRpcPid),
        fakewin::tcp4Row({192, 168, 1, 20}, 49712, {52, 96, 1, 3}, 443, kEstablished, kHostPid),
        fakewin::tcp4Row({127, 0, 0, 1}, 258, {127, 0, 0, 1}, 65535, kTimeWait, 0),
    };
    // The number after each address is its scope: 12 is expected as "%12" behind the address, and
    // 0 adds nothing.
    network.tcp6 = {
        fakewin::tcp6Row(kAny6, 0, 135, kAny6, 0, 0, kListen, kRpcPid),
        fakewin::tcp6Row(kLinkLocal1, 12, 49713, kLinkLocal2, 12, 445, kEstablished, kHostPid),
    };
    network.udp4 = {
        fakewin::udp4Row({0, 0, 0, 0}, 53, kDnsPid),
        fakewin::udp4Row({127, 0, 0, 1}, 1, kHostPid),
    };
    // A scope is expected in the text even for a global address: scope 7 gives "2001:db8::abcd%7",
    // while the loopback with scope 0 stays "::1".
    network.udp6 = {
        fakewin::udp6Row(kLoopback6, 0, 5353, kDnsPid),
        fakewin::udp6Row(kGlobal, 7, 546, kHostPid),
    };
}

// Written out by hand, not derived from the fake tables, so a row changed in describeMachine has
// to be changed here too, in the same position.
std::vector<Row> tcp4Rows() {
    return {
        {text(U"TCP"), text(U"0.0.0.0"), number(135), text(U"0.0.0.0"), number(0),
         text(U"LISTENING"), number(kRpcPid)},
        {text(U"TCP"), text(U"192.168.1.20"), number(49712), text(U"52.96.1.3"), number(443),
         text(U"ESTABLISHED"), number(kHostPid)},
        {text(U"TCP"), text(U"127.0.0.1"), number(258), text(U"127.0.0.1"), number(65535),
         text(U"TIME_WAIT"), number(0)},
    };
}
std::vector<Row> tcp6Rows() {
    return {
        {text(U"TCP6"), text(U"::"), number(135), text(U"::"), number(0), text(U"LISTENING"),
         number(kRpcPid)},
        {text(U"TCP6"), text(U"fe80::1%12"), number(49713), text(U"fe80::2%12"), number(445),
         text(U"ESTABLISHED"), number(kHostPid)},
    };
}
std::vector<Row> udp4Rows() {
    return {
        {text(U"UDP"), text(U"0.0.0.0"), number(53), kEmpty, kEmpty, kEmpty, number(kDnsPid)},
        {text(U"UDP"), text(U"127.0.0.1"), number(1), kEmpty, kEmpty, kEmpty, number(kHostPid)},
    };
}
std::vector<Row> udp6Rows() {
    return {
        {text(U"UDP6"), text(U"::1"), number(5353), kEmpty, kEmpty, kEmpty, number(kDnsPid)},
        {text(U"UDP6"), text(U"2001:db8::abcd%7"), number(546), kEmpty, kEmpty, kEmpty,
         number(kHostPid)},
    };
}

// The rows of the tables given, in the order of the listing.
std::vector<Row> rowsOf(std::initializer_list<std::function<std::vector<Row>()>> tables) {
    std::vector<Row> rows;
    for (const auto& table : tables) {
        // Each call of table() builds a new vector that lives until the loop ends, so its rows can
        // be moved out without changing what a later call returns.
        for (Row& row : table()) rows.push_back(std::move(row));
    }
    return rows;
}

class ConnectionsTest : public HostTest {
protected:
    // The test framework builds a new fixture for each test, so every test starts from the
    // described tables and may change them freely. Tests that need a second start call
    // describeMachine themselves.
    ConnectionsTest() { describeMachine(); }

    static fakewin::NetworkTables& network() { return fakewin::machine().network; }

    // Clears earlier reports before the call, and leaves in changed_ whether the call marked its
    // list as changed.
    std::int32_t run(const std::vector<HostValue>& params) {
        host.clearReports();
        return callForStatus(kGetConnections, params, changed_);
    }
    // The rows of a listing that gave `status`, its columns checked.
    std::vector<Row> rowsListed(std::vector<HostValue> more = {}, std::int32_t status = 0) {
        const HostValue list = host.makeList(kOldList);
        // The list goes to the front, so callers pass only the arguments that follow it, such as a
        // process id.
        more.insert(more.begin(), list);
        EXPECT_EQ(run(more), status);
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kColumns);
        return listed.rows;
    }

    bool changed_ = false;
};

TEST_F(ConnectionsTest, EveryEndpointOfEveryTableGetsItsRowWithEveryColumn) {
    // Comparing whole vectors checks the order as well: IPv4 TCP, IPv6 TCP, IPv4 UDP, IPv6 UDP,
    // with the rows of each table kept together.
    EXPECT_EQ(rowsListed(), rowsOf({tcp4Rows, tcp6Rows, udp4Rows, udp6Rows}));
    EXPECT_TRUE(changed_);
    EXPECT_EQ(host.callCount("ClearList"), 1);
    EXPECT_TRUE(takeReports().empty());
    // One call a table, each asked for its rows sorted, into one block.
    const std::vector<Call> kinds = {Call::GetExtendedTcpTable4, Call::GetExtendedTcpTable6,
                                     Call::GetExtendedUdpTable4, Call::GetExtendedUdpTable6};
    // Stops the test on a wrong count, because the loop below indexes calls by the position in
    // kinds.
    ASSERT_EQ(network().calls.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(fakewin::callName(kinds[i]));
        EXPECT_EQ(network().calls[i].kind, kinds[i]);
        EXPECT_EQ(network().calls[i].order, TRUE);
        EXPECT_EQ(network().calls[i].answer, NO_ERROR);
        // The same size for all four shows that no table made the block grow on this small
        // machine.
        EXPECT_EQ(network().calls[i].sizeGiven, network().calls[0].sizeGiven);
    }
}

TEST_F(ConnectionsTest, AWrongCallGivesMinusOneAndAParameterWithoutAListZero) {
    EXPECT_EQ(run({}), -1);
    // Three arguments are one too many: the function takes the list and, optionally, a process id.
    EXPECT_EQ(run({host.makeList(), host.makeInteger(0), host.makeInteger(0)}), -1);
    EXPECT_EQ(run({host.makeInteger(3)}), 0);
    EXPECT_FALSE(changed_);
    // Refusals come before any table is asked for, so a wrong call costs no Windows call.
    EXPECT_TRUE(network().calls.empty());
}

TEST_F(ConnectionsTest, AProcessIdListsOnlyThatProcesssEndpointsAndZeroListsAll) {
    const std::vector<Row> all = rowsOf({tcp4Rows, tcp6Rows, udp4Rows, udp6Rows});
    // Filters the full expected listing by its process cell, keeping the order, so the filtered
    // listings are also checked for order.
    const auto ofProcess = [&all](DWORD pid) {
        std::vector<Row> rows;
        for (const Row& row : all) {
            if (row[kPid] == number(pid)) rows.push_back(row);
        }
        return rows;
    };
    EXPECT_EQ(rowsListed({host.makeInteger(kHostPid)}), ofProcess(kHostPid));
    // A fixed count beside the computed one: process 4000 owns one endpoint in each of the four
    // tables. Without it, a filter that matched nothing on both sides would pass.
    EXPECT_EQ(rowsListed({host.makeInteger(kHostPid)}).size(), 4u);
    EXPECT_EQ(rowsListed({host.makeInteger(kDnsPid)}), ofProcess(kDnsPid));
    // 0 means no filter, although the TIME_WAIT row really has process id 0; that row can
    // therefore not be asked for alone.
    EXPECT_EQ(rowsListed({host.makeInteger(0)}), all);
    // An id that owns nothing is no error: the status is still 0, and the list has its columns but
    // no rows.
    EXPECT_TRUE(rowsListed({host.makeInteger(7777)}).empty());
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(ConnectionsTest, PortsAreInHostOrderAndStatesAsNetstatWritesThem) {
    const char32_t* const kStates[] = {
        U"CLOSED",     U"LISTENING",  U"SYN_SENT", U"SYN_RECEIVED", U"ESTABLISHED", U"FIN_WAIT_1",
        U"FIN_WAIT_2", U"CLOSE_WAIT", U"CLOSING",  U"LAST_ACK",     U"TIME_WAIT",   U"DELETE_TCB",
    };
    // Values at the byte borders, where a missing or doubled byte swap shows: 255 would read
    // 65280, and 256 would read 1.
    const std::uint16_t kPorts[] = {0, 1, 255, 256, 258, 0x1234, 32768, 65535};
    // Empties all four tables, so the listing holds only the rows added below and row state - 1 is
    // the one for that state.
    network() = {};
    for (DWORD state = 1; state <= 14; ++state) {
        // Fourteen states share eight ports by the remainder: state 4 takes 258 with remote port
        // 65277, and state 8 wraps round to port 0 with remote port 65535.
        const std::uint16_t port = kPorts[state % std::size(kPorts)];
        network().tcp4.push_back(fakewin::tcp4Row({10, 0, 0, 1}, port, {10, 0, 0, 2},
                                                  std::uint16_t(65535 - port),
                                                  state == 14 ? 100 : state, 4));
    }
    const std::vector<Row> rows = rowsListed();
    ASSERT_EQ(rows.size(), 14u);
    for (DWORD state = 1; state <= 14; ++state) {
        SCOPED_TRACE(state);
        const Row& row = rows[state - 1];
        const std::uint16_t port = kPorts[state % std::size(kPorts)];
        EXPECT_EQ(row[kLocalPort], number(port));
        EXPECT_EQ(row[kRemotePort], number(65535 - port));
        // A state Windows may add later is given as its number.
        const Cell expected = state <= 12   ? text(kStates[state - 1])
                              : state == 13 ? text(U"13")
                                            : text(U"100");
        EXPECT_EQ(row[kState], expected);
    }
}

// 0x7FFFFFFF is the last id that fits and passes unchanged. The two above it are held at
// 2147483647, where a plain cast would give -2147483648 and -1.
TEST_F(ConnectionsTest, ProcessIdsBeyond31BitsReadTheLargestInteger) {
    network() = {};
    network().udp4 = {fakewin::udp4Row({0, 0, 0, 0}, 500, 0x7FFFFFFF),
                      fakewin::udp4Row({0, 0, 0, 0}, 501, 0x80000000u),
                      fakewin::udp4Row({0, 0, 0, 0}, 502, 0xFFFFFFFFu)};
    const std::vector<Row> rows = rowsListed();
    ASSERT_EQ(rows.size(), 3u);
    for (const Row& row : rows) EXPECT_EQ(row[kPid], number(2147483647));
}

// Rows enough that a table does not fit the first block, and a hook that
// opens `opened` more connections after each of the first `growths` calls
// of the IPv4 TCP table.
void growTcp4(std::size_t rows, std::size_t opened, int growths) {
    fakewin::NetworkTables& tables = fakewin::machine().network;
    for (std::size_t i = 0; i < rows; ++i) {
        // Appends to whatever the table holds, so after describeMachine the total is three more
        // than `rows`.
        tables.tcp4.push_back(fakewin::tcp4Row({10, 1, 0, 1}, std::uint16_t(1000 + i),
                                               {10, 1, 0, 2}, 80, kEstablished, kHostPid));
    }
    // The count `made` lives inside the stored hook and carries over from call to call. The rows
    // are added after the answer, so a size just returned is already out of date. With `growths` 0
    // the hook adds nothing.
    tables.answered = [opened, growths, made = 0](Call kind) mutable {
        // The hook runs for every table's call, so the other kinds have to be let through without
        // counting.
        if (kind != Call::GetExtendedTcpTable4 || made == growths) return;
        ++made;
        for (std::size_t i = 0; i < opened; ++i) {
            fakewin::machine().network.tcp4.push_back(
                fakewin::tcp4Row({10, 2, 0, 1}, 2000, {10, 2, 0, 2}, 443, kEstablished, kHostPid));
        }
    };
}

int callsOf(Call kind) {
    return fakewin::callCount(kind);
}

TEST_F(ConnectionsTest, ATableThatGrowsBetweenItsSizeAndItsReadIsAskedForAgain) {
    // 700 rows outgrow the first block; 300 more open before the read, and
    // 400 more before the next.
    growTcp4(700, 300, 1);
    // The table starts with 703 rows. The first call finds the block too small, then 300 rows
    // open; the second is too small for 1003, and the third reads them all.
    std::vector<Row> rows = rowsListed();
    EXPECT_EQ(rows.size(), 3 + 1000 + 2 + 2 + 2u);
    EXPECT_EQ(callsOf(Call::GetExtendedTcpTable4), 3);
    // The later tables are read into the block the first one grew.
    EXPECT_EQ(callsOf(Call::GetExtendedTcpTable6), 1);
    EXPECT_EQ(callsOf(Call::GetExtendedUdpTable6), 1);
    EXPECT_TRUE(takeReports().empty());
    // The IPv4 TCP rows take indexes 0 to 1002, so 1003 is the first row of the next table, read
    // correctly from the grown block.
    EXPECT_EQ(rows[1003], tcp6Rows()[0]);

    describeMachine();
    releaseKeptState();  // a fresh load, which remembers no table's size
    // Growing twice costs one call more: 703 rows, then 1003, then 1303, which the fourth call
    // reads.
    growTcp4(700, 300, 2);
    EXPECT_EQ(rowsListed().size(), 3 + 1300 + 6u);
    EXPECT_EQ(callsOf(Call::GetExtendedTcpTable4), 4);
}

// A listing starts where the last one's largest table ended, with room to
// spare: past the first block, every later listing asks each table once,
// also when a few connections opened meanwhile, and a machine that shrinks
// is asked into smaller blocks again.
TEST_F(ConnectionsTest, LaterListingsAskEachTableOnceWhateverItsSize) {
    for (const std::size_t rows : {700u, 2000u}) {
        SCOPED_TRACE(rows);
        describeMachine();
        releaseKeptState();
        growTcp4(rows, 0, 0);
        // The IPv6 table is made as large as the IPv4 one, so the remembered size has to serve
        // more than the first table.
        for (std::size_t i = 0; i < rows; ++i) {
            network().tcp6.push_back(
                fakewin::tcp6Row({}, 0, std::uint16_t(i), {}, 0, 443, kEstablished, kHostPid));
        }
        // The 9 are the rows of describeMachine: 3 and 2 for TCP, 2 and 2 for UDP. With 700 added
        // to both TCP tables, 1409 are listed.
        EXPECT_EQ(rowsListed().size(), 9 + 2 * rows);
        for (int listing = 0; listing < 2; ++listing) {
            network().calls.clear();
            // Opens five percent more before each listing, 35 for 700 rows, giving 1444 and then
            // 1479. The spare room has to absorb them without a second call.
            growTcp4(rows / 20, 0, 0);
            EXPECT_EQ(rowsListed().size(), 9 + 2 * rows + std::size_t(listing + 1) * (rows / 20));
            EXPECT_EQ(network().calls.size(), 4u);
            for (const fakewin::TableCall& call : network().calls) {
                EXPECT_EQ(call.answer, NO_ERROR) << fakewin::callName(call.kind);
            }
        }
    }
    // Has to be read before describeMachine, which starts the record of calls anew. It is the
    // block size used for the tables of 2000 rows.
    const DWORD large = network().calls[0].sizeGiven;
    describeMachine();
    // The kept size is not released here, so this listing may still start large; it is the one
    // after it that has to ask with a smaller block.
    EXPECT_EQ(rowsListed().size(), 9u);
    network().calls.clear();
    EXPECT_EQ(rowsListed().size(), 9u);
    EXPECT_LT(network().calls[0].sizeGiven, large);
    EXPECT_TRUE(takeReports().empty());
}

TEST_F(ConnectionsTest, ATableThatKeepsOutgrowingItsBlockIsReportedAndTheOthersListed) {
    // The hook may add 2000 rows after each of 100 calls, far more often than the reader tries, so
    // no attempt can catch up.
    growTcp4(700, 2000, 100);
    EXPECT_EQ(rowsListed(), rowsOf({tcp6Rows, udp4Rows, udp6Rows}));
    // The reader gives up after five calls. The table is then left out whole, and the listing
    // still gives 0 because the others were read.
    EXPECT_EQ(callsOf(Call::GetExtendedTcpTable4), 5);
    EXPECT_EQ(takeReports(),
              std::vector<std::string>{"122 GetExtendedTcpTable (IPv4)/ The data area passed to a "
                                       "system call is too small.\r\n"});
}

TEST_F(ConnectionsTest, ATableThatFailsIsReportedAndTheOthersAreStillListed) {
    fakewin::machine().messages[ERROR_NOT_SUPPORTED] = u"The request is not supported.\r\n";
    const struct {
        Call call;
        const char* report;
        std::vector<Row> rows;
    } cases[] = {
        {Call::GetExtendedTcpTable4, "GetExtendedTcpTable (IPv4)",
         rowsOf({tcp6Rows, udp4Rows, udp6Rows})},
        {Call::GetExtendedTcpTable6, "GetExtendedTcpTable (IPv6)",
         rowsOf({tcp4Rows, udp4Rows, udp6Rows})},
        {Call::GetExtendedUdpTable4, "GetExtendedUdpTable (IPv4)",
         rowsOf({tcp4Rows, tcp6Rows, udp6Rows})},
        {Call::GetExtendedUdpTable6, "GetExtendedUdpTable (IPv6)",
         rowsOf({tcp4Rows, tcp6Rows, udp4Rows})},
    };
    for (const auto& c : cases) {
        for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_NOT_SUPPORTED}) {
            SCOPED_TRACE(std::string(fakewin::callName(c.call)) + " " + std::to_string(error));
            describeMachine();
            // Set again for each case, after describeMachine has reset the machine; failCall below
            // has to follow the reset for the same reason.
            fakewin::machine().messages[ERROR_NOT_SUPPORTED] = u"The request is not supported.\r\n";
            fakewin::failCall(c.call, error);
            EXPECT_EQ(rowsListed(), c.rows);
            const std::string message = error == ERROR_ACCESS_DENIED
                                            ? "Access is denied.\r\n"
                                            : "The request is not supported.\r\n";
            // A report is the error number, the call's name, "/ " and the system's message, for
            // example "5 GetExtendedTcpTable (IPv4)/ Access is denied.\r\n".
            EXPECT_EQ(takeReports(), std::vector<std::string>{std::to_string(error) + " " +
                                                              c.report + "/ " + message});
        }
    }
}

TEST_F(ConnectionsTest, NoTableThatCanBeReadGivesMinusTwoAndTheColumnsAlone) {
    for (const Call call : {Call::GetExtendedTcpTable4, Call::GetExtendedTcpTable6,
                            Call::GetExtendedUdpTable4, Call::GetExtendedUdpTable6}) {
        fakewin::failCall(call, ERROR_ACCESS_DENIED);
    }
    // The columns are still checked inside rowsListed, so a listing that gives -2 leaves a list
    // with its shape but no rows, and marks it as changed.
    EXPECT_TRUE(rowsListed({}, -2).empty());
    EXPECT_TRUE(changed_);
    EXPECT_EQ(takeReports().size(), 4u);
}

TEST_F(ConnectionsTest, EmptyTablesGiveNoRowsAndNoReport) {
    network() = {};
    // Status 0, unlike the -2 above: a table that was read and held nothing counts as read.
    EXPECT_TRUE(rowsListed().empty());
    EXPECT_TRUE(takeReports().empty());
}

// A row count beyond what Windows said it wrote is trusted no further.
TEST_F(ConnectionsTest, ACountClaimingMoreRowsThanWereWrittenIsTrustedOnlyAsFarAsTheRows) {
    // The IPv4 TCP table then claims 1003 rows where 3 were written; the number listed has to come
    // from the size written, not from the claim.
    network().rowsClaimedBeyond = 1000;
    EXPECT_EQ(rowsListed(), rowsOf({tcp4Rows, tcp6Rows, udp4Rows, udp6Rows}));
    // One row more than the whole rows written: the block, read into for
    // every table, holds the larger IPv6 TCP rows behind the UDP ones, and
    // none of that is listed.
    network().rowsClaimedBeyond = 1;
    EXPECT_EQ(rowsListed(), rowsOf({tcp4Rows, tcp6Rows, udp4Rows, udp6Rows}));
}

// --- Windows-fault walk ----------------------------------------------------

// The machine above: each table fits the first block, so each is one call.
// A failing call leaves its table out and is reported; with every one
// failing the listing gives -2. Called wrongly -1, with an integer for the
// list 0, and Windows is asked nothing.
Expected expectConnections(const std::optional<Injection>& injection, DWORD onlyPid) {
    WindowsCalls calls(injection);
    Expected expected;
    expected.outcome.reply = 1;
    expected.outcome.marked = true;
    expected.outcome.list.columns = kColumns;
    const struct {
        Call call;
        const char16_t* name;
        std::vector<Row> (*rows)();
    } tables[] = {
        {Call::GetExtendedTcpTable4, u"GetExtendedTcpTable (IPv4)", tcp4Rows},
        {Call::GetExtendedTcpTable6, u"GetExtendedTcpTable (IPv6)", tcp6Rows},
        {Call::GetExtendedUdpTable4, u"GetExtendedUdpTable (IPv4)", udp4Rows},
        {Call::GetExtendedUdpTable6, u"GetExtendedUdpTable (IPv6)", udp6Rows},
    };
    bool anyRead = false;
    for (const auto& table : tables) {
        DWORD error = 0;
        if (calls.fails(table.call, error)) {
            // The message text is looked up only once a table has failed, so it is asked for only
            // here. If that lookup fails too, the report is expected without its text.
            const bool withMessage = !calls.fails(Call::FormatMessage);
            expected.outcome.reports.push_back(expectedReport(table.name, error, withMessage));
            continue;
        }
        // Set by the read alone, before the filter: a process that owns no endpoint still gives 0,
        // not -2.
        anyRead = true;
        for (Row& row : table.rows()) {
            if (onlyPid == 0 || row[kPid] == number(onlyPid)) {
                expected.outcome.list.rows.push_back(std::move(row));
            }
        }
    }
    expected.outcome.result = Cell{std::int32_t{anyRead ? 0 : -2}};
    // Taken after the loop, when every call has been counted.
    expected.calls = calls.counts();
    return expected;
}

// The variable exists only so that the registration runs while the program starts, before any
// test; nothing reads it.
[[maybe_unused]] const bool kFaultWalkScenario =
    registerFaultWalkScenario("$getconnections", [](Scenario& s, const MessageCase& c) {
        // Wrongly shaped calls get their whole expectation there, so neither a machine nor a table
        // expectation is set for them.
        if (expectListingRefusal(s, c)) return;
        const DWORD onlyPid = processIdArgument(c);
        s.describeMachine = describeMachine;
        // The process id is captured by value because the scenario keeps this function and calls
        // it after the registration callback has returned.
        s.expect = [onlyPid](const std::optional<Injection>& injection) {
            return expectConnections(injection, onlyPid);
        };
    });

}  // namespace
}  // namespace ludra::testing
