// Native tests only: the scriptable drives and volumes behind the fake
// GetLogicalDriveStringsW, GetDriveTypeW, GetVolumeNameForVolumeMountPointW,
// FindFirstVolumeW / FindNextVolumeW / FindVolumeClose,
// GetVolumePathNamesForVolumeNameW, GetVolumeInformationW and
// GetDiskFreeSpaceExW, and the thread's error mode (GetThreadErrorMode,
// SetThreadErrorMode), from machine().volumes.
//
// Every call but GetThreadErrorMode and FindVolumeClose asks
// fakewin::shouldFail first; GetDriveTypeW, which has no last error to give,
// answers DRIVE_UNKNOWN when it is made to fail. A path names a volume when
// it is, regardless of ASCII case, its letter's root, its volume name or one
// of its mount folders (all with their trailing backslash).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/native_windows.h"

namespace fakewin {

struct FakeVolume {
    // "C:\\", in GetLogicalDriveStringsW's list; empty for a volume without
    // a drive letter.
    std::u16string letterRoot;
    // "\\\\?\\Volume{...}\\", in FindFirstVolumeW's list; empty for a drive
    // that is no volume of the machine (a network share, a substituted
    // folder), whose letter then names no volume.
    std::u16string volumeName;
    // The volume's other mount paths ("C:\\mnt\\data\\"), which
    // GetVolumePathNamesForVolumeNameW gives after the letter.
    std::vector<std::u16string> mountFolders;
    UINT driveType = DRIVE_FIXED;
    std::u16string label;
    std::u16string fileSystem = u"NTFS";
    DWORD serialNumber = 0x1234ABCD;
    ULONGLONG totalBytes = ULONGLONG{256} << 30;
    ULONGLONG freeBytes = ULONGLONG{70} << 30;
    ULONGLONG availableBytes = ULONGLONG{60} << 30;  // to the caller, under quotas
    // Not 0: the call about this volume fails with it (ERROR_NOT_READY for
    // a drive without media, ERROR_BAD_NETPATH for a share gone away).
    DWORD informationError = 0;  // GetVolumeInformationW
    DWORD spaceError = 0;        // GetDiskFreeSpaceExW
    DWORD volumeNameError = 0;   // GetVolumeNameForVolumeMountPointW of any of its paths
    DWORD pathNamesError = 0;    // GetVolumePathNamesForVolumeNameW
};

// A call that reaches the volume's media (GetVolumeInformationW,
// GetDiskFreeSpaceExW): the path asked and the thread's error mode then.
struct MediaQuery {
    std::u16string path;
    DWORD errorMode;
};

struct VolumesState {
    // The fixed system drive, as under Wine.
    std::vector<FakeVolume> volumes = {{u"C:\\",
                                        u"\\\\?\\Volume{00000000-0000-0000-0000-000000000043}\\",
                                        {},
                                        DRIVE_FIXED,
                                        u"System"}};
    DWORD threadErrorMode = 0;
    // What the library asked for, in order.
    std::vector<DWORD> errorModesSet;
    std::vector<MediaQuery> mediaQueries;
    // Called at the start of each GetVolumePathNamesForVolumeNameW, with the
    // volume asked about, so that a test can change its paths between the
    // library's calls.
    std::function<void(FakeVolume&)> pathNamesAsked;
    // When set, GetLogicalDriveStringsW answers through it (its fault point
    // checked first): a letter list no volume describes, or a length
    // misstated.
    std::function<DWORD(DWORD bufferLength, LPWSTR buffer)> rawDriveStrings;
};

}  // namespace fakewin
