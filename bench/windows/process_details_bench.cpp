// Under Wine or Windows: $getprocessdetails of the real LUDRA.dll at 10 and
// at 150 extra processes (sleepers of the tests' own), side by side in one
// run with
//   (a) a plain loop of the same Windows calls: one system process answer,
//       then per process one OpenProcess, the image path, the PEB's command
//       line and the token's user (each SID looked up once);
//   (b) the per-process way: a Tool Help process snapshot, then per process
//       OpenProcess, GetProcessTimes, GetProcessMemoryInfo,
//       ProcessIdToSessionId, the image path, the PEB's command line and the
//       token's user looked up every time;
//   (a') the loop of (a) with the host's share: the same host service calls
//       the listing makes (columns, a row and its 15 cells a process) made
//       directly, so that what is left over is the library's own;
//   (s) the one system process answer alone, the floor of the filter;
//   (f) the one-process filter, asked for the bench's own process.
//
//   ludra_windows_process_details_bench.exe [rounds [runs]]     (default 5 5)
#include <windows.h>
// after windows.h, which declares what they use
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/windows/host_listing.h"
#include "bench/windows/host_service_slots.h"
#include "bench/windows/timer.h"
#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"
#include "tests/windows/crowd/sleepers.h"
#include "tests/windows/ludra_dll.h"

namespace {

using namespace ludra;

constexpr DWORD kStartUpMilliseconds = 120000;
constexpr std::int32_t kGetProcessDetails = 1005;

using QuerySystem = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

template <typename Function>
Function ntdll(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// One call of $getprocessdetails on a fresh host, made outside the timing.
class DetailsListing {
public:
    DetailsListing(refhost::EntryProcedure entry, std::int32_t onlyProcessId)
        : entry_(entry), onlyProcessId_(onlyProcessId) {}
    void prepare() {
        host_.reset();
        host_ = std::make_unique<refhost::ReferenceHost>(entry_);
        host_->primeLibrary();
        list_ = host_->makeList();
        std::vector<HostValue> params{list_};
        if (onlyProcessId_ != 0) params.push_back(host_->makeInteger(onlyProcessId_));
        host_->setUpCall(kGetProcessDetails, params);
    }
    void run() {
        host_->send(MSG_CALL_FUNCTION);
        host_->send(MSG_RELEASE_RECORDS);
    }
    void check() {
        rows = host_->readListOf(list_).rows.size();
        problems += host_->breaches().size() + host_->errorReports().size();
        host_.reset();
    }
    std::size_t rows = 0;
    std::size_t problems = 0;

private:
    refhost::EntryProcedure entry_;
    std::int32_t onlyProcessId_;
    std::unique_ptr<refhost::ReferenceHost> host_;
    HostValue list_ = nullptr;
};

// What one $getprocessdetails call asks of the host, asked directly: the
// parameter's type and list, a handle, its row count, the 15 columns, then a
// new value, a row and its 15 cells a process, the handle freed and the
// result value made; then the release message.
class HostShare : public ludra::bench::HostShareOfAListing {
public:
    HostShare() { bench::setAsciiText(name_, "Column"); }
    void begin() {
        handle_ = beginListing();
        for (std::int32_t column = 1; column <= 15; ++column) {
            const bool text = column >= 3 && column <= 6;
            slots.defineColumn(handle_, column, text ? kTypeCharacter : kTypeInteger, 0,
                               text ? 32767 : 0, 0, &*name_);
        }
    }
    // One row: the four texts and the creation time as code points, the rest numbers.
    void row(const std::u32string (&texts)[4]) {
        static const std::u32string created = U"2026-12-18T21:16:54.123Z";
        const HostValue made = slots.newValue();
        const std::int32_t number = slots.addRow(handle_, 0, 0, 0);
        HostValue cell = nullptr;
        for (std::int32_t column = 1; column <= 15; ++column) {
            slots.getCell(handle_, number, column, &cell, 1);
            if (column == 1) slots.freeValue(made);
            if (column >= 3 && column <= 6) {
                const std::u32string& text = texts[column - 3];
                slots.setChars(cell, text.data(), std::int32_t(text.size()));
            } else if (column == 15) {
                slots.setChars(cell, created.data(), std::int32_t(created.size()));
            } else {
                slots.setLong(cell, column);
            }
        }
    }
    void end() { endListing(handle_); }

private:
    HostTextBuffer<31> name_;
    HostListHandle handle_ = nullptr;
};

std::u32string widened(const wchar_t* units, std::size_t count) {
    return std::u32string(units, units + count);
}

// The command line through the PEB, as the library reads it under Wine.
std::size_t commandLineUnits(HANDLE process, QueryProcess query, wchar_t* into) {
    unsigned char basic[48];
    ULONG written = 0;
    if (query(process, 0, basic, sizeof basic, &written) < 0) return 0;
    std::uintptr_t peb = 0;
    std::memcpy(&peb, basic + 8, 8);
    std::uintptr_t parameters = 0;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(peb + 0x20), &parameters, 8, &read)) {
        return 0;
    }
    unsigned char counted[16];
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(parameters + 0x70), counted, 16,
                           &read)) {
        return 0;
    }
    USHORT bytes = 0;
    std::uintptr_t characters = 0;
    std::memcpy(&bytes, counted, 2);
    std::memcpy(&characters, counted + 8, 8);
    if (bytes == 0 ||
        !ReadProcessMemory(process, reinterpret_cast<void*>(characters), into, bytes, &read)) {
        return 0;
    }
    return bytes / 2;
}

// The token's user, looked up (no cache).
bool lookUpUser(HANDLE process, const std::vector<unsigned char>* known,
                std::vector<unsigned char>* sidOut) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
    alignas(8) unsigned char block[128];
    DWORD written = 0;
    const bool got = GetTokenInformation(token, TokenUser, block, sizeof block, &written);
    CloseHandle(token);
    if (!got) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(block)->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    std::vector<unsigned char> sidBytes(bytes, bytes + GetLengthSid(sid));
    if (known != nullptr && *known == sidBytes) return true;
    wchar_t user[257];
    wchar_t domain[257];
    DWORD userUnits = 257;
    DWORD domainUnits = 257;
    SID_NAME_USE use;
    const bool named =
        LookupAccountSidW(nullptr, sid, user, &userUnits, domain, &domainUnits, &use);
    if (sidOut != nullptr) *sidOut = sidBytes;
    return named;
}

std::vector<unsigned char> systemBlock(std::size_t(1) << 22);

// (s): the system process answer alone.
bool systemAnswer() {
    static const auto query = ntdll<QuerySystem>("NtQuerySystemInformation");
    ULONG written = 0;
    return query(5, systemBlock.data(), ULONG(systemBlock.size()), &written) >= 0;
}

// (a): what the library asks of Windows, asked directly; with `share`, each
// process's row written through the host as the listing writes it.
std::size_t plainDetailCalls(HostShare* share = nullptr) {
    static const auto query = ntdll<QuerySystem>("NtQuerySystemInformation");
    static const auto queryProcess = ntdll<QueryProcess>("NtQueryInformationProcess");
    ULONG written = 0;
    if (query(5, systemBlock.data(), ULONG(systemBlock.size()), &written) < 0) return 0;
    static wchar_t text[32768];
    std::vector<unsigned char> knownSid;
    std::size_t processes = 0;
    if (share != nullptr) share->begin();
    for (std::size_t at = 0;;) {
        const unsigned char* entry = systemBlock.data() + at;
        ULONG next = 0;
        std::memcpy(&next, entry, 4);
        std::uint64_t id = 0;
        std::memcpy(&id, entry + 0x50, 8);
        ++processes;
        std::u32string texts[4];
        if (id != 0) {
            const HANDLE process =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(id));
            if (process != nullptr) {
                DWORD units = 32768;
                QueryFullProcessImageNameW(process, 0, text, &units);
                if (share != nullptr) texts[1] = widened(text, units);
                const std::size_t lineUnits = commandLineUnits(process, queryProcess, text);
                if (share != nullptr) texts[2] = widened(text, lineUnits);
                lookUpUser(process, knownSid.empty() ? nullptr : &knownSid, &knownSid);
                if (share != nullptr) texts[3] = U"VM\\root";
                CloseHandle(process);
            }
        }
        if (share != nullptr) {
            USHORT nameBytes = 0;
            const wchar_t* name = nullptr;
            std::memcpy(&nameBytes, entry + 0x38, 2);
            std::memcpy(&name, entry + 0x40, 8);
            if (name != nullptr) texts[0] = widened(name, nameBytes / 2);
            share->row(texts);
        }
        if (next == 0) break;
        at += next;
    }
    if (share != nullptr) share->end();
    return processes;
}

// (b): the per-process way.
std::size_t perProcessCalls() {
    static const auto queryProcess = ntdll<QueryProcess>("NtQueryInformationProcess");
    static wchar_t text[32768];
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::size_t processes = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        ++processes;
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        FILETIME created, exited, kernel, user;
        GetProcessTimes(process, &created, &exited, &kernel, &user);
        PROCESS_MEMORY_COUNTERS_EX memory{};
        K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                sizeof memory);
        DWORD session = 0;
        ProcessIdToSessionId(entry.th32ProcessID, &session);
        DWORD units = 32768;
        QueryFullProcessImageNameW(process, 0, text, &units);
        commandLineUnits(process, queryProcess, text);
        lookUpUser(process, nullptr, nullptr);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return processes;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Repetitions repetitions = bench::repetitionsFrom(argc, argv, {5, 5});
    const refhost::EntryProcedure entry = bench::ludraEntryOrSay();
    if (entry == nullptr) return 1;
    testing::Sleepers sleepers;
    std::size_t problems = 0;
    std::vector<bench::Series> all;
    for (const int extra : {10, 150}) {
        if (!sleepers.startUp(extra - int(sleepers.running()), kStartUpMilliseconds)) {
            std::fprintf(stderr, "not all of %d sleepers came up: %s\n", extra,
                         sleepers.whyNotUp().c_str());
            return 1;
        }
        const std::string size = std::to_string(extra);
        DetailsListing listing(entry, 0);
        DetailsListing one(entry, std::int32_t(GetCurrentProcessId()));
        std::size_t plain = 0;
        HostShare share;
        std::size_t perProcess = 0;
        std::vector<bench::Work> works{
            {"details_" + size + "_library", [&] { listing.run(); }, [&] { listing.prepare(); },
             [&] { listing.check(); }},
            {"details_" + size + "_plain_calls", [&] { plain = plainDetailCalls(); }},
            {"details_" + size + "_per_process", [&] { perProcess = perProcessCalls(); }},
            {"details_" + size + "_calls_and_host_share", [&] { plainDetailCalls(&share); },
             [&] { share.prepare(entry); }, [&] { share.check(); }},
            {"details_" + size + "_system_answer", [&] { systemAnswer(); }},
            {"details_" + size + "_one_process", [&] { one.run(); }, [&] { one.prepare(); },
             [&] { one.check(); }},
        };
        const auto series = bench::compareRounds(repetitions, works);
        all.insert(all.end(), series.begin(), series.end());
        std::printf(
            "%d extra processes: rows %zu (filtered %zu), plain loop %zu processes, "
            "per-process way %zu; reports and breaches %zu\n",
            extra, listing.rows, one.rows, plain, perProcess, listing.problems + one.problems);
        const std::string p = "details_" + size + "_";
        bench::printRatio(
            ("$getprocessdetails / the same Windows calls, " + size + " extra").c_str(), all,
            p + "library", p + "plain_calls");
        bench::printRatio(
            ("$getprocessdetails / the same calls and the host's share, " + size + " extra")
                .c_str(),
            all, p + "library", p + "calls_and_host_share");
        bench::printRatio(("$getprocessdetails / the per-process way, " + size + " extra").c_str(),
                          all, p + "library", p + "per_process");
        bench::printRatio(("one-process filter / the whole listing, " + size + " extra").c_str(),
                          all, p + "one_process", p + "library");
        bench::printRatio(
            ("the system answer alone / the whole listing, " + size + " extra").c_str(), all,
            p + "system_answer", p + "library");
        problems += listing.problems + one.problems + share.breaches();
    }
    sleepers.endAll();
    std::printf("%d rounds of %d runs\n", repetitions.rounds, repetitions.runs);
    return problems == 0 ? 0 : 1;
}
