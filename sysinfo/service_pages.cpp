/*
 * Reads the machine's Win32 services one page per call, resuming each time where the call before
 * stopped. The caller repeats next() while it gives Page, reading the entries and their texts
 * between calls. Two blocks take turns, so the page before the current one stays readable for
 * repeatsEarlier().
 */
#include "sysinfo/service_pages.h"

#include <cstring>
#include <utility>

#include "sysinfo/block_text.h"
#include "sysinfo/service_name.h"
#include "sysinfo/system_error.h"

namespace ludra {

ServicePages::Step ServicePages::next(SC_HANDLE manager) {
    if (last_) return Step::Done;
    if (pages_ > 0) {
        // The page just given becomes the one later pages are checked against.
        if (!previous_.block.reserve(kPageBytes)) return Step::OutOfMemory;
        std::swap(current_, previous_);
    }
    if (!current_.block.reserve(kPageBytes)) return Step::OutOfMemory;
    // Zero until the call succeeds, so a failed step leaves no entries to read.
    current_.count = 0;
    if (++pages_ > kMostPages) {
        // Set by hand, since reportSystemError takes its code from GetLastError and no enumeration
        // call has failed here.
        SetLastError(ERROR_MORE_DATA);
        reportSystemError(u"EnumServicesStatusExW");
        return Step::Failed;
    }

    DWORD bytesNeeded = 0;
    DWORD servicesReturned = 0;
    const BOOL complete = EnumServicesStatusExW(
        manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, current_.block.data(),
        kPageBytes, &bytesNeeded, &servicesReturned, &resumeHandle_, nullptr);
    // A call that answered "more data" without delivering an entry would
    // be asked the same again and again.
    if (!complete && (GetLastError() != ERROR_MORE_DATA || servicesReturned == 0)) {
        reportSystemError(u"EnumServicesStatusExW");
        return Step::Failed;
    }
    const std::size_t fit = kPageBytes / kEntrySize;
    // Capped so that entry() stays inside the block for every index below count; a complete answer
    // without services still gives a Page, with count 0.
    current_.count = servicesReturned < fit ? servicesReturned : fit;
    last_ = complete != FALSE;
    return Step::Page;
}

ENUM_SERVICE_STATUS_PROCESSW ServicePages::entry(std::size_t index) const {
    ENUM_SERVICE_STATUS_PROCESSW copied;
    std::memcpy(&copied, current_.block.data() + index * kEntrySize, kEntrySize);
    return copied;
}

const char16_t* ServicePages::text(const WCHAR* pointer) const {
    return textInBlock(current_.block.data(), kPageBytes, pointer);
}

// Looks only at the page directly before the current one, from its last entry back.
bool ServicePages::repeatsEarlier(const char16_t* serviceName) const {
    if (pages_ < 2) return false;
    for (std::size_t i = previous_.count; i-- > 0;) {
        ENUM_SERVICE_STATUS_PROCESSW earlier;
        std::memcpy(&earlier, previous_.block.data() + i * kEntrySize, kEntrySize);
        const char16_t* name =
            textInBlock(previous_.block.data(), kPageBytes, earlier.lpServiceName);
        if (sameServiceName(name, serviceName)) return true;
    }
    return false;
}

}  // namespace ludra
