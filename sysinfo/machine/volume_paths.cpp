#include "sysinfo/machine/volume_paths.h"

#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// The list can grow between the size Windows gives and the read (a folder
// mounted meanwhile); after this many sizes it is given up on.
constexpr int kReadTries = 3;

bool isQuiet(DWORD error) {
    return error == ERROR_NOT_READY || error == ERROR_ACCESS_DENIED;
}

}  // namespace

VolumePaths::Outcome VolumePaths::read(const char16_t* volumeName) {
    units_ = 0;
    char16_t* room = inPlace_;
    DWORD roomUnits = kInPlaceUnits;
    for (int tries = 1;; ++tries) {
        DWORD needed = 0;
        if (GetVolumePathNamesForVolumeNameW(win::wide(volumeName), win::wide(room), roomUnits,
                                             &needed)) {
            // The list ends with an empty string; the room's last two units
            // are made terminators so that a list cut short still ends.
            if (roomUnits >= 2) {
                room[roomUnits - 2] = 0;
                room[roomUnits - 1] = 0;
            }
            paths_ = room;
            units_ = roomUnits;
            return Outcome::Read;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_MORE_DATA || needed <= roomUnits || tries == kReadTries) {
            if (!isQuiet(error)) reportSystemError(u"GetVolumePathNamesForVolumeNameW");
            return Outcome::Unreadable;
        }
        grown_ = HeapArray<char16_t>(needed);
        if (!grown_) return Outcome::OutOfMemory;
        room = grown_.get();
        roomUnits = needed;
    }
}

const char16_t* VolumePaths::after(const char16_t* path) const {
    while (*path != 0) ++path;
    ++path;
    return path < paths_ + units_ && *path != 0 ? path : nullptr;
}

const char16_t* VolumePaths::root() const {
    for (const char16_t* path = first(); path != nullptr; path = after(path)) {
        if (isDriveRoot(path)) return path;
    }
    return first();
}

bool VolumePaths::includesALetterOf(const DriveLetters& letters) const {
    for (const char16_t* path = first(); path != nullptr; path = after(path)) {
        if (letters.withRoot(path) != nullptr) return true;
    }
    return false;
}

}  // namespace ludra
