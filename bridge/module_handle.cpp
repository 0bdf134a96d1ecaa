/*
 * Keeps the first non-null module handle recorded, swapping it in atomically only while null is
 * stored.
 */
#include "bridge/module_handle.h"

#include <atomic>

namespace ludra {
namespace {
std::atomic<void*> recordedModule{nullptr};
}

void recordModuleHandle(void* module) {
    void* none = nullptr;
    recordedModule.compare_exchange_strong(none, module);
}

void* libraryModule() {
    return recordedModule.load();
}

}  // namespace ludra
