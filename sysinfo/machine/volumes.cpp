// $getvolumes(list, [bool bNetworkSizes]) -> integer: fills `list` with one
// row per drive letter (a volume with two letters has a row under each) and
// one per volume without a letter:
//
//   column 1  "Root"         text     the drive's root ("C:\"); for a volume
//                                     without a letter its first mount folder
//                                     ("C:\mnt\data\", whole), empty when it
//                                     has none.
//                                     A volume with a letter and mount folders
//                                     shows its letter (the folders are not
//                                     listed)
//   column 2  "VolumeName"   text     "\\?\Volume{GUID}\", empty where
//                                     Windows gives none (a network drive, a
//                                     substituted folder)
//   column 3  "Label"        text
//   column 4  "FileSystem"   text     "NTFS", "FAT32", ...
//   column 5  "DriveType"    text     Fixed, Removable, Network, CDROM,
//                                     RAMDisk or Unknown
//   column 6  "Ready"        integer  1 media there and readable, 0 none (or
//                                     unreadable); empty when unknown
//   column 7  "TotalMB"      integer  MB (2^20 bytes) the volume holds for the
//                                     calling user (its quota, under quotas)
//   column 8  "FreeMB"       integer  MB free on the volume
//   column 9  "AvailableMB"  integer  MB free to the calling user (under quotas)
//   column 10 "SerialNumber" text     as `vol` shows it: "1234-ABCD"
//
//   $getvolumes(lDrives)          -> 0, a network drive's root and type only
//   $getvolumes(lDrives, kTrue)   -> 0, network drives asked too
//
// The rows come in letter order, then the volumes without a letter in the
// order Windows gives them. A volume is asked about through its volume name
// (a drive without one through its root). A drive without media is Ready 0 with its other
// cells empty, without a report, and Windows shows no "insert a disk"
// dialog: the thread's error mode is set for the call and put back. A
// network drive is asked about its label, readiness and sizes only with
// bNetworkSizes true, because a share that has gone away keeps every such
// question waiting for the network's timeout. A value that cannot be read
// leaves its cells empty; a failure other than "not ready" or "access
// denied" is reported with the call's name and the system message, and the
// listing goes on. No size wraps: beyond 2^31 MB it reads 2147483647.
//
// Results: -1 for a wrong number of parameters; -2 when no drive could be
// listed (the drive letters and the volume search both failed, reported;
// the list then holds its columns and no rows) or the host gives no handle
// on the list; else 0, also when parameter 1 holds no list (nothing is done
// then). The list is marked as changed once it was touched.
#include <string>

#include "glue/heap_block.h"
#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/flag_parameter.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/machine/drive_letters.h"
#include "sysinfo/machine/error_dialogs_off.h"
#include "sysinfo/machine/megabytes.h"
#include "sysinfo/machine/serial_number_text.h"
#include "sysinfo/machine/volume_facts.h"
#include "sysinfo/machine/volume_paths.h"
#include "sysinfo/system_error.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

constexpr ColumnSpec kVolumeColumns[] = {
    {u"Root", kTypeCharacter, kWholeTextCharacters},
    {u"VolumeName", kTypeCharacter, kCutTextCharacters},
    {u"Label", kTypeCharacter, kCutTextCharacters},
    {u"FileSystem", kTypeCharacter, kCutTextCharacters},
    {u"DriveType", kTypeCharacter, kCutTextCharacters},
    {u"Ready", kTypeInteger, 0},
    {u"TotalMB", kTypeInteger, 0},
    {u"FreeMB", kTypeInteger, 0},
    {u"AvailableMB", kTypeInteger, 0},
    {u"SerialNumber", kTypeCharacter, kCutTextCharacters},
};

enum VolumeColumn : std::int32_t {
    kRoot = 1,
    kVolumeName,
    kLabel,
    kFileSystem,
    kDriveType,
    kReady,
    kTotalMB,
    kFreeMB,
    kAvailableMB,
    kSerialNumber,
};

// Room for what FindFirstVolumeW and FindNextVolumeW give; a longer name
// ends the search with ERROR_FILENAME_EXCED_RANGE (reported).
constexpr DWORD kSearchNameUnits = MAX_PATH + 1;

struct ListingOptions {
    bool networkSizes;
};

// What a listing keeps while it writes its rows.
struct VolumeListing {
    ListHandle& list;
    ValueHandle& cell;
    // Taken when a mount folder longer than a cut text cell is met: most
    // machines have none, and a listing then takes no memory of its own.
    HeapArray<WholeTextScratch>& scratch;
    const ListingOptions& options;
    const ErrorDialogsOff& dialogsOff;
};

const char16_t* driveTypeWord(UINT type) {
    switch (type) {
        case DRIVE_REMOVABLE: return u"Removable";
        case DRIVE_FIXED: return u"Fixed";
        case DRIVE_REMOTE: return u"Network";
        case DRIVE_CDROM: return u"CDROM";
        case DRIVE_RAMDISK: return u"RAMDisk";
        default: return u"Unknown";
    }
}

// Whether the drive's volume is asked about at all: a network drive only
// when the script asked for it, and a drive that may be without media only
// while Windows shows no dialog for a missing disk.
bool asksTheMedia(UINT type, const VolumeListing& listing) {
    if (type == DRIVE_REMOTE) return listing.options.networkSizes;
    const bool mayLackMedia =
        type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_UNKNOWN;
    return !mayLackMedia || listing.dialogsOff.active();
}

void writeFacts(RowWriter& row, const VolumeFacts& facts) {
    if (facts.readiness != Readiness::Unknown) {
        row.setLong(kReady, facts.readiness == Readiness::Ready ? 1 : 0);
    }
    if (facts.described) {
        row.setText(kLabel, facts.label);
        row.setText(kFileSystem, facts.fileSystem);
        char16_t serial[kSerialNumberUnits];
        formatSerialNumber(facts.serialNumber, serial);
        row.setText(kSerialNumber, serial);
    }
    if (facts.sized) {
        row.setLong(kTotalMB, megabytesOf(facts.totalBytes));
        row.setLong(kFreeMB, megabytesOf(facts.freeBytes));
        row.setLong(kAvailableMB, megabytesOf(facts.availableBytes));
    }
}

enum class RowEnd { Written, Refused, OutOfMemory };

// One row: `root` (may be empty, or longer than 255 characters),
// `volumeName` (may be empty), its type, and what its volume says when it is
// asked: through its volume name, which names it whatever its paths, or, for
// a drive without one (a share, a substituted folder), through its root.
RowEnd addVolumeRow(const VolumeListing& listing, const char16_t* root, const char16_t* volumeName,
                    UINT type) {
    const std::size_t rootUnits = std::char_traits<char16_t>::length(root);
    const bool wholeRoot = rootUnits > static_cast<std::size_t>(kCutTextCharacters);
    if (wholeRoot && !listing.scratch) {
        listing.scratch = HeapArray<WholeTextScratch>(1);
        if (!listing.scratch) return RowEnd::OutOfMemory;
    }
    RowWriter row(listing.list, listing.cell);
    if (!row.added()) return RowEnd::Refused;
    if (wholeRoot) {
        row.setWholeText(kRoot, root, static_cast<std::int32_t>(rootUnits), listing.scratch[0]);
    } else if (rootUnits != 0) {
        row.setText(kRoot, root);
    }
    if (volumeName[0] != 0) row.setText(kVolumeName, volumeName);
    row.setText(kDriveType, driveTypeWord(type));
    if (asksTheMedia(type, listing)) {
        VolumeFacts facts;
        readVolumeFacts(volumeName[0] != 0 ? volumeName : root, facts);
        writeFacts(row, facts);
    }
    return RowEnd::Written;
}

// The row of a volume the letters did not list; its type asked through its
// root when it has a path (Wine knows no type of a volume name), else
// through its name.
RowEnd addUnlistedVolume(const VolumeListing& listing, const DriveLetters& letters,
                         const char16_t* volumeName, VolumePaths& paths) {
    const VolumePaths::Outcome read = paths.read(volumeName);
    if (read == VolumePaths::Outcome::OutOfMemory) return RowEnd::OutOfMemory;
    // A letter whose tie to its volume could not be read already listed it.
    if (read == VolumePaths::Outcome::Read && paths.includesALetterOf(letters)) {
        return RowEnd::Written;
    }
    const char16_t* root = read == VolumePaths::Outcome::Read ? paths.root() : nullptr;
    const UINT type = GetDriveTypeW(win::wide(root != nullptr ? root : volumeName));
    return addVolumeRow(listing, root != nullptr ? root : u"", volumeName, type);
}

struct VolumeWalk {
    RowEnd end;  // Written unless a row stopped the walk
    bool found;  // Windows gave a volume
};

// The volumes Windows knows (FindFirstVolumeW, FindNextVolumeW), each listed
// unless one of `letters` already was its row.
VolumeWalk walkVolumes(const VolumeListing& listing, const DriveLetters& letters) {
    char16_t name[kSearchNameUnits];
    const VolumeSearch search(FindFirstVolumeW(win::wide(name), kSearchNameUnits));
    if (!search) {
        if (GetLastError() != ERROR_NO_MORE_FILES) reportSystemError(u"FindFirstVolumeW");
        return {RowEnd::Written, false};
    }
    VolumePaths paths;
    bool found = false;
    do {
        name[kSearchNameUnits - 1] = 0;
        found = true;
        if (letters.ofVolume(name) != nullptr) continue;
        const RowEnd end = addUnlistedVolume(listing, letters, name, paths);
        if (end != RowEnd::Written) return {end, true};
    } while (FindNextVolumeW(search.get(), win::wide(name), kSearchNameUnits));
    if (GetLastError() != ERROR_NO_MORE_FILES) reportSystemError(u"FindNextVolumeW");
    return {RowEnd::Written, found};
}

FillOutcome fillVolumes(ListHandle& list, const ListingOptions& options) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kVolumeColumns);

    HeapArray<WholeTextScratch> scratch;
    const ErrorDialogsOff dialogsOff;
    ValueHandle cell;
    const VolumeListing listing{list, cell, scratch, options, dialogsOff};
    DriveLetters letters;
    const bool lettered = readDriveLetters(letters);
    for (std::size_t i = 0; i < letters.count; ++i) {
        const DriveLetter& letter = letters.letters[i];
        // A letter's root is short: its row needs no memory.
        if (addVolumeRow(listing, letter.root, letter.volumeName, letter.type) != RowEnd::Written) {
            return FillOutcome::Filled;  // the refused row gives -2
        }
    }
    const VolumeWalk walk = walkVolumes(listing, letters);
    if (walk.end == RowEnd::OutOfMemory) return FillOutcome::OutOfMemory;
    if (!lettered && !walk.found) return FillOutcome::CouldNotList;
    return FillOutcome::Filled;
}

ListingOptions readOptions(const ScriptCall& call) {
    return {flagIsTrue(call.params[1])};
}

}  // namespace

void getVolumes(const ScriptCall& call, ScriptResult& result) {
    fillListParameter(call, result, ParamCountRule{1, 2}, readOptions, fillVolumes);
}

}  // namespace ludra
