#include "sysinfo/machine/volume_facts.h"

#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// The answers of a drive with no media in it, or with media no file system
// of Windows recognises (a blank or unformatted disk).
bool saysNotReady(DWORD error) {
    return error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE ||
           error == ERROR_UNRECOGNIZED_VOLUME;
}

// A failed question: not ready, refused (not reported) or another failure
// (reported).
void noteFailure(const char16_t* apiName, VolumeFacts& facts) {
    const DWORD error = GetLastError();
    if (saysNotReady(error)) {
        facts.readiness = Readiness::NotReady;
    } else if (error != ERROR_ACCESS_DENIED) {
        reportSystemError(apiName);
    }
}

}  // namespace

void readVolumeFacts(const char16_t* path, VolumeFacts& facts) {
    facts = VolumeFacts{};
    DWORD maximumComponentLength = 0;
    DWORD fileSystemFlags = 0;
    if (GetVolumeInformationW(win::wide(path), win::wide(facts.label), MAX_PATH + 1,
                              &facts.serialNumber, &maximumComponentLength, &fileSystemFlags,
                              win::wide(facts.fileSystem), MAX_PATH + 1)) {
        facts.label[MAX_PATH] = 0;
        facts.fileSystem[MAX_PATH] = 0;
        facts.described = true;
        facts.readiness = Readiness::Ready;
    } else {
        noteFailure(u"GetVolumeInformationW", facts);
        if (facts.readiness == Readiness::NotReady) return;
    }
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (GetDiskFreeSpaceExW(win::wide(path), &available, &total, &free)) {
        facts.sized = true;
        facts.totalBytes = total.QuadPart;
        facts.freeBytes = free.QuadPart;
        facts.availableBytes = available.QuadPart;
        facts.readiness = Readiness::Ready;
    } else {
        noteFailure(u"GetDiskFreeSpaceExW", facts);
    }
}

}  // namespace ludra
