#include "crash_guard.h"

#include <windows.h>

#include <cstdint>

#include "command.h"
#include "console_output.h"

namespace ludra::tool {
namespace {

// Everything the handlers read is set up before the library runs: a
// handler may run with the heap corrupted or on the last page of the stack,
// so it allocates nothing and calls nothing but the writes of
// writeErrorNow, TerminateProcess
// and, for an address outside the library and ludra-host, the lookup of the
// module that holds it.
struct ModuleRange {
    std::uintptr_t base = 0;
    std::uintptr_t size = 0;
    char name[MAX_PATH] = {};
};

ModuleRange g_library;
ModuleRange g_host;
refhost::EntryProcedure g_entry = nullptr;
volatile LONG g_inLibraryCall = 0;
volatile LONG g_loading = 0;
volatile std::uint32_t g_message = 0;
volatile LONG g_reporting = 0;

std::uintptr_t imageSize(const void* module) {
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(static_cast<const char*>(module) + dos->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

// The name the crash line shows, cut to fit; a control character in it (a
// --dll path can hold any) shows as '?', never reaching the terminal.
void setName(ModuleRange& range, const char* name) {
    std::size_t i = 0;
    for (; name[i] != '\0' && i + 1 < sizeof range.name; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        range.name[i] = c < 0x20 || c == 0x7F ? '?' : name[i];
    }
    range.name[i] = '\0';
}

void setRange(ModuleRange& range, const void* module, const char* name) {
    range.base = reinterpret_cast<std::uintptr_t>(module);
    range.size = imageSize(module);
    setName(range, name);
}

bool contains(const ModuleRange& range, std::uintptr_t address) {
    return range.base != 0 && address >= range.base && address - range.base < range.size;
}

// A fixed buffer the crash line is put together in.
class Line {
public:
    void add(const char* text) {
        while (*text != '\0' && used_ + 1 < sizeof text_) text_[used_++] = *text++;
    }
    void addHex(std::uint64_t value, int minimumDigits = 1) {
        char digits[16];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0 || count < minimumDigits);
        add("0x");
        while (count > 0 && used_ + 1 < sizeof text_) text_[used_++] = digits[--count];
    }
    void addUpperHex8(std::uint32_t value) {
        add("0x");
        for (int shift = 28; shift >= 0; shift -= 4) {
            if (used_ + 1 < sizeof text_)
                text_[used_++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
        }
    }
    void write() const { writeErrorNow(text_, used_); }

private:
    char text_[512] = {};
    std::size_t used_ = 0;
};

// Another module's name, looked up only once the process is ending.
char g_otherModule[MAX_PATH];

void addWhere(Line& line, std::uintptr_t address) {
    for (const ModuleRange* range : {&g_library, &g_host}) {
        if (contains(*range, address)) {
            line.add(range->name);
            line.add("+");
            line.addHex(address - range->base);
            return;
        }
    }
    HMODULE module = nullptr;
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<const char*>(address), &module) &&
        GetModuleFileNameA(module, g_otherModule, sizeof g_otherModule) > 0) {
        const char* name = g_otherModule;
        for (const char* c = g_otherModule; *c != '\0'; ++c) {
            if (*c == '\\' || *c == '/') name = c + 1;
        }
        line.add(name);
        line.add("+");
        line.addHex(address - reinterpret_cast<std::uintptr_t>(module));
        return;
    }
    line.addHex(address);
}

[[noreturn]] void reportAndEnd(const EXCEPTION_RECORD& record) {
    // A second fault while reporting the first ends the process silently.
    if (InterlockedExchange(&g_reporting, 1) != 0) {
        TerminateProcess(GetCurrentProcess(), kLibraryCrashed);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    Line line;
    line.add("ludra-host: ");
    line.add(g_library.name[0] != '\0' ? g_library.name : "the library");
    line.add(g_inLibraryCall != 0 ? " crashed in LudraProc (exception "
             : g_loading != 0     ? " crashed while loading (exception "
                                  : " crashed (exception ");
    line.addUpperHex8(record.ExceptionCode);
    line.add(" at ");
    addWhere(line, address);
    line.add(")");
    if (g_inLibraryCall != 0) {
        line.add(" while answering ");
        line.addHex(g_message);
    }
    line.add("\n");
    line.write();
    TerminateProcess(GetCurrentProcess(), kLibraryCrashed);
    for (;;) {
    }
}

// The exceptions a program does not recover from. C++ exceptions (raised
// with codes of their own) and debugger notes are left to their handlers.
bool isFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_NONCONTINUABLE_EXCEPTION:
        case EXCEPTION_INVALID_DISPOSITION: return true;
        default: return false;
    }
}

// A stack overflow leaves the faulting thread a few KB of stack, too little
// to put a line together and write it: that thread hands the fault to one
// that waits from the start for nothing else, and waits itself until the
// reporter ends the process.
HANDLE g_faultRaised = nullptr;
EXCEPTION_RECORD g_fault;

DWORD WINAPI reportFaultRaised(void*) {
    WaitForSingleObject(g_faultRaised, INFINITE);
    reportAndEnd(g_fault);
}

void startFaultReporter() {
    g_faultRaised = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_faultRaised == nullptr) return;
    const HANDLE reporter = CreateThread(nullptr, 64 * 1024, reportFaultRaised, nullptr,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (reporter == nullptr) {
        CloseHandle(g_faultRaised);
        g_faultRaised = nullptr;
        return;
    }
    CloseHandle(reporter);
}

[[noreturn]] void reportStackOverflow(const EXCEPTION_RECORD& record) {
    if (g_faultRaised == nullptr) reportAndEnd(record);
    g_fault.ExceptionCode = record.ExceptionCode;
    g_fault.ExceptionAddress = record.ExceptionAddress;
    SetEvent(g_faultRaised);
    for (;;) Sleep(INFINITE);
}

// First in line, for faults in the library's own code: reported before any
// frame of the library is unwound, which matters when the library has
// wrecked its own stack. Faults elsewhere take the usual way, because
// Windows' own code may raise and handle them (Wine's loader does when a
// DllMain faults); those nothing handles end in onUnhandled.
LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
    if (info != nullptr && info->ExceptionRecord != nullptr &&
        isFault(info->ExceptionRecord->ExceptionCode) &&
        contains(g_library,
                 reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress))) {
        if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
            reportStackOverflow(*info->ExceptionRecord);
        }
        reportAndEnd(*info->ExceptionRecord);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Last in line: any other exception nothing handled, such as a C++
// exception of another compiler thrown out of LudraProc.
LONG WINAPI onUnhandled(EXCEPTION_POINTERS* info) {
    if (info != nullptr && info->ExceptionRecord != nullptr) reportAndEnd(*info->ExceptionRecord);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::int64_t recordingEntry(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                            std::int64_t lParam, CallInfo* callInfo) {
    g_message = message;
    InterlockedIncrement(&g_inLibraryCall);
    const std::int64_t reply = g_entry(hwnd, message, wParam, lParam, callInfo);
    InterlockedDecrement(&g_inLibraryCall);
    return reply;
}

}  // namespace

void installCrashGuard() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    setRange(g_host, GetModuleHandleW(nullptr), "ludra-host.exe");
    startFaultReporter();
    AddVectoredExceptionHandler(1, onException);
    SetUnhandledExceptionFilter(onUnhandled);
}

void guardLoading(const std::string& fileName, bool loading) {
    if (loading) setName(g_library, fileName.c_str());
    InterlockedExchange(&g_loading, loading ? 1 : 0);
}

void guardLibrary(void* module, const std::string& fileName) {
    setRange(g_library, module, fileName.c_str());
}

refhost::EntryProcedure guardedEntry(refhost::EntryProcedure entry) {
    g_entry = entry;
    return &recordingEntry;
}

}  // namespace ludra::tool
