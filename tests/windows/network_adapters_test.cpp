// $getnetworkadapters of the real LUDRA.dll. Under Wine the interfaces are
// the Linux machine's, with the Linux names (lo, eth0) and its own counters:
// the loopback's received bytes must lie between what /proc/net/dev (read
// through Z:) says before and after the call; bytes the test pushes through
// a loopback socket must show in the loopback's counter and rate; and a
// call without an interval soon after another measures from it, without
// the wait of a call that has nothing to measure from.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/windows/dll_fixture.h"
#include "tests/windows/loopback_sockets.h"

namespace ludra::testing {
namespace {

using refhost::Cell;
using refhost::ListSnapshot;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetNetworkAdapters = 1013;
enum Column { kIndex, kName, kBytesReceived = 14, kBytesSent, kReceiveRate = 22, kSendRate };

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A decimal text cell as its number; none for another cell.
std::optional<std::uint64_t> countOf(const Cell& cell) {
    const auto* text = std::get_if<std::u32string>(&cell);
    if (text == nullptr || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char32_t c : *text) {
        if (c < U'0' || c > U'9') return std::nullopt;
        value = value * 10 + (c - U'0');
    }
    return value;
}
std::optional<std::int32_t> integerOf(const Cell& cell) {
    const auto* value = std::get_if<std::int32_t>(&cell);
    return value != nullptr ? std::optional<std::int32_t>(*value) : std::nullopt;
}

// The bytes the Linux interface `name` has received, from /proc/net/dev.
std::optional<std::uint64_t> linuxReceivedBytes(const char* name) {
    std::FILE* file = std::fopen("Z:\\proc\\net\\dev", "r");
    if (file == nullptr) return std::nullopt;
    std::optional<std::uint64_t> received;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        const char* start = line;
        while (*start == ' ') ++start;
        if (std::string(start, colon) != name) continue;
        unsigned long long bytes = 0;
        if (std::sscanf(colon + 1, "%llu", &bytes) == 1) received = bytes;
    }
    std::fclose(file);
    return received;
}

class WindowsNetworkAdaptersTest : public LudraDllTest {
protected:
    void TearDown() override {
        LudraDllTest::TearDown();
        expectNoReports();
    }

    ListSnapshot list(std::vector<HostValue> extra = {}) {
        return listingOf(kGetNetworkAdapters, std::move(extra));
    }
    // The row of the loopback (Wine: lo; Windows: the loopback type).
    static std::optional<Row> loopbackRow(const ListSnapshot& listed) {
        for (const Row& row : listed.rows) {
            const auto* name = std::get_if<std::u32string>(&row[kName]);
            if (name != nullptr && (*name == U"lo" || name->find(U"Loopback") == 0)) return row;
        }
        return std::nullopt;
    }
    // Milliseconds the call with `extra` took.
    ULONGLONG timedListing(std::vector<HostValue> extra) {
        const ULONGLONG started = GetTickCount64();
        list(std::move(extra));
        return GetTickCount64() - started;
    }
};

TEST_F(WindowsNetworkAdaptersTest, EveryRowHasItsColumnsAndTheLoopbackIsAmongThem) {
    const ListSnapshot listed = list({host.makeInteger(10)});
    ASSERT_EQ(listed.columns.size(), 24u);
    EXPECT_EQ(listed.columns[kBytesReceived].name, U"BytesReceived");
    EXPECT_EQ(listed.columns[kReceiveRate].name, U"ReceiveKBps");
    ASSERT_TRUE(loopbackRow(listed).has_value());
    for (const Row& row : listed.rows) {
        ASSERT_EQ(row.size(), 24u);
        EXPECT_TRUE(integerOf(row[kIndex]).has_value());
    }
}

TEST_F(WindowsNetworkAdaptersTest, TheLoopbacksReceivedBytesAreTheLinuxInterfacesOwn) {
    if (!underWine()) GTEST_SKIP() << "/proc/net/dev is Wine's Linux";
    const std::optional<std::uint64_t> before = linuxReceivedBytes("lo");
    ASSERT_TRUE(before.has_value());
    const ListSnapshot listed = list({host.makeInteger(10)});
    const std::optional<std::uint64_t> after = linuxReceivedBytes("lo");
    ASSERT_TRUE(after.has_value());
    const std::optional<Row> loopback = loopbackRow(listed);
    ASSERT_TRUE(loopback.has_value());
    const std::optional<std::uint64_t> received = countOf((*loopback)[kBytesReceived]);
    ASSERT_TRUE(received.has_value());
    // Whatever else passed through lo meanwhile lies within the two reads.
    EXPECT_GE(*received, *before);
    EXPECT_LE(*received, *after);
}

// Bytes pushed through a loopback connection between two calls show in the
// loopback's counter and in the second call's rate (measured since the
// first): at least those bytes over at most the time both calls took.
TEST_F(WindowsNetworkAdaptersTest, BytesPushedThroughTheLoopbackRaiseItsCounterAndRate) {
    Winsock winsock;
    ASSERT_TRUE(winsock.started());
    Socket listener(AF_INET, SOCK_STREAM);
    const std::uint16_t port = listener.bindLoopback4();
    ASSERT_NE(port, 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    Socket sender(AF_INET, SOCK_STREAM);
    ASSERT_TRUE(sender.connectLoopback4(port));
    Socket receiver(accept(listener.get(), nullptr, nullptr));
    ASSERT_NE(receiver.get(), INVALID_SOCKET);

    constexpr std::uint64_t kPushed = 64ull << 20;
    const ULONGLONG started = GetTickCount64();
    const std::optional<Row> first = loopbackRow(list({host.makeInteger(10)}));
    ASSERT_TRUE(first.has_value());
    std::uint64_t received = 0;
    std::thread reading([&] {
        std::vector<char> block(1 << 16);
        while (received < kPushed) {
            const int got = recv(receiver.get(), block.data(), int(block.size()), 0);
            if (got <= 0) return;
            received += std::uint64_t(got);
        }
    });
    const std::vector<char> chunk(1 << 16, 'x');
    for (std::uint64_t sent = 0; sent < kPushed; sent += chunk.size()) {
        if (send(sender.get(), chunk.data(), int(chunk.size()), 0) != int(chunk.size())) break;
    }
    reading.join();
    ASSERT_EQ(received, kPushed);
    const std::optional<Row> second = loopbackRow(list({host.makeInteger(0)}));
    const double seconds = double(GetTickCount64() - started) / 1000.0;
    ASSERT_TRUE(second.has_value());

    const std::optional<std::uint64_t> before = countOf((*first)[kBytesReceived]);
    const std::optional<std::uint64_t> after = countOf((*second)[kBytesReceived]);
    ASSERT_TRUE(before && after);
    EXPECT_GE(*after - *before, kPushed);
    const std::optional<std::int32_t> rate = integerOf((*second)[kReceiveRate]);
    ASSERT_TRUE(rate.has_value());
    EXPECT_GE(double(*rate), double(kPushed) / 1024.0 / seconds * 0.99);
}

// A call without an interval 300 ms after another measures from that one's
// table at once; a call over 1000 ms waits them out.
TEST_F(WindowsNetworkAdaptersTest, ASecondCallWithoutAnIntervalAnswersWithoutWaiting) {
    list({host.makeInteger(10)});
    Sleep(300);
    const ULONGLONG sinceThePrevious = timedListing({host.makeInteger(0)});
    const ULONGLONG overASecond = timedListing({host.makeInteger(1000)});
    EXPECT_GE(overASecond, 1000u);
    EXPECT_LT(sinceThePrevious + 500, overASecond);
}

}  // namespace
}  // namespace ludra::testing
