// The paths a volume is mounted at (its drive letter, the folders it is
// mounted in), read whole however many and however long they are.
#pragma once

#include "glue/heap_block.h"
#include "platform/win_api.h"
#include "sysinfo/machine/drive_letters.h"

namespace ludra {

class VolumePaths {
public:
    enum class Outcome {
        Read,         // paths() holds them (maybe none)
        Unreadable,   // reported unless the volume was not ready or access was denied
        OutOfMemory,  // the list's room could not be had
    };

    // Reads the paths of `volumeName` ("\\?\Volume{GUID}\"), asking again,
    // a few times at most, while the list grows between the size Windows
    // gives and the read.
    Outcome read(const char16_t* volumeName);

    // The volume's drive root ("D:\") when it has one, else its first mount
    // folder; null when it has no path (or they were not read).
    const char16_t* root() const;

    // True when one of the paths is the root of a letter in `letters`.
    bool includesALetterOf(const DriveLetters& letters) const;

private:
    // The first path, null when there is none.
    const char16_t* first() const { return units_ > 0 && paths_[0] != 0 ? paths_ : nullptr; }
    const char16_t* after(const char16_t* path) const;

    static constexpr DWORD kInPlaceUnits = MAX_PATH + 1;
    char16_t inPlace_[kInPlaceUnits];
    HeapArray<char16_t> grown_;
    const char16_t* paths_ = inPlace_;
    DWORD units_ = 0;  // of the list read, its final terminator included
};

}  // namespace ludra
