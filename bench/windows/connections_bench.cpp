// Under Wine or Windows: $getconnections of the real LUDRA.dll through the
// reference host, with endpoints of the bench's own open (N TCP listeners
// on 127.0.0.1 with a connection each, N IPv6 listeners on ::1, N UDP
// sockets: 5 N endpoints, at 80, 1000 and 5000), side by side in one run with
//   (a) a plain loop of the same Windows calls: the four tables (TCP and UDP
//       of IPv4 and IPv6), sorted, into one block of 16 KB grown when a
//       table asks for more, each row read;
//   (a') that loop with the host's share: the host service calls the listing
//       makes (7 columns; a row and its cells an endpoint) made directly, so
//       that what is left over is the library's own;
//   (b) the loop as a program that asks each table's size first would make
//       it: a call with no block, then the read into a block of that size;
//   (o) the loop into a block already as large as the largest table and an
//       eighth, so that each table is asked once, with the host's share:
//       one answer of each table, the least a listing can ask.
// The runs of a round are fewer for more endpoints (runs * 80 / endpoints),
// a listing of 5000 taking seconds under Wine.
//
//   ludra_windows_connections_bench.exe [rounds [runs [most]]]   (default 7 30 5000)
//
// `most` ends the sizes at that many endpoints (scripts/bench --smoke: 1000).
#include <winsock2.h>
#include <windows.h>
#include <ws2ipdef.h>  // before iphlpapi.h, for the interface table (platform/win_api.h)
#include <iphlpapi.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/timer.h"
#include "bridge/host_records.h"
#include "tests/windows/loopback_sockets.h"
#include "tests/windows/ludra_dll.h"

namespace {

constexpr std::int32_t kGetConnections = 1012;
constexpr int kFirstEndpoints = 80;

// What one table call needs: TCP or UDP, the family, its row size.
struct Table {
    bool tcp;
    ULONG family;
    std::size_t rowSize;
};
constexpr Table kTables[] = {
    {true, AF_INET, sizeof(MIB_TCPROW_OWNER_PID)},
    {true, AF_INET6, sizeof(MIB_TCP6ROW_OWNER_PID)},
    {false, AF_INET, sizeof(MIB_UDPROW_OWNER_PID)},
    {false, AF_INET6, sizeof(MIB_UDP6ROW_OWNER_PID)},
};

// The rows of one listing, TCP and UDP, counted as the plain loop reads them.
struct RowCounts {
    std::size_t tcp = 0;
    std::size_t udp = 0;
};

// The four tables read into one block, each row's port and process summed so
// that no read is optimised away.
RowCounts plainCalls(unsigned long long& sum, bool sizeFirst = false,
                     std::size_t first = 16 * 1024) {
    std::vector<unsigned char> block(sizeFirst ? 0 : first);
    RowCounts counts;
    for (const Table& table : kTables) {
        for (int call = 0; call < 5; ++call) {
            DWORD size = static_cast<DWORD>(block.size());
            void* const into = block.empty() ? nullptr : block.data();
            const DWORD status = table.tcp ? GetExtendedTcpTable(into, &size, TRUE, table.family,
                                                                 TCP_TABLE_OWNER_PID_ALL, 0)
                                           : GetExtendedUdpTable(into, &size, TRUE, table.family,
                                                                 UDP_TABLE_OWNER_PID, 0);
            if (status == ERROR_INSUFFICIENT_BUFFER) {
                block.resize(sizeFirst && block.empty() ? size : size + size / 4);
                continue;
            }
            if (status != NO_ERROR) break;
            DWORD rows = 0;
            std::memcpy(&rows, block.data(), sizeof rows);
            for (DWORD i = 0; i < rows; ++i) {
                DWORD words[6];
                std::memcpy(words, block.data() + 4 + i * table.rowSize, sizeof(DWORD) * 3);
                sum += words[0] + words[1] + words[2];
            }
            (table.tcp ? counts.tcp : counts.udp) += rows;
            if (sizeFirst) block.clear();
            break;
        }
    }
    return counts;
}

// What one $getconnections call asks of the host, asked directly: the seven
// columns, then for every endpoint a row and its cells (seven for TCP, four
// for UDP), texts as long as an address.
class HostShare : public ludra::bench::HostShareOfAListing {
public:
    HostShare() {
        using namespace ludra;
        const char* names[kColumns] = {"Protocol",   "LocalAddress", "LocalPort", "RemoteAddress",
                                       "RemotePort", "State",        "ProcessID"};
        for (int i = 0; i < kColumns; ++i) bench::setAsciiText(columnNames_[i], names[i]);
        bench::setAsciiText(texts_[0], "TCP");
        bench::setAsciiText(texts_[1], "127.0.0.1");
        bench::setAsciiText(texts_[3], "127.0.0.1");
        bench::setAsciiText(texts_[5], "ESTABLISHED");
    }

    void run(RowCounts rows) {
        using namespace ludra;
        static constexpr std::int32_t kLengths[kColumns] = {4, 55, 0, 55, 0, 12, 0};
        const HostListHandle handle = beginListing();
        for (int i = 0; i < kColumns; ++i) {
            slots.defineColumn(handle, i + 1, kIsText[i] ? kTypeCharacter : kTypeInteger, 0,
                               kLengths[i], 0, &*columnNames_[i]);
        }
        HostValue cell = nullptr;
        HostValue made = slots.newValue();
        for (std::size_t row = 0; row < rows.tcp + rows.udp; ++row) {
            const bool tcp = row < rows.tcp;
            const std::int32_t number = slots.addRow(handle, 0, 0, 0);
            for (int i = 0; i < kColumns; ++i) {
                if (!tcp && i >= 3 && i <= 5) continue;
                slots.getCell(handle, number, i + 1, &cell, 1);
                if (made != nullptr) slots.freeValue(std::exchange(made, nullptr));
                if (kIsText[i]) {
                    slots.setText(cell, &*texts_[i], kLengths[i]);
                } else {
                    slots.setLong(cell, 49712);
                }
            }
        }
        if (made != nullptr) slots.freeValue(made);
        endListing(handle);
    }

private:
    static constexpr int kColumns = 7;
    static constexpr bool kIsText[kColumns] = {true, true, false, true, false, true, false};
    ludra::HostTextBuffer<31> columnNames_[kColumns];
    ludra::HostTextBuffer<55> texts_[kColumns];
};

// The bytes of the largest of the four tables now.
std::size_t largestTable() {
    std::size_t largest = 0;
    for (const Table& table : kTables) {
        DWORD size = 0;
        const DWORD status = table.tcp ? GetExtendedTcpTable(nullptr, &size, TRUE, table.family,
                                                             TCP_TABLE_OWNER_PID_ALL, 0)
                                       : GetExtendedUdpTable(nullptr, &size, TRUE, table.family,
                                                             UDP_TABLE_OWNER_PID, 0);
        if (status == ERROR_INSUFFICIENT_BUFFER && size > largest) largest = size;
    }
    return largest;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 30});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;
    std::size_t breaches = 0;
    std::size_t reports = 0;
    bool listed = true;
    const int most = argc > 3 ? std::atoi(argv[3]) : 5000;
    for (const int endpoints : {80, 1000, 5000}) {
        if (endpoints > most) break;
        const testing::LoopbackEndpoints opened(endpoints / 5);
        if (!opened.opened()) {
            std::fprintf(stderr, "the bench's %d endpoints could not be opened\n", endpoints);
            return 1;
        }
        const std::size_t oneAnswer = largestTable() * 9 / 8;
        volatile unsigned long long sink = 0;
        unsigned long long sum = 0;
        RowCounts rows = plainCalls(sum);
        bench::HostListing listing(entry, kGetConnections, {});
        HostShare hostShare;
        const std::string size = "connections_" + std::to_string(endpoints);
        std::vector<bench::Work> works{
            {size + "_plain_calls",
             [&] {
                 rows = plainCalls(sum);
                 sink = sink + sum;
             }},
            {size + "_library", [&] { listing.run(); }, [&] { listing.prepare(); },
             [&] { listing.check(); }},
            {size + "_plain_calls_and_host",
             [&] {
                 rows = plainCalls(sum);
                 sink = sink + sum;
                 hostShare.run(rows);
             },
             [&] { hostShare.prepare(entry); }, [&] { hostShare.check(); }},
            {size + "_size_then_read",
             [&] {
                 rows = plainCalls(sum, true);
                 sink = sink + sum;
             }},
            {size + "_one_answer_and_host",
             [&] {
                 rows = plainCalls(sum, false, oneAnswer);
                 sink = sink + sum;
                 hostShare.run(rows);
             },
             [&] { hostShare.prepare(entry); }, [&] { hostShare.check(); }},
        };
        const bench::Repetitions here{repetitions.rounds,
                                      std::max(1, repetitions.runs * kFirstEndpoints / endpoints)};
        const auto series = bench::compareRounds(here, works);
        breaches += listing.breaches() + hostShare.breaches();
        reports += listing.reports();
        listed = listed && listing.rows() > 0;
        std::printf(
            "%d endpoints opened, %d rounds of %d runs; endpoints: %zu TCP, %zu UDP (plain "
            "loop); rows listed: %zu, reports: %zu, host breaches: %zu\n",
            endpoints, here.rounds, here.runs, rows.tcp, rows.udp, listing.rows(),
            listing.reports(), listing.breaches() + hostShare.breaches());
        bench::printRatio(("$getconnections / a plain loop of its calls, " + size).c_str(), series,
                          size + "_library", size + "_plain_calls");
        bench::printRatio(("$getconnections / those calls and the host's share, " + size).c_str(),
                          series, size + "_library", size + "_plain_calls_and_host");
        bench::printRatio(("$getconnections / each table's size asked first, " + size).c_str(),
                          series, size + "_library", size + "_size_then_read");
        bench::printRatio(
            ("$getconnections / one answer of each table and the host's share, " + size).c_str(),
            series, size + "_library", size + "_one_answer_and_host");
    }
    return breaches == 0 && reports == 0 && listed ? 0 : 1;
}
