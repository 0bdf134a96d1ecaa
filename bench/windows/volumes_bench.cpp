// Under Wine or Windows: $getvolumes of the real LUDRA.dll through the
// reference host (network drives asked too), beside a plain loop of the
// Windows calls it makes (the thread's error mode set and put back, the
// drive letters, each letter's type, volume, label and space, the volume
// search and the paths of each volume no letter named), and beside that loop
// with the host's share added (every host service the listing calls, called
// directly with texts made beforehand), which leaves only the library's own
// code between the two.
//
//   ludra_windows_volumes_bench.exe [rounds [runs]]     (default 7 50)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/timer.h"
#include "bridge/host_records.h"
#include "tests/windows/ludra_dll.h"

namespace {

constexpr std::int32_t kGetVolumes = 1011;
constexpr int kColumns = 10;

// What the listing asks of one volume, through its name (a drive without
// one through its root); the sum of the answers, so that none is optimised
// away.
ULONGLONG askVolume(const wchar_t* path) {
    wchar_t label[MAX_PATH + 1];
    wchar_t fileSystem[MAX_PATH + 1];
    DWORD serial = 0, longest = 0, flags = 0;
    ULONGLONG sum = 0;
    if (GetVolumeInformationW(path, label, MAX_PATH + 1, &serial, &longest, &flags, fileSystem,
                              MAX_PATH + 1))
        sum += serial;
    ULARGE_INTEGER available{}, total{}, free{};
    if (GetDiskFreeSpaceExW(path, &available, &total, &free)) sum += total.QuadPart >> 20;
    return sum;
}

// The calls of one $getvolumes(list, true).
ULONGLONG plainCalls() {
    DWORD previous = 0;
    SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX,
                       &previous);
    wchar_t letters[26 * 4 + 1];
    const DWORD length = GetLogicalDriveStringsW(26 * 4 + 1, letters);
    wchar_t tied[26][50] = {};
    int count = 0;
    ULONGLONG sum = 0;
    for (const wchar_t* at = letters; at < letters + length && *at != 0 && count < 26;
         at += std::wcslen(at) + 1) {
        const UINT type = GetDriveTypeW(at);
        if (type != DRIVE_REMOTE && !GetVolumeNameForVolumeMountPointW(at, tied[count], 50))
            tied[count][0] = 0;
        sum += askVolume(tied[count][0] != 0 ? tied[count] : at) + type;
        ++count;
    }
    wchar_t name[MAX_PATH + 1];
    const HANDLE search = FindFirstVolumeW(name, MAX_PATH + 1);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            bool listed = false;
            for (int i = 0; i < count; ++i) listed = listed || std::wcscmp(tied[i], name) == 0;
            if (listed) continue;
            wchar_t paths[MAX_PATH + 1];
            DWORD needed = 0;
            const bool read =
                GetVolumePathNamesForVolumeNameW(name, paths, MAX_PATH + 1, &needed) && paths[0];
            sum += GetDriveTypeW(read ? paths : name) + askVolume(name);
        } while (FindNextVolumeW(search, name, MAX_PATH + 1));
        FindVolumeClose(search);
    }
    SetThreadErrorMode(previous, nullptr);
    return sum;
}

// What one $getvolumes call asks of the host, asked directly: in the call's
// message, the parameter's type and list, a handle on the list, its row
// count, the ten columns, a new value, and per row the row and its ten cells
// bound (the very first binding frees the value) and written, the root as
// whole characters, the other texts cut at 255; the handle freed, and the
// result value made, set and freed; then the release message. The rows are
// those a first listing gave, their texts made once.
class HostShare : public ludra::bench::HostShareOfAListing {
public:
    explicit HostShare(std::size_t rows) : rows_(rows) {
        using namespace ludra;
        const char* names[kColumns] = {"Root",        "VolumeName",  "Label",   "FileSystem",
                                       "DriveType",   "Ready",       "TotalMB", "FreeMB",
                                       "AvailableMB", "SerialNumber"};
        for (int i = 0; i < kColumns; ++i) bench::setAsciiText(columnNames_[i], names[i]);
        bench::setAsciiText(texts_[1], "\\\\?\\Volume{00000000-0000-0000-0000-000000000043}\\");
        bench::setAsciiText(texts_[2], "");
        bench::setAsciiText(texts_[3], "NTFS");
        bench::setAsciiText(texts_[4], "Fixed");
        bench::setAsciiText(texts_[9], "4300-0000");
    }

    void run() {
        using namespace ludra;
        const HostListHandle handle = beginListing();
        for (int i = 0; i < kColumns; ++i) {
            slots.defineColumn(handle, i + 1, kIsText[i] ? kTypeCharacter : kTypeInteger, 0,
                               i == 0       ? 32767
                               : kIsText[i] ? 255
                                            : 0,
                               0, &*columnNames_[i]);
        }
        HostValue made = slots.newValue();
        HostValue cell = nullptr;
        for (std::size_t r = 0; r < rows_; ++r) {
            const std::int32_t number = slots.addRow(handle, 0, 0, 0);
            for (int i = 0; i < kColumns; ++i) {
                slots.getCell(handle, number, i + 1, &cell, 1);
                if (made != nullptr) {
                    slots.freeValue(made);
                    made = nullptr;
                }
                if (i == 0) {
                    slots.setChars(cell, kRoot, 3);
                } else if (kIsText[i]) {
                    slots.setText(cell, &*texts_[i], 255);
                } else {
                    slots.setLong(cell, 12345);
                }
            }
        }
        if (made != nullptr) slots.freeValue(made);  // no row: the value is freed unused
        endListing(handle);
    }

private:
    static constexpr bool kIsText[kColumns] = {true,  true,  true,  true,  true,
                                               false, false, false, false, true};
    static constexpr char32_t kRoot[] = U"C:\\";
    std::size_t rows_;
    ludra::HostTextBuffer<31> columnNames_[kColumns];
    ludra::HostTextBuffer<255> texts_[kColumns];
};

// One listing with a host of its own, whose reports go to standard error:
// a figure of a listing that failed is no figure.
void sayReports(ludra::refhost::EntryProcedure entry) {
    ludra::refhost::ReferenceHost host(entry);
    host.primeLibrary();
    const ludra::HostValue list = host.makeList();
    host.call(kGetVolumes, {list, host.makeBool(true)});
    for (const auto& report : host.errorReports()) {
        std::fprintf(stderr, "report %u: %s\n", unsigned(report.code),
                     ludra::refhost::toUtf8(report.text).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ludra;
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {7, 50});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;
    volatile ULONGLONG sink = 0;
    sayReports(entry);
    bench::HostListing listing(entry, kGetVolumes, {true});
    listing.prepare();
    listing.run();
    listing.check();
    HostShare hostShare(listing.rows());
    std::vector<bench::Work> works{
        {"volumes_plain_calls", [&] { sink = sink + plainCalls(); }},
        {"volumes_library", [&] { listing.run(); }, [&] { listing.prepare(); },
         [&] { listing.check(); }},
        {"volumes_plain_calls_and_host",
         [&] {
             sink = sink + plainCalls();
             hostShare.run();
         },
         [&] { hostShare.prepare(entry); }, [&] { hostShare.check(); }},
    };
    const auto series = bench::compareRounds(repetitions, works);
    const std::size_t breaches = listing.breaches() + hostShare.breaches();
    std::printf("%d rounds of %d runs; rows listed: %zu, reports: %zu, host breaches: %zu\n",
                repetitions.rounds, repetitions.runs, listing.rows(), listing.reports(), breaches);
    bench::printRatio("$getvolumes / a plain loop of its calls", series, "volumes_library",
                      "volumes_plain_calls");
    bench::printRatio("$getvolumes / those calls and the host's share", series, "volumes_library",
                      "volumes_plain_calls_and_host");
    return breaches == 0 && listing.rows() > 0 ? 0 : 1;
}
