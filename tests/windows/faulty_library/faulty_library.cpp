// Stand-ins for a broken LUDRA.dll, for the tests of ludra-host's crash
// containment and load errors. One source, built once per behaviour
// (LUDRA_FAULT, see CMakeLists.txt); the faulty ones fail only when asked
// for the functions, late in a host's start-up, so that the crash line shows
// which message was being answered:
//   silent          LudraProc answers every message with 0 and touches nothing
//   null_write      LudraProc writes to address 0
//   stack_overflow  LudraProc recurses until the stack runs out
//   raise           LudraProc raises an exception no one handles (as a
//                   library built by another compiler throwing out of it)
//   slow            LudraProc says so on standard error, then takes a minute
//                   to answer (for interrupting a call the library is inside)
//   no_export       no LudraProc at all
// The 32-bit build of `silent` comes from the same file.
#include <windows.h>

#include <cstdint>

#define LUDRA_FAULT_silent 1
#define LUDRA_FAULT_null_write 2
#define LUDRA_FAULT_stack_overflow 3
#define LUDRA_FAULT_raise 4
#define LUDRA_FAULT_no_export 5
#define LUDRA_FAULT_slow 6
#define LUDRA_FAULT_IS(name) (LUDRA_FAULT == LUDRA_FAULT_##name)

#if !LUDRA_FAULT_IS(no_export)
namespace {

constexpr std::uint32_t kFunctionsMessage = 0x360000;

#if LUDRA_FAULT_IS(stack_overflow)
// Each frame keeps a page alive and uses it after the call, so that the
// compiler can neither drop the frames nor turn the recursion into a loop;
// the depth limit is out of reach, and volatile so that it is not known.
volatile int g_depthLimit = 0x7FFFFFFF;

int recurse(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (depth >= g_depthLimit) return 0;
    return recurse(depth + 1) + page[0];
}
#endif

}  // namespace

extern "C" __declspec(dllexport) std::int64_t
    LudraProc(void*, std::uint32_t message, std::uint64_t, std::int64_t, void*) {
    if (message != kFunctionsMessage) return 0;
#if LUDRA_FAULT_IS(null_write)
    // Through a volatile pointer, so that the compiler emits the store
    // rather than a trap instruction of its own.
    volatile int* volatile target = nullptr;
    *target = 1;
#elif LUDRA_FAULT_IS(stack_overflow)
    return recurse(0);
#elif LUDRA_FAULT_IS(raise)
    RaiseException(0xE0000001u, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#elif LUDRA_FAULT_IS(slow)
    static const char kAnswering[] = "slow stand-in: answering\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kAnswering, sizeof kAnswering - 1, &written, nullptr);
    Sleep(60000);
#endif
    return 0;
}
#else
extern "C" __declspec(dllexport) int SomethingElse() {
    return 0;
}
#endif
