// Stand-ins for a broken LUDRA.dll, for the tests of ludra-host's crash
// containment and load errors. One source, built once per behaviour
// (LUDRA_FAULT, see CMakeLists.txt):
//   silent      LudraProc answers every message with 0 and touches nothing
//   null_write  LudraProc writes to address 0 when asked for the functions
//   no_export   no LudraProc at all
// Plain C linkage and no runtime of its own beyond what mingw adds, so the
// 32-bit build of `silent` comes from the same file.
#include <cstdint>

#define LUDRA_FAULT_silent 1
#define LUDRA_FAULT_null_write 2
#define LUDRA_FAULT_no_export 3
#define LUDRA_FAULT_IS(name) (LUDRA_FAULT == LUDRA_FAULT_##name)

#if !LUDRA_FAULT_IS(no_export)
namespace {
// The message a host sends to learn the functions: late in its start-up, so
// the crash line shows which message was being answered.
constexpr std::uint32_t kFunctionsMessage = 0x360000;
}  // namespace

extern "C" __declspec(dllexport) std::int64_t
    LudraProc(void*, std::uint32_t message, std::uint64_t, std::int64_t, void*) {
#if LUDRA_FAULT_IS(null_write)
    if (message == kFunctionsMessage) {
        // Through a volatile pointer, so that the compiler emits the store
        // rather than a trap instruction of its own.
        volatile int* volatile target = nullptr;
        *target = 1;
    }
#else
    (void)message;
    (void)kFunctionsMessage;
#endif
    return 0;
}
#else
extern "C" __declspec(dllexport) int SomethingElse() {
    return 0;
}
#endif
