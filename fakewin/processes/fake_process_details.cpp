// Fake system process answer, process information classes, image path and
// process memory, from the described machine (fake_process_details.h).
#include "fakewin/processes/fake_process_details.h"

#include <cstring>

#include "fakewin/machine/fake_system.h"
#include "fakewin/processes/fake_processes.h"
#include "platform/win_api.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

using ludra::win::kStatusAccessDenied;
using ludra::win::kStatusInfoLengthMismatch;
using ludra::win::kStatusInvalidInfoClass;
using ludra::win::kStatusInvalidParameter;
using ludra::win::kStatusNoMemory;
using ludra::win::kStatusPartialCopy;
constexpr auto kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008);

// The 64-bit layouts Windows writes.
constexpr std::size_t kEntrySize = 0x100;
// An entry is kEntrySize bytes of fixed fields, then one record of this size for each thread, then
// the image name with its terminator.
constexpr std::size_t kThreadSize = 0x50;
constexpr std::size_t kBasicInformationBytes = 48;
// The start of the command line class's answer: two 16-bit lengths, then the address of the
// characters at offset 8. The characters themselves follow at offset 16.
constexpr std::size_t kCountedStringBytes = 16;

// queryProcess compares with this value and then takes the machine's current process id, without
// looking for an opened handle.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Where a process's PEB, parameters and command line characters lie in its
// fake address space.
std::uintptr_t pebOf(DWORD id) {
    // Each id has its own window of 0x100000 bytes. Id 4 has its PEB at 0x7FF000400000, its
    // parameters at 0x7FF000410000 and its characters at 0x7FF000420000.
    return 0x7FF000000000u + std::uintptr_t{id} * 0x100000u;
}
std::uintptr_t parametersOf(DWORD id) {
    return pebOf(id) + 0x10000;
}
std::uintptr_t charactersOf(DWORD id) {
    return pebOf(id) + 0x20000;
}

template <typename T>
void writeAt(unsigned char* at, std::size_t offset, T value) {
    // Copied bytewise, because the target is a raw byte block that need not be aligned for T.
    std::memcpy(at + offset, &value, sizeof value);
}

std::size_t roundUp8(std::size_t bytes) {
    // Adding 7 and clearing the low three bits gives the next multiple of 8: 0x152 becomes 0x158,
    // and 0x158 stays as it is.
    return (bytes + 7) & ~std::size_t{7};
}

DWORD threadsOf(const FakeProcess& process) {
    // A count of 0 or more is taken as described, even when it differs from the threads listed in
    // the machine. A negative one means that the listed threads are counted.
    if (process.threadCount >= 0) return static_cast<DWORD>(process.threadCount);
    DWORD count = 0;
    for (const FakeThread& thread : machine().threads) count += thread.owner == process.id;
    return count;
}

std::size_t entryBytes(const FakeProcess& process) {
    // Both the size querySystem asks for and the step from entry to entry come from this sum, so
    // they agree. Two threads and a name of 5 characters take 0x100 + 0xA0 + 12 = 0x1AC bytes,
    // rounded up to 0x1B0.
    return roundUp8(kEntrySize + threadsOf(process) * kThreadSize +
                    (process.exeFile.size() + 1) * 2);
}

void writeEntry(unsigned char* entry, const FakeProcess& process, bool last) {
    const FakeProcessDetails& details = detailsOf(process.id);
    const std::size_t bytes = entryBytes(process);
    // Clears the caller's old bytes, so that fields not written below, the name's terminator and
    // the rounding bytes all read as 0.
    std::memset(entry, 0, bytes);
    const DWORD threads = threadsOf(process);
    // The distance to the next entry. A reader walks the block by it and stops at the entry where
    // it is 0.
    writeAt<ULONG>(entry, 0x00, last ? 0 : static_cast<ULONG>(bytes));
    writeAt<ULONG>(entry, 0x04, threads);
    writeAt<std::int64_t>(entry, 0x20, details.creationTime);
    writeAt<std::int64_t>(entry, 0x28, details.userTime);
    writeAt<std::int64_t>(entry, 0x30, details.kernelTime);
    unsigned char* name = entry + kEntrySize + threads * kThreadSize;
    const std::size_t nameBytes = process.exeFile.size() * 2;
    std::memcpy(name, process.exeFile.data(), nameBytes);
    writeAt<USHORT>(entry, 0x38, static_cast<USHORT>(nameBytes));
    // The maximum length counts the terminator, the length before it does not: a name of 5
    // characters gives 10 and 12.
    writeAt<USHORT>(entry, 0x3A, static_cast<USHORT>(nameBytes + 2));
    // This is an absolute address inside the caller's block, so the block must stay where it is
    // while the name is read. A process without a name gets a null address.
    writeAt<std::uintptr_t>(entry, 0x40,
                            nameBytes != 0 ? reinterpret_cast<std::uintptr_t>(name) : 0);
    writeAt<LONG>(entry, 0x48, process.priClassBase);
    writeAt<std::uint64_t>(entry, 0x50, process.id);
    writeAt<std::uint64_t>(entry, 0x58, process.parentId);
    writeAt<ULONG>(entry, 0x60, details.handleCount);
    writeAt<ULONG>(entry, 0x64, details.sessionId);
    writeAt<std::uint64_t>(entry, 0x88, details.peakWorkingSetBytes);
    writeAt<std::uint64_t>(entry, 0x90, details.workingSetBytes);
    writeAt<std::uint64_t>(entry, 0xB8, details.pagefileUsageBytes);
    writeAt<std::uint64_t>(entry, 0xC8, details.privatePageCount);
    writeAt<std::uint64_t>(entry, 0xE8, details.readTransferBytes);
    writeAt<std::uint64_t>(entry, 0xF0, details.writeTransferBytes);
    writeAt<std::uint64_t>(entry, 0xF8, details.otherTransferBytes);
    // Each thread record: its client id (process, thread) at 0x28.
    std::size_t at = kEntrySize;
    for (const FakeThread& thread : machine().threads) {
        // A described threadCount may be lower than the number of listed threads. Stopping at that
        // many records keeps them from running over the name; when fewer threads are listed, the
        // remaining records stay zeroed.
        if (thread.owner != process.id || at >= kEntrySize + threads * kThreadSize) continue;
        writeAt<std::uint64_t>(entry, at + 0x28, thread.owner);
        writeAt<std::uint64_t>(entry, at + 0x30, thread.id);
        at += kThreadSize;
    }
}

NTSTATUS querySystem(SYSTEM_INFORMATION_CLASS informationClass, void* information, ULONG length,
                     ULONG* returnLength) {
    // This class and the next two are handed on before the fault check and the size log below, so
    // neither is reached for them here.
    if (static_cast<int>(informationClass) == ludra::win::kSystemTimeOfDayInformation) {
        return queryTimeOfDay(information, length, returnLength);
    }
    if (static_cast<int>(informationClass) == ludra::win::kSystemProcessorPerformanceInformation) {
        return queryProcessorTimes(information, length, returnLength);
    }
    if (static_cast<int>(informationClass) == ludra::win::kSystemPageFileInformation) {
        return queryPageFiles(information, length, returnLength);
    }
    std::uint32_t error = 0;
    if (shouldFail(Call::NtQuerySystemInformation, error)) return statusForError(error);
    ProcessDetailsState& state = machine().details;
    logCall(state.systemQuerySizes, length);
    if (informationClass != SystemProcessInformation) return kStatusInvalidInfoClass;
    if (state.rawSystemAnswer) {
        return state.rawSystemAnswer(static_cast<unsigned char*>(information), length,
                                     returnLength);
    }
    // All entries are measured before one is written, so a block that is too small is left
    // untouched.
    std::size_t total = 0;
    for (const FakeProcess& process : machine().processes) total += entryBytes(process);
    const std::size_t needed = total + state.answerPadding;
    // Reported before the size check, so that a caller whose block was too small learns how much
    // to ask for next.
    if (returnLength != nullptr) *returnLength = static_cast<ULONG>(needed);
    if (information == nullptr || length < needed) {
        // The size just reported does not include this growth, so a retry with exactly that size
        // fails again when paddingGrowth is not 0. With 1000 bytes of entries, no padding yet and
        // a growth of 64, the first call reports 1000 and the second 1064.
        state.answerPadding += state.paddingGrowth;
        return kStatusInfoLengthMismatch;
    }
    auto* block = static_cast<unsigned char*>(information);
    std::size_t at = 0;
    for (std::size_t i = 0; i < machine().processes.size(); ++i) {
        const FakeProcess& process = machine().processes[i];
        writeEntry(block + at, process, i + 1 == machine().processes.size());
        at += entryBytes(process);
    }
    // The padding stands for a larger machine's entries: written, as Windows
    // writes what it said it needs.
    std::memset(block + total, 0, needed - total);
    if (returnLength != nullptr) *returnLength = static_cast<ULONG>(needed);
    // Runs after everything is written, so that its changes are what the caller sees.
    if (state.tamper) state.tamper(block, static_cast<ULONG>(needed));
    return 0;
}

// The status a native call answers for what queryableProcess() refused.
NTSTATUS refusal() {
    // Reads the last error that queryableProcess() has just left, so it must run before anything
    // else changes that error.
    return GetLastError() == ERROR_ACCESS_DENIED ? kStatusAccessDenied : kStatusInvalidHandle;
}

NTSTATUS queryProcess(HANDLE handle, PROCESSINFOCLASS informationClass, void* information,
                      ULONG length, ULONG* returnLength) {
    std::uint32_t error = 0;
    if (shouldFail(Call::NtQueryInformationProcess, error)) return statusForError(error);
    const ProcessDetailsState& state = machine().details;
    const int wanted = static_cast<int>(informationClass);
    DWORD id = machine().currentProcessId;
    if (handle != kCurrentProcess) {
        // A native call leaves the last error alone.
        const DWORD lastError = GetLastError();
        const OpenedProcess* opened = queryableProcess(handle);
        // The status has to be worked out before the next line puts the caller's last error back;
        // the other way round it would be made from an unrelated error.
        const NTSTATUS refused = opened == nullptr ? refusal() : 0;
        SetLastError(lastError);
        if (opened == nullptr) return refused;
        id = opened->processId;
    }
    if (state.rawProcessAnswer) {
        return state.rawProcessAnswer(id, wanted, static_cast<unsigned char*>(information), length,
                                      returnLength);
    }
    const FakeProcessDetails& details = detailsOf(id);
    if (wanted == ludra::win::kProcessBreakOnTermination) {
        // Whether the class is known is settled first, so a machine without it gives the same
        // answer for every process, whatever its queryStatus or the length passed.
        if (!state.knowsBreakOnTerminationClass) return kStatusInvalidInfoClass;
        if (details.queryStatus != 0) return details.queryStatus;
        if (returnLength != nullptr) *returnLength = sizeof(ULONG);
        // The length must match exactly, and a larger block is refused as well. The other two
        // classes accept more room than they need.
        if (information == nullptr || length != sizeof(ULONG)) return kStatusInfoLengthMismatch;
        writeAt<ULONG>(static_cast<unsigned char*>(information), 0, details.critical ? 1 : 0);
        return 0;
    }
    if (wanted == ludra::win::kProcessCommandLineInformation) {
        if (!state.knowsCommandLineClass) return kStatusInvalidInfoClass;
        if (details.queryStatus != 0) return details.queryStatus;
        const std::size_t bytes = details.commandLine.size() * 2;
        // A command line of 5 characters needs 16 + 10 + 2 = 28 bytes, or 26 when the answer is to
        // have no terminator.
        const std::size_t needed =
            kCountedStringBytes + bytes + (state.classAnswerUnterminated ? 0 : 2);
        if (returnLength != nullptr) *returnLength = static_cast<ULONG>(needed);
        if (information == nullptr || length < needed) return state.tooSmallStatus;
        auto* block = static_cast<unsigned char*>(information);
        // commandLineBytes replaces only the length that is claimed. The bytes copied and the size
        // needed still follow the real text, so a test can make the two disagree.
        writeAt<USHORT>(block, 0, details.commandLineBytes.value_or(static_cast<USHORT>(bytes)));
        writeAt<USHORT>(block, 2, static_cast<USHORT>(bytes + 2));
        writeAt<std::uintptr_t>(block, 8,
                                reinterpret_cast<std::uintptr_t>(block + kCountedStringBytes));
        std::memcpy(block + kCountedStringBytes, details.commandLine.data(), bytes);
        if (!state.classAnswerUnterminated)
            writeAt<char16_t>(block, kCountedStringBytes + bytes, 0);
        return 0;
    }
    // The two classes above have returned by now, so the basic information is the only one left to
    // answer.
    if (informationClass != ProcessBasicInformation) return kStatusInvalidInfoClass;
    if (details.queryStatus != 0) return details.queryStatus;
    if (returnLength != nullptr) *returnLength = kBasicInformationBytes;
    if (information == nullptr || length < kBasicInformationBytes) return kStatusInfoLengthMismatch;
    auto* block = static_cast<unsigned char*>(information);
    std::memset(block, 0, kBasicInformationBytes);
    // A reader that goes through memory starts from this address, which leads it to the first
    // region regionsOf() builds. The id at offset 32 is written in 8 bytes, as the layout holds it
    // pointer-sized.
    writeAt<std::uintptr_t>(block, 8, details.noPeb ? 0 : pebOf(id));
    writeAt<std::uint64_t>(block, 32, id);
    return 0;
}

// One region of the fake address space: its start and its bytes.
struct Region {
    std::uintptr_t start = 0;
    std::vector<unsigned char> bytes;
};

// Builds the regions anew for each read, so a change to the details shows in the next one. They
// form a chain: the PEB holds the address of the parameters at 0x20, and the parameters hold the
// command line's length at 0x70, its maximum at 0x72 and the address of its characters at 0x78.
std::vector<Region> regionsOf(DWORD id) {
    const FakeProcessDetails& details = detailsOf(id);
    Region peb{pebOf(id), std::vector<unsigned char>(0x1000)};
    writeAt<std::uintptr_t>(peb.bytes.data(), 0x20, details.noParameters ? 0 : parametersOf(id));
    Region parameters{parametersOf(id), std::vector<unsigned char>(0x1000)};
    const std::size_t bytes = details.commandLine.size() * 2;
    writeAt<USHORT>(parameters.bytes.data(), 0x70,
                    details.commandLineBytes.value_or(static_cast<USHORT>(bytes)));
    writeAt<USHORT>(parameters.bytes.data(), 0x72, static_cast<USHORT>(bytes + 2));
    writeAt<std::uintptr_t>(parameters.bytes.data(), 0x78,
                            details.commandLineAddress.value_or(charactersOf(id)));
    // The two extra bytes start as zero and serve as the terminator, so the region is not empty
    // even for an empty command line. It stays at this address when commandLineAddress makes the
    // parameters point elsewhere.
    Region characters{charactersOf(id), std::vector<unsigned char>(bytes + 2)};
    std::memcpy(characters.bytes.data(), details.commandLine.data(), bytes);
    return {std::move(peb), std::move(parameters), std::move(characters)};
}

BOOL readMemory(HANDLE handle, const void* address, void* buffer, SIZE_T size, SIZE_T* read) {
    // Cleared before the checks, so that a refused read reports 0 bytes rather than what the
    // variable held before.
    if (read != nullptr) *read = 0;
    if (failsWithLastError(Call::ReadProcessMemory)) return FALSE;
    // Reading memory takes PROCESS_VM_READ, not a query right: the one check
    // of a process handle that is not queryableProcess().
    const auto* object = handlePayload<OpenedProcess>(handle, HandleKind::Process);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((object->access & PROCESS_VM_READ) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (const auto& raw = machine().details.rawMemory) {
        return raw(object->processId, reinterpret_cast<std::uintptr_t>(address),
                   static_cast<unsigned char*>(buffer), size, read);
    }
    const FakeProcessDetails& details = detailsOf(object->processId);
    if (details.readMemoryError != 0) {
        SetLastError(details.readMemoryError);
        return FALSE;
    }
    // A read must fit into one region as a whole. One that does not fails with ERROR_PARTIAL_COPY
    // when it starts inside the process's window of 0x100000 bytes, and with ERROR_NOACCESS
    // elsewhere.
    const auto from = reinterpret_cast<std::uintptr_t>(address);
    for (const Region& region : regionsOf(object->processId)) {
        // The offset is checked first and then the room left after it, because adding size to the
        // address could wrap around. In a region of 0x1000 bytes, a read at offset 0xFF0 may take
        // 16 bytes but not 17.
        if (from >= region.start && from - region.start <= region.bytes.size() &&
            region.bytes.size() - (from - region.start) >= size) {
            std::memcpy(buffer, region.bytes.data() + (from - region.start), size);
            // With shortReads only the count is halved, 8 for a read of 16; the copy above has
            // filled the whole buffer. A caller therefore has to compare the count to notice.
            if (read != nullptr) *read = details.shortReads ? size / 2 : size;
            return TRUE;
        }
    }
    // An address in none of the regions is one the process does not have.
    SetLastError(from >= pebOf(object->processId) && from < pebOf(object->processId) + 0x100000
                     ? ERROR_PARTIAL_COPY
                     : ERROR_NOACCESS);
    return FALSE;
}

BOOL queryImageName(HANDLE handle, DWORD flags, WCHAR* name, DWORD* size) {
    if (failsWithLastError(Call::QueryFullProcessImageName)) return FALSE;
    const OpenedProcess* opened = queryableProcess(handle);
    if (opened == nullptr) return FALSE;
    if (flags != 0 || size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FakeProcessDetails& details = detailsOf(opened->processId);
    if (details.imagePath.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (details.imagePathError != 0) {
        SetLastError(details.imagePathError);
        return FALSE;
    }
    // The room must hold the terminator too, so an equal size is not enough. A path of 10
    // characters needs a size of at least 11, and on success the size comes back as 10.
    if (*size <= details.imagePath.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(name, details.imagePath.data(), details.imagePath.size() * 2);
    name[details.imagePath.size()] = 0;
    *size = static_cast<DWORD>(details.imagePath.size());
    return TRUE;
}

}  // namespace

FakeProcessDetails& detailsOf(DWORD id) {
    // An unknown id is added here, so even a query can grow the map. Adding to a std::map leaves
    // references to its other entries valid, so a caller can keep one while further ids are looked
    // up.
    return machine().details.processes[id];
}

}  // namespace fakewin

extern "C" {

HANDLE GetCurrentProcess() {
    return fakewin::kCurrentProcess;
}

NTSTATUS NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS informationClass, PVOID information,
                                  ULONG informationLength, PULONG returnLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // The native calls hand in a status as their failure value, while the Win32 calls further down
    // hand in FALSE.
    return fakewin::failingOnNoMemory(fakewin::kStatusNoMemory, [&] {
        return fakewin::querySystem(informationClass, information, informationLength, returnLength);
    });
}

NTSTATUS NtQueryInformationProcess(HANDLE process, PROCESSINFOCLASS informationClass,
                                   PVOID information, ULONG informationLength,
                                   PULONG returnLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(fakewin::kStatusNoMemory, [&] {
        return fakewin::queryProcess(process, informationClass, information, informationLength,
                                     returnLength);
    });
}

ULONG RtlNtStatusToDosError(NTSTATUS status) {
    // NTSTATUS is signed and failure codes have the top bit set, so the comparison is made on the
    // unsigned value. A code outside the list may still carry a Win32 error: 0xC0070005 gives 5.
    const auto code = static_cast<std::uint32_t>(status);
    switch (code) {
        case 0: return ERROR_SUCCESS;
        case 0xC0000022: return ERROR_ACCESS_DENIED;
        case 0xC000000D: return ERROR_INVALID_PARAMETER;
        case 0xC0000003: return ERROR_INVALID_PARAMETER;
        case 0x8000000D: return ERROR_PARTIAL_COPY;
        case 0xC0000004: return ERROR_BAD_LENGTH;
        case 0xC0000017: return ERROR_NOT_ENOUGH_MEMORY;
        case 0xC0000008: return ERROR_INVALID_HANDLE;
        default: break;
    }
    // A status made from a Win32 error carries it in its low 16 bits.
    if ((code & 0xFFFF0000u) == 0xC0070000u) return code & 0xFFFFu;
    // The error Windows itself gives for a status it has no mapping for.
    return ERROR_MR_MID_NOT_FOUND;
}

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(
        FALSE, [&] { return fakewin::queryImageName(process, flags, exeName, size); });
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    const fakewin::OpenedProcess* opened = fakewin::queryableProcess(process);
    if (opened == nullptr) return FALSE;
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The value of STILL_ACTIVE. A process that ended with exit code 259 cannot be told from a
    // running one by this call alone.
    constexpr DWORD kStillActive = 259;
    const fakewin::FakeProcessDetails& details = fakewin::detailsOf(opened->processId);
    *exitCode = details.ended ? details.exitCode : kStillActive;
    return TRUE;
}

BOOL GetProcessTimes(HANDLE process, FILETIME* creationTime, FILETIME* exitTime,
                     FILETIME* kernelTime, FILETIME* userTime) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (fakewin::failsWithLastError(fakewin::Call::GetProcessTimes)) return FALSE;
    const fakewin::OpenedProcess* opened = fakewin::queryableProcess(process);
    if (opened == nullptr) return FALSE;
    // All four pointers are checked before the first write, so a failing call fills none of the
    // times.
    if (creationTime == nullptr || exitTime == nullptr || kernelTime == nullptr ||
        userTime == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    const fakewin::FakeProcessDetails& details = fakewin::detailsOf(opened->processId);
    // Splits a count of 100 ns units into the two halves of a FILETIME, going through an unsigned
    // type so that the shift brings in no sign bits. The value 0x100000002 gives a high half of 1
    // and a low half of 2.
    const auto write = [](FILETIME* time, std::int64_t value) {
        time->dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value));
        time->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) >> 32);
    };
    write(creationTime, details.creationTime);
    // A running process gets 0. For an ended one, an exitTime of 0 counts as not described, so the
    // creation time stands in for it.
    write(exitTime,
          details.ended ? (details.exitTime != 0 ? details.exitTime : details.creationTime) : 0);
    write(kernelTime, details.kernelTime);
    write(userTime, details.userTime);
    return TRUE;
}

BOOL ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer, SIZE_T size,
                       SIZE_T* bytesRead) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(
        FALSE, [&] { return fakewin::readMemory(process, baseAddress, buffer, size, bytesRead); });
}

}  // extern "C"
