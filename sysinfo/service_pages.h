// The Win32 services of the local machine, page by page: each page is one
// answer of EnumServicesStatusExW (SC_ENUM_PROCESS_INFO, every state) into a
// block of 256 KB, the most one answer gives; the resume handle carries the
// listing from one page to the next.
//
// Services are installed and removed while the pages are fetched. Windows'
// resume handle may then move so that a page begins with services the page
// before already gave; such a service is given once only (repeatsEarlier).
// A service removed between two pages may be missed, as by any listing taken
// in pieces. Every entry read is copied out of the block, and its names are
// read only when they lie wholly inside it: no row is ever torn.
#pragma once

#include <cstddef>

#include "platform/win_api.h"
#include "sysinfo/nothrow_buffer.h"

namespace ludra {

class ServicePages {
public:
    enum class Step {
        Page,         // a page was fetched: entryCount() entries, maybe none
        Done,         // the page before was the last
        Failed,       // an enumeration call failed; reported
        OutOfMemory,  // the page block could not be had
    };

    static constexpr unsigned kPageBytes = 256 * 1024;
    static constexpr DWORD kEntrySize = sizeof(ENUM_SERVICE_STATUS_PROCESSW);

    // Fetches the next page with one call. The manager needs
    // SC_MANAGER_ENUMERATE_SERVICE.
    Step next(SC_HANDLE manager);

    std::size_t entryCount() const { return current_.count; }
    // Entry `index` of the page, copied out of the block.
    ENUM_SERVICE_STATUS_PROCESSW entry(std::size_t index) const;
    // A name of an entry of the page, or an empty text when it does not lie
    // inside the page's block.
    const char16_t* text(const WCHAR* pointer) const;
    // True when `serviceName` was already given on the page before.
    bool repeatsEarlier(const char16_t* serviceName) const;

private:
    struct Page {
        NothrowBuffer<unsigned char> block;
        std::size_t count = 0;
    };

    // A listing of more pages than this (256 MB of entries) is no answer a
    // machine gives: the resume handle is then going round.
    static constexpr int kMostPages = 1024;

    Page current_;
    Page previous_;  // allocated only when a second page is needed
    DWORD resumeHandle_ = 0;
    int pages_ = 0;
    bool last_ = false;
};

}  // namespace ludra
