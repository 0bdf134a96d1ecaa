// Loads the LUDRA.dll beside it, calls $getsysteminfo and $getosversion
// through the reference host and prints what they gave, one line:
//
//   OsVersion=10.0.19045 OsBuild=19045 getosversion=6.2
//
// Built twice, without a manifest and with one that declares Windows 10, so
// that os_version_test.py can run both in one prefix. Exit status 0 when both
// calls were answered, 1 otherwise; the reason on standard error.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/windows/ludra_dll.h"

int main() {
    using namespace ludra;
    const refhost::EntryProcedure entry = testing::ludraProc();
    if (entry == nullptr) {
        std::fprintf(stderr, "os_version_probe: LUDRA.dll not found beside the executable\n");
        return 1;
    }
    refhost::ReferenceHost host(entry);
    host.primeLibrary();
    const HostValue list = host.makeList();
    const refhost::CallResult listed = host.call(1007, {list});
    const refhost::ListSnapshot rows = host.readListOf(list);
    const refhost::CallResult version = host.call(1004, {});
    if (listed.reply != 1 || rows.rows.size() != 1 || rows.rows[0].size() < 4 ||
        version.reply != 1 || !host.breaches().empty()) {
        std::fprintf(stderr, "os_version_probe: the calls were not answered as they should\n%s",
                     host.describeBreaches().c_str());
        return 1;
    }
    std::printf(
        "OsVersion=%s OsBuild=%s getosversion=%s\n", refhost::printCell(rows.rows[0][2]).c_str(),
        refhost::printCell(rows.rows[0][3]).c_str(), refhost::printCell(version.result).c_str());
    return 0;
}
