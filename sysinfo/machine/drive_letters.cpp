#include "sysinfo/machine/drive_letters.h"

#include <string>

#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// "A:\" to "Z:\", each terminated, and the list's own terminator.
constexpr DWORD kDriveStringUnits = 26 * 4 + 1;

bool sameText(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

char16_t upperLetter(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The errors that say a letter is no volume's mount point (a substituted
// folder, a drive of a file system without mount points) or that its volume
// cannot be asked just now: the letter is listed without a volume name.
bool namesNoVolumeNow(DWORD error) {
    switch (error) {
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_READY:
        case ERROR_ACCESS_DENIED:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NOT_A_REPARSE_POINT: return true;
        default: return false;
    }
}

void readVolumeName(DriveLetter& letter) {
    letter.volumeName[0] = 0;
    if (letter.type == DRIVE_REMOTE) return;
    if (GetVolumeNameForVolumeMountPointW(win::wide(letter.root), win::wide(letter.volumeName),
                                          kVolumeNameUnits)) {
        letter.volumeName[kVolumeNameUnits - 1] = 0;
        return;
    }
    letter.volumeName[0] = 0;
    if (!namesNoVolumeNow(GetLastError())) {
        reportSystemError(u"GetVolumeNameForVolumeMountPointW");
    }
}

}  // namespace

bool isDriveRoot(const char16_t* path) {
    const char16_t letter = upperLetter(path[0]);
    return letter >= u'A' && letter <= u'Z' && path[1] == u':' && path[2] == u'\\' && path[3] == 0;
}

const DriveLetter* DriveLetters::ofVolume(const char16_t* volumeName) const {
    for (std::size_t i = 0; i < count; ++i) {
        if (letters[i].volumeName[0] != 0 && sameText(letters[i].volumeName, volumeName)) {
            return &letters[i];
        }
    }
    return nullptr;
}

const DriveLetter* DriveLetters::withRoot(const char16_t* root) const {
    if (!isDriveRoot(root)) return nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (letters[i].root[0] == upperLetter(root[0])) return &letters[i];
    }
    return nullptr;
}

bool readDriveLetters(DriveLetters& letters) {
    letters.count = 0;
    char16_t strings[kDriveStringUnits];
    const DWORD length = GetLogicalDriveStringsW(kDriveStringUnits, win::wide(strings));
    if (length == 0) {
        if (GetLastError() == ERROR_SUCCESS) return true;  // no letter at all
        reportSystemError(u"GetLogicalDriveStringsW");
        return false;
    }
    if (length >= kDriveStringUnits) {
        // More than 26 letters: no Windows gives that.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        reportSystemError(u"GetLogicalDriveStringsW");
        return false;
    }
    strings[length] = 0;
    for (const char16_t* at = strings; at < strings + length && *at != 0;
         at += std::char_traits<char16_t>::length(at) + 1) {
        if (!isDriveRoot(at) || letters.withRoot(at) != nullptr) continue;
        DriveLetter& letter = letters.letters[letters.count++];
        letter.root[0] = upperLetter(at[0]);
        letter.root[1] = u':';
        letter.root[2] = u'\\';
        letter.root[3] = 0;
        letter.type = GetDriveTypeW(win::wide(letter.root));
        readVolumeName(letter);
    }
    return true;
}

}  // namespace ludra
