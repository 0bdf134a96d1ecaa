// What a volume says of itself (label, file system, serial number) and of
// its space, with the rule for what is reported when it cannot answer.
#pragma once

#include "platform/win_api.h"

namespace ludra {

enum class Readiness {
    Unknown,   // neither question was answered (nor said "not ready")
    Ready,     // the volume answered one of them: media there and readable
    NotReady,  // no media in the drive, or media Windows cannot read
};

struct VolumeFacts {
    Readiness readiness = Readiness::Unknown;
    bool described = false;  // label, fileSystem and serialNumber hold its answer
    char16_t label[MAX_PATH + 1];
    char16_t fileSystem[MAX_PATH + 1];
    DWORD serialNumber = 0;
    bool sized = false;  // the three sizes hold its answer
    ULONGLONG totalBytes = 0;
    ULONGLONG freeBytes = 0;
    ULONGLONG availableBytes = 0;  // to the calling user, under quotas
};

// Asks the volume at `path` (its volume name, or a drive's root "N:\")
// GetVolumeInformationW, then, unless it said it is not ready,
// GetDiskFreeSpaceExW. A drive without media, with unreadable media, or that
// the user may not look at is no failure and is not reported; any other
// failure is, and leaves what that call gives unread. Call it with the
// thread's error dialogs off (error_dialogs_off.h).
void readVolumeFacts(const char16_t* path, VolumeFacts& facts);

}  // namespace ludra
