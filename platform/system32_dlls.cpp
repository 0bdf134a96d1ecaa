#include "platform/system32_dlls.h"

#include <atomic>
#include <cstddef>

namespace ludra::win {
namespace {

constexpr const char16_t* kSystem32Dlls[] = {
    u"iphlpapi.dll",
    u"netapi32.dll",
};
static_assert(std::size(kSystem32Dlls) == static_cast<std::size_t>(System32Dll::Count),
              "one file name for each System32Dll");

std::atomic<HMODULE> loaded[static_cast<std::size_t>(System32Dll::Count)];

HMODULE moduleOf(System32Dll dll) {
    std::atomic<HMODULE>& slot = loaded[static_cast<std::size_t>(dll)];
    HMODULE module = slot.load(std::memory_order_acquire);
    if (module != nullptr) return module;
    module = LoadLibraryExW(wide(kSystem32Dlls[static_cast<std::size_t>(dll)]), nullptr,
                            LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    // Another thread may have loaded it meanwhile: keep one reference.
    HMODULE earlier = nullptr;
    if (!slot.compare_exchange_strong(earlier, module, std::memory_order_acq_rel)) {
        FreeLibrary(module);
        return earlier;
    }
    return module;
}

}  // namespace

FARPROC system32Function(System32Dll dll, const char* name) {
    const HMODULE module = moduleOf(dll);
    return module != nullptr ? GetProcAddress(module, name) : nullptr;
}

void freeSystem32Dlls() noexcept {
    for (std::atomic<HMODULE>& slot : loaded) {
        const HMODULE module = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (module != nullptr) FreeLibrary(module);
    }
}

}  // namespace ludra::win
