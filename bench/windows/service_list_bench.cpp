// Under Wine or Windows: $getservicelist of the real LUDRA.dll through the
// reference host, beside the two enumeration calls it makes, alone (open the
// manager, probe with one entry of room, fetch with what the probe asked
// for plus one entry, close).
//
//   ludra_windows_bench.exe [rounds]     (default 200)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bridge/messages.h"
#include "tests/windows/ludra_dll.h"

namespace {

// Microseconds from QueryPerformanceCounter.
class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    double microseconds() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - start_.QuadPart) * 1e6 / double(frequency_.QuadPart);
    }

private:
    LARGE_INTEGER frequency_;
    LARGE_INTEGER start_;
};

struct Figures {
    double median;
    double mean;
    double fastest;
};

template <typename Work>
Figures timeRounds(int rounds, Work&& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const Stopwatch watch;
        work();
        times.push_back(watch.microseconds());
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (const double t : times) total += t;
    return {times[times.size() / 2], total / double(times.size()), times.front()};
}

// The enumeration as the library makes it, without the host or the rows.
DWORD enumerateTwice() {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) return 0;
    ENUM_SERVICE_STATUSW probe{};
    DWORD needed = 0;
    DWORD returned = 0;
    DWORD resume = 0;
    EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, &probe, sizeof probe, &needed,
                        &returned, &resume);
    std::vector<unsigned char> block(needed + sizeof probe);
    EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                        reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.data()), DWORD(block.size()),
                        &needed, &returned, &resume);
    CloseServiceHandle(manager);
    return returned;
}

void print(const char* what, const Figures& figures) {
    std::printf("%-44s median %9.1f us   mean %9.1f us   fastest %9.1f us\n", what,
                figures.median, figures.mean, figures.fastest);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const ludra::refhost::EntryProcedure entry = ludra::testing::ludraProc();
    if (entry == nullptr) {
        std::fprintf(stderr, "LUDRA.dll not found beside the executable\n");
        return 1;
    }

    std::printf("%d rounds, %lu Win32 services\n", rounds, enumerateTwice());
    print("EnumServicesStatusW probe + fetch alone", timeRounds(rounds, enumerateTwice));

    ludra::refhost::ReferenceHost host(entry);
    host.primeLibrary();
    const ludra::HostValue list = host.makeList();
    host.setUpCall(1003, {list});
    print("$getservicelist (call + release records)", timeRounds(rounds, [&] {
              host.send(ludra::MSG_CALL_FUNCTION);
              host.send(ludra::MSG_RELEASE_RECORDS);
          }));
    const std::size_t rows = host.readListOf(list).rows.size();
    std::printf("rows listed: %zu, host breaches: %zu\n", rows, host.breaches().size());
    return host.breaches().empty() ? 0 : 1;
}
