// The fake drives and volumes, from machine().volumes: the drive letters,
// the volume search, the paths of a volume, what a volume says of itself and
// its space, and the thread's error mode.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "fakewin/fault_points.h"
#include "fakewin/handle_registry.h"
#include "fakewin/machine/fake_volumes.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Windows' own bound on a volume name's buffer: "\\?\Volume{GUID}\" and its
// terminator.
constexpr DWORD kVolumeNameUnits = 50;
constexpr DWORD kValidErrorModes =
    SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

VolumesState& state() {
    return machine().volumes;
}

char16_t folded(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The asked text is tested for its terminator before each unit is compared, so nothing past its
// end is read. Both texts must end together: "c:\" matches "C:\", but "C:" does not.
bool samePath(const std::u16string& path, const char16_t* asked) {
    std::size_t i = 0;
    for (; i < path.size(); ++i) {
        if (asked[i] == 0 || folded(asked[i]) != folded(path[i])) return false;
    }
    return asked[i] == 0;
}

// The volume `path` names, or null.
FakeVolume* volumeAt(LPCWSTR path) {
    if (path == nullptr) return nullptr;
    // The first match in list order wins. The letter root, the volume name and the mount folders
    // are all accepted, so one lookup serves every form of path a caller may hold.
    for (FakeVolume& volume : state().volumes) {
        // An empty field means the volume has no such path; without this test an asked path of no
        // length would match it.
        if (!volume.letterRoot.empty() && samePath(volume.letterRoot, path)) return &volume;
        if (!volume.volumeName.empty() && samePath(volume.volumeName, path)) return &volume;
        for (const std::u16string& folder : volume.mountFolders) {
            if (samePath(folder, path)) return &volume;
        }
    }
    return nullptr;
}

// Copies `text` and its terminator into `buffer` of `units`; false when it
// does not fit.
bool copyText(const std::u16string& text, LPWSTR buffer, DWORD units) {
    // The terminator takes a unit too: "C:\" is 3 units and needs 4. A null buffer counts as not
    // fitting.
    if (buffer == nullptr || units < text.size() + 1) return false;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return true;
}

// The start of a question to a volume's media (`call`), logged with the
// thread's error mode: the volume at `path`, or null with the last error set
// (the injected one, no such path, or the volume's own `error` for it).
const FakeVolume* answeringVolume(Call call, LPCWSTR path, DWORD FakeVolume::*error) {
    // An injected failure returns before the log, so mediaQueries gets no entry for it. A path
    // that matches no volume is still logged, and a null one is logged as empty text.
    if (failsWithLastError(call)) return nullptr;
    logCall(state().mediaQueries,
            MediaQuery{path != nullptr ? std::u16string(path) : std::u16string(),
                       state().threadErrorMode});
    const FakeVolume* volume = volumeAt(path);
    if (volume == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // The caller picks the field: GetVolumeInformationW passes informationError and
    // GetDiskFreeSpaceExW passes spaceError, so one question can fail while the other still
    // answers.
    if (volume->*error != 0) {
        SetLastError(volume->*error);
        return nullptr;
    }
    return volume;
}

// What a volume search hands out: the names of the moment it began.
struct VolumeSearch {
    // These are copies, so changes to the volume list during a search don't reach it.
    std::vector<std::u16string> names;
    std::size_t next = 0;
};

// Gives the search's next name into `buffer`; sets the last error when
// there is none or it does not fit.
BOOL nextName(VolumeSearch& search, LPWSTR buffer, DWORD units) {
    if (search.next >= search.names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    // The position stays where it is, so a retry with a larger buffer gets the same name.
    if (!copyText(search.names[search.next], buffer, units)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    ++search.next;
    return TRUE;
}

void setLarge(PULARGE_INTEGER target, ULONGLONG value) {
    if (target != nullptr) target->QuadPart = value;
}

}  // namespace
}  // namespace fakewin

using namespace fakewin;

extern "C" {

DWORD GetThreadErrorMode() {
    return state().threadErrorMode;
}

BOOL SetThreadErrorMode(DWORD newMode, LPDWORD oldMode) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::SetThreadErrorMode)) return FALSE;
    // Tested before anything is written, so a refused mode changes neither the state nor oldMode
    // and is not logged.
    if ((newMode & ~kValidErrorModes) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read before the new mode replaces it, so the caller can put the old one back later.
    if (oldMode != nullptr) *oldMode = state().threadErrorMode;
    state().threadErrorMode = newMode;
    logCall(state().errorModesSet, newMode);
    return TRUE;
}

DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GetLogicalDriveStrings)) return 0;
    // When set, this function gives the whole answer in place of the volume list, size rules
    // included; an injected failure still comes first.
    if (state().rawDriveStrings) return state().rawDriveStrings(bufferLength, buffer);
    // The lists built below allocate memory, so the work runs inside failingOnNoMemory, which is
    // handed 0, the failure answer of this call.
    return failingOnNoMemory<DWORD>(0, [&]() -> DWORD {
        std::vector<std::u16string> roots;
        for (const FakeVolume& volume : state().volumes) {
            if (!volume.letterRoot.empty()) roots.push_back(volume.letterRoot);
        }
        std::sort(roots.begin(), roots.end());
        std::u16string strings;
        // The null is added as a character, since adding a literal "\0" would append nothing.
        // "C:\" and "D:\" make 8 units, so 9 are needed and a successful call returns 8.
        for (const std::u16string& root : roots) strings += root + u'\0';
        if (strings.empty()) {
            // 0 is also the failure answer, so the cleared last error tells the caller that there
            // are simply no drives.
            SetLastError(ERROR_SUCCESS);
            return 0;
        }
        // The size a buffer needs, with the list's final terminator.
        const DWORD needed = static_cast<DWORD>(strings.size() + 1);
        // A short buffer sets no last error. The result tells: it is larger than bufferLength
        // here, while a success returns less than bufferLength.
        if (buffer == nullptr || bufferLength < needed) return needed;
        std::memcpy(buffer, strings.data(), strings.size() * sizeof(char16_t));
        buffer[strings.size()] = 0;
        return needed - 1;
    });
}

UINT GetDriveTypeW(LPCWSTR rootPathName) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    std::uint32_t error = 0;
    // The injected error number is dropped, and DRIVE_UNKNOWN alone reports the failure.
    if (shouldFail(Call::GetDriveType, error)) return DRIVE_UNKNOWN;
    const FakeVolume* volume = volumeAt(rootPathName);
    return volume != nullptr ? volume->driveType : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR mountPoint, LPWSTR volumeName, DWORD bufferLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GetVolumeNameForVolumeMountPoint)) return FALSE;
    const FakeVolume* volume = volumeAt(mountPoint);
    if (volume == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The scripted error comes before the look at the name, so it also applies to a volume that
    // has none.
    if (volume->volumeNameError != 0) {
        SetLastError(volume->volumeNameError);
        return FALSE;
    }
    // A letter that names no volume, as a substituted folder's or a share's.
    if (volume->volumeName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A buffer under 50 units is refused even when the name would fit; copyText then covers a null
    // buffer and a longer name.
    if (bufferLength < kVolumeNameUnits ||
        !copyText(volume->volumeName, volumeName, bufferLength)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstVolumeW(LPWSTR volumeName, DWORD bufferLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::FindFirstVolume)) return INVALID_HANDLE_VALUE;
    return failingOnNoMemory(INVALID_HANDLE_VALUE, [&] {
        auto search = std::make_shared<VolumeSearch>();
        for (const FakeVolume& volume : state().volumes) {
            if (!volume.volumeName.empty()) search->names.push_back(volume.volumeName);
        }
        // The first name is given before a handle is opened, so with no names or a short buffer
        // the caller has nothing to close.
        if (!nextName(*search, volumeName, bufferLength)) return INVALID_HANDLE_VALUE;
        return openHandle(HandleKind::VolumeSearch, search);
    });
}

BOOL FindNextVolumeW(HANDLE find, LPWSTR volumeName, DWORD bufferLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::FindNextVolume)) return FALSE;
    VolumeSearch* search = handlePayload<VolumeSearch>(find, HandleKind::VolumeSearch);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // After the last name this keeps failing with ERROR_NO_MORE_FILES, and the search still has to
    // be ended with FindVolumeClose.
    return nextName(*search, volumeName, bufferLength);
}

BOOL FindVolumeClose(HANDLE find) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (!closeHandle(find, HandleKind::VolumeSearch)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetVolumePathNamesForVolumeNameW(LPCWSTR volumeName, LPWSTR pathNames, DWORD bufferLength,
                                      PDWORD returnLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    if (failsWithLastError(Call::GetVolumePathNamesForVolumeName)) return FALSE;
    return failingOnNoMemory(FALSE, [&]() -> BOOL {
        FakeVolume* volume = nullptr;
        for (FakeVolume& candidate : state().volumes) {
            // Only the volume name is compared, so a drive letter or mount folder, which volumeAt
            // would take, finds nothing here.
            if (!candidate.volumeName.empty() && volumeName != nullptr &&
                samePath(candidate.volumeName, volumeName)) {
                volume = &candidate;
            }
        }
        if (volume == nullptr) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        // Runs before the error and the paths are read, so what it changes in the volume shows in
        // this same answer.
        if (state().pathNamesAsked) state().pathNamesAsked(*volume);
        if (volume->pathNamesError != 0) {
            SetLastError(volume->pathNamesError);
            return FALSE;
        }
        std::u16string strings;
        // The letter root comes first, then the folders in their order, each with its own
        // terminator. "C:\" and "C:\data\" make 4 + 9 units, and the closing null brings the list
        // to 14.
        if (!volume->letterRoot.empty()) strings += volume->letterRoot + u'\0';
        for (const std::u16string& folder : volume->mountFolders) strings += folder + u'\0';
        strings += u'\0';
        if (strings.size() == 1) strings += u'\0';  // no path: an empty list, as Windows gives it
        const DWORD needed = static_cast<DWORD>(strings.size());
        // Set before the size check, so a caller can ask with a null or short buffer, get
        // ERROR_MORE_DATA and come back with enough room.
        if (returnLength != nullptr) *returnLength = needed;
        if (pathNames == nullptr || bufferLength < needed) {
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        std::memcpy(pathNames, strings.data(), strings.size() * sizeof(char16_t));
        return TRUE;
    });
}

BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maximumComponentLength,
                           LPDWORD fileSystemFlags, LPWSTR fileSystemNameBuffer,
                           DWORD fileSystemNameSize) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    const FakeVolume* volume =
        answeringVolume(Call::GetVolumeInformation, rootPathName, &FakeVolume::informationError);
    if (volume == nullptr) return FALSE;
    // A null buffer means that text isn't wanted. The label is copied first, so when just the file
    // system name doesn't fit, the label has already been written while the numbers below have
    // not.
    if ((volumeNameBuffer != nullptr &&
         !copyText(volume->label, volumeNameBuffer, volumeNameSize)) ||
        (fileSystemNameBuffer != nullptr &&
         !copyText(volume->fileSystem, fileSystemNameBuffer, fileSystemNameSize))) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    if (serialNumber != nullptr) *serialNumber = volume->serialNumber;
    if (maximumComponentLength != nullptr) *maximumComponentLength = 255;
    if (fileSystemFlags != nullptr) *fileSystemFlags = 0x3E706FF;
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes,
                         PULARGE_INTEGER totalNumberOfFreeBytes) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    const FakeVolume* volume =
        answeringVolume(Call::GetDiskFreeSpaceEx, directoryName, &FakeVolume::spaceError);
    if (volume == nullptr) return FALSE;
    // The three figures come from separate fields, so a test can give a caller less available
    // space than is free. A null output is skipped.
    setLarge(freeBytesAvailableToCaller, volume->availableBytes);
    setLarge(totalNumberOfBytes, volume->totalBytes);
    setLarge(totalNumberOfFreeBytes, volume->freeBytes);
    return TRUE;
}

}  // extern "C"
