#include "sysinfo/processes/command_line_reader.h"

#include <cstring>

#include "sysinfo/processes/process_reading.h"

namespace ludra {
namespace {

// The 64-bit layouts read: a counted string (length in bytes, most length,
// then the characters' address), the basic information's PEB address, the
// PEB's process parameters and the parameters' command line.
constexpr std::size_t kCountedStringBytes = 16;
constexpr std::size_t kCountedStringBuffer = 8;
constexpr ULONG kBasicInformationBytes = 48;
constexpr std::size_t kPebAddress = 8;
constexpr std::uintptr_t kPebProcessParameters = 0x20;
constexpr std::uintptr_t kParametersCommandLine = 0x70;

const auto kCommandLineClass = static_cast<PROCESSINFOCLASS>(win::kProcessCommandLineInformation);

template <typename T>
T readAt(const unsigned char* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Reads exactly `size` bytes at `address` of the process; a shorter read
// counts as the partial copy it is. An address the process does not have
// (ERROR_NOACCESS: a process may point its command line anywhere) leaves
// nothing to read, as a process one may not read does.
bool readMemory(HANDLE process, std::uintptr_t address, void* into, std::size_t size) {
    SIZE_T bytesRead = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), into, size, &bytesRead)) {
        if (GetLastError() != ERROR_NOACCESS) reportUnlessUnreadable(u"ReadProcessMemory", process);
        return false;
    }
    return bytesRead == size;
}

}  // namespace

void CommandLineReader::decideWay() {
    if (decided_) return;
    decided_ = true;
    ULONG needed = 0;
    const NTSTATUS status =
        NtQueryInformationProcess(GetCurrentProcess(), kCommandLineClass, nullptr, 0, &needed);
    // Any other answer (a length mismatch, a buffer too small or overflowing,
    // even a refusal) comes from a Windows that has the class.
    throughClass_ = status != win::kStatusInvalidInfoClass && status != win::kStatusNotImplemented;
}

DWORD CommandLineReader::accessNeeded() const {
    return throughClass_ ? PROCESS_QUERY_LIMITED_INFORMATION
                         : PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ;
}

bool CommandLineReader::read(HANDLE process, unsigned char* block, ReadText& text) const {
    text = ReadText{};
    return throughClass_ ? readThroughClass(process, block, text)
                         : readThroughPeb(process, block, text);
}

bool CommandLineReader::readThroughClass(HANDLE process, unsigned char* block,
                                         ReadText& text) const {
    ULONG written = 0;
    const NTSTATUS status = NtQueryInformationProcess(process, kCommandLineClass, block,
                                                      kCommandLineBlockBytes, &written);
    if (!win::ntSucceeded(status)) {
        // A process without process parameters (Registry, Memory
        // Compression, the secure kernel's) has no command line to give.
        if (status != win::kStatusNotFound) {
            reportStatusUnlessUnreadable(u"NtQueryInformationProcess", status, process);
        }
        return false;
    }
    // The counted string's characters follow it in the block; they are
    // taken only where they lie inside what Windows wrote.
    const std::size_t inBlock = written < kCommandLineBlockBytes ? written : kCommandLineBlockBytes;
    if (inBlock < kCountedStringBytes) return false;
    const USHORT bytes = readAt<USHORT>(block, 0);
    const auto address = readAt<std::uintptr_t>(block, kCountedStringBuffer);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (bytes == 0) return true;
    if (address < start || address % 2 != 0 || address - start > inBlock ||
        inBlock - (address - start) < bytes) {
        return false;
    }
    text.units = reinterpret_cast<const char16_t*>(address);
    text.count = bytes / 2;
    return true;
}

bool CommandLineReader::readThroughPeb(HANDLE process, unsigned char* block, ReadText& text) const {
    ULONG written = 0;
    const NTSTATUS status = NtQueryInformationProcess(process, ProcessBasicInformation, block,
                                                      kBasicInformationBytes, &written);
    if (!win::ntSucceeded(status)) {
        reportStatusUnlessUnreadable(u"NtQueryInformationProcess", status, process);
        return false;
    }
    const auto peb = readAt<std::uintptr_t>(block, kPebAddress);
    if (peb == 0) return false;  // a process Windows gives no PEB (the system's own)

    std::uintptr_t parameters = 0;
    if (!readMemory(process, peb + kPebProcessParameters, &parameters, sizeof parameters)) {
        return false;
    }
    // A process just created may not have its parameters yet.
    if (parameters == 0) return false;
    unsigned char counted[kCountedStringBytes];
    if (!readMemory(process, parameters + kParametersCommandLine, counted, sizeof counted)) {
        return false;
    }
    // An odd length is rounded down, so that no half character is read.
    const std::size_t bytes = readAt<USHORT>(counted, 0) & ~std::size_t{1};
    const auto address = readAt<std::uintptr_t>(counted, kCountedStringBuffer);
    if (bytes == 0) return true;
    if (address == 0 || !readMemory(process, address, block, bytes)) return false;
    text.units = reinterpret_cast<const char16_t*>(block);
    text.count = static_cast<std::int32_t>(bytes / 2);
    return true;
}

}  // namespace ludra
