// The page files Windows uses now, from the page-file answer of
// NtQuerySystemInformation: each one's path and its own sizes, which are not
// the commit charge and limit GlobalMemoryStatusEx calls "page file".
#pragma once

#include <cstdint>

#include "glue/heap_block.h"
#include "sysinfo/list_parameter.h"

namespace ludra {

struct PageFile {
    const char16_t* name;  // not terminated; Win32 form ("C:\pagefile.sys")
    std::int32_t nameUnits;
    std::uint64_t totalPages;
    std::uint64_t usedPages;  // never more than totalPages
    std::uint64_t peakPages;
};

class PageFileAnswer {
public:
    enum class Outcome {
        Read,         // also with no page file at all
        Unknown,      // this Windows has no page-file answer (Wine): nothing reported
        Failed,       // reported
        OutOfMemory,  // its block could not be had
    };

    Outcome take();

    // The next page file of the answer, in its order; false after the last.
    // A record that does not lie whole inside the answer ends the walk, and
    // a name outside it is no name.
    bool next(PageFile& file);
    // Walks the answer again from its first page file.
    void restart() {
        at_ = 0;
        done_ = bytes_ == 0;
    }

private:
    HeapArray<unsigned char> block_;
    std::uint32_t bytes_ = 0;
    std::uint32_t at_ = 0;
    bool done_ = true;
};

}  // namespace ludra
