// The machine's drive letters, each with its drive type and the volume it
// names, read once for a listing of the drives.
#pragma once

#include <cstddef>

#include "platform/win_api.h"

namespace ludra {

// A volume name, "\\?\Volume{GUID}\", and its terminator: the size Windows
// documents for GetVolumeNameForVolumeMountPointW's buffer.
constexpr DWORD kVolumeNameUnits = 50;

struct DriveLetter {
    char16_t root[4];                       // "C:\"
    char16_t volumeName[kVolumeNameUnits];  // empty when the letter names no volume
    UINT type;                              // GetDriveTypeW's answer
};

struct DriveLetters {
    DriveLetter letters[26];
    std::size_t count = 0;

    // The letter whose volume is `volumeName`, or null.
    const DriveLetter* ofVolume(const char16_t* volumeName) const;
    // The letter whose root is `root` ("D:\", in any case), or null.
    const DriveLetter* withRoot(const char16_t* root) const;
};

// True for a drive's root, "X:\" (any letter, in any case), and nothing more.
bool isDriveRoot(const char16_t* path);

// Fills `letters` in the order Windows gives them (GetLogicalDriveStringsW),
// each with its type and, but for a network drive's (which has no volume of
// this machine), the volume it names. A letter that names no volume (a
// substituted folder), or whose volume cannot be asked now, keeps an empty
// volume name without a report; any other failure to tie it is reported.
// False when the letters could not be listed (reported).
bool readDriveLetters(DriveLetters& letters);

}  // namespace ludra
