/*
 * Works out in advance what listing the fake machine's volumes should give: the rows, the reports,
 * the result and the Windows calls counted, with or without an injected failure. The model replays
 * the listing in order, drive letters first and then the volumes by name, and skips a volume that
 * a letter already covers. Each question to the call tracker stands for one Windows call, so
 * moving, adding or dropping one changes the expected counts. The model reads the fake machine as
 * it stands, so the machine has to be described before the expectation is asked for.
 */
#include "tests/native/sysinfo/machine/volumes_model.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fakewin/fake_machine.h"
#include "tests/native/walks/message_outcome.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {

using fakewin::Call;
using fakewin::FakeVolume;
using refhost::Cell;
using refhost::ColumnInfo;

// The order is fixed: addRow fills its ten cells by position, so a column moved here must move
// there too.
const std::vector<ColumnInfo> kVolumeColumns = {
    {kTypeCharacter, 32767, U"Root"},    {kTypeCharacter, 255, U"VolumeName"},
    {kTypeCharacter, 255, U"Label"},     {kTypeCharacter, 255, U"FileSystem"},
    {kTypeCharacter, 255, U"DriveType"}, {kTypeInteger, 0, U"Ready"},
    {kTypeInteger, 0, U"TotalMB"},       {kTypeInteger, 0, U"FreeMB"},
    {kTypeInteger, 0, U"AvailableMB"},   {kTypeCharacter, 255, U"SerialNumber"},
};

namespace {

Cell text(const std::u16string& units) {
    return Cell{toUtf32(units)};
}

const char16_t* typeWord(UINT type) {
    switch (type) {
        case DRIVE_REMOVABLE: return u"Removable";
        case DRIVE_FIXED: return u"Fixed";
        case DRIVE_REMOTE: return u"Network";
        case DRIVE_CDROM: return u"CDROM";
        case DRIVE_RAMDISK: return u"RAMDisk";
        default: return u"Unknown";
    }
}

// Highest digit first, with the dash after the fourth: 0x0BADF00D becomes "0BAD-F00D". Leading
// zeros stay, so the text has nine characters for every serial.
std::u16string serialText(DWORD serial) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string digits;
    for (int shift = 28; shift >= 0; shift -= 4) {
        digits += kDigits[(serial >> shift) & 0xF];
        if (shift == 16) digits += u'-';
    }
    return digits;
}

// Only the shape is checked: "C:\" passes, while a mount folder such as "C:\mnt\data\" is too
// long.
bool isDriveRoot(const std::u16string& path) {
    return path.size() == 3 && path[1] == u':' && path[2] == u'\\';
}

// The volume pointer is borrowed from the fake machine's own vector, which must not grow or shrink
// while a model runs.
struct Letter {
    std::u16string root;
    std::u16string volumeName;  // empty: not tied
    UINT type;
    const FakeVolume* volume;
};

// Good for one run only: rows, reports, letters and counts gather in the members and are not
// cleared.
class VolumesModel {
public:
    VolumesModel(const std::optional<Injection>& injection, bool networkSizes)
        : calls_(injection), networkSizes_(networkSizes) {}

    Expected run() {
        expected_.outcome.reply = 1;
        expected_.outcome.marked = true;
        expected_.outcome.result = Cell{std::int32_t{0}};
        expected_.outcome.list.columns = kVolumeColumns;
        // The outcome is kept because it decides two later things: whether drives that may lack
        // media are asked at all, and whether the error mode is restored at the end.
        dialogsOff_ = !failing(Call::SetThreadErrorMode);
        if (!dialogsOff_) report(u"SetThreadErrorMode", error_);
        const bool lettered = readLetters();
        for (const Letter& letter : letters_) {
            addRow(letter.root, letter.volumeName, letter.type, *letter.volume);
        }
        const bool found = walkVolumes();
        // One of the two enumerations is enough for a result of 0; -2 needs both to fail.
        if (!lettered && !found) expected_.outcome.result = Cell{std::int32_t{-2}};
        if (dialogsOff_ && failing(Call::SetThreadErrorMode)) {
            report(u"SetThreadErrorMode (restoring)", error_);
        }
        expected_.calls = calls_.counts();
        return expected_;
    }

private:
    bool failing(Call call) { return calls_.fails(call, error_); }

    void report(std::u16string_view apiName, DWORD code) {
        // Fetching the message is a Windows call of its own, counted once for each report, and its
        // failure changes the report expected.
        const bool withMessage = !calls_.fails(Call::FormatMessage);
        expected_.outcome.reports.push_back(expectedReport(apiName, code, withMessage));
    }

    UINT driveType(const FakeVolume& volume) {
        // A failure here goes unreported. The drive counts as unknown, which asksTheMedia then
        // treats as one that may lack media.
        return failing(Call::GetDriveType) ? DRIVE_UNKNOWN : volume.driveType;
    }

    bool readLetters() {
        if (failing(Call::GetLogicalDriveStrings)) {
            report(u"GetLogicalDriveStringsW", error_);
            return false;
        }
        std::vector<const FakeVolume*> lettered;
        for (const FakeVolume& volume : fakewin::machine().volumes.volumes) {
            if (!volume.letterRoot.empty()) lettered.push_back(&volume);
        }
        // Pointers are sorted, not the volumes, so walkVolumes still meets the machine's own
        // order.
        std::sort(lettered.begin(), lettered.end(), [](const FakeVolume* a, const FakeVolume* b) {
            return a->letterRoot < b->letterRoot;
        });
        for (const FakeVolume* volume : lettered) {
            Letter letter{volume->letterRoot, u"", driveType(*volume), volume};
            if (letter.type != DRIVE_REMOTE) {
                if (failing(Call::GetVolumeNameForVolumeMountPoint)) {
                    // Access denied is passed over in silence. On either failure the name stays
                    // empty, so the volume walk no longer sees the volume as tied and has to
                    // recognise it by its path instead.
                    if (error_ != ERROR_ACCESS_DENIED) {
                        report(u"GetVolumeNameForVolumeMountPointW", error_);
                    }
                } else {
                    // A letter of no volume fails quietly (ERROR_INVALID_PARAMETER).
                    letter.volumeName = volume->volumeName;
                }
            }
            letters_.push_back(letter);
        }
        return true;
    }

    bool listedAsLetter(const std::u16string& path) const {
        return std::any_of(letters_.begin(), letters_.end(),
                           [&](const Letter& letter) { return letter.root == path; });
    }

    bool tiedToALetter(const std::u16string& volumeName) const {
        return std::any_of(letters_.begin(), letters_.end(),
                           [&](const Letter& letter) { return letter.volumeName == volumeName; });
    }

    // Windows' volumes in order, each listed unless a letter was its row.
    bool walkVolumes() {
        std::vector<const FakeVolume*> named;
        for (const FakeVolume& volume : fakewin::machine().volumes.volumes) {
            if (!volume.volumeName.empty()) named.push_back(&volume);
        }
        if (failing(Call::FindFirstVolume)) {
            report(u"FindFirstVolumeW", error_);
            return false;
        }
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (!tiedToALetter(named[i]->volumeName)) addUnlistedVolume(*named[i]);
            // Asked after every volume, the last included, so three named volumes make three
            // calls. A failure ends the walk but keeps the rows so far and still counts as found.
            if (failing(Call::FindNextVolume)) {
                report(u"FindNextVolumeW", error_);
                break;
            }
        }
        return true;
    }

    void addUnlistedVolume(const FakeVolume& volume) {
        std::vector<std::u16string> paths;
        // Without its paths the volume cannot be matched to a letter, so it gets a row with an
        // empty Root.
        if (failing(Call::GetVolumePathNamesForVolumeName)) {
            if (error_ != ERROR_ACCESS_DENIED) {
                report(u"GetVolumePathNamesForVolumeNameW", error_);
            }
        } else {
            if (!volume.letterRoot.empty()) paths.push_back(volume.letterRoot);
            paths.insert(paths.end(), volume.mountFolders.begin(), volume.mountFolders.end());
            if (std::any_of(paths.begin(), paths.end(),
                            [&](const std::u16string& path) { return listedAsLetter(path); })) {
                return;
            }
        }
        std::u16string root = paths.empty() ? u"" : paths.front();
        for (const std::u16string& path : paths) {
            // A drive root wins over a mount folder wherever it stands; with none, the first path
            // is kept. This matters when the letters could not be read and lettered volumes arrive
            // here.
            if (isDriveRoot(path)) {
                root = path;
                break;
            }
        }
        addRow(root, volume.volumeName, driveType(volume), volume);
    }

    // Touching an empty drive can make Windows raise a dialog, so such types are asked only with
    // dialogs off. Network drives depend on the caller's choice alone.
    bool asksTheMedia(UINT type) const {
        if (type == DRIVE_REMOTE) return networkSizes_;
        const bool mayLackMedia =
            type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_UNKNOWN;
        return !mayLackMedia || dialogsOff_;
    }

    static bool notReady(DWORD error) {
        return error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE ||
               error == ERROR_UNRECOGNIZED_VOLUME;
    }

    // One question of the volume: its error, 0 when it answered; "not
    // ready" noted, another failure than access denied reported.
    DWORD asked(Call call, DWORD fakeError, const char16_t* apiName, std::vector<Cell>& row) {
        // An injected failure takes precedence over the error the fake volume carries itself.
        const DWORD error = failing(call) ? error_ : fakeError;
        if (notReady(error)) {
            row[5] = Cell{std::int32_t{0}};
        } else if (error != 0 && error != ERROR_ACCESS_DENIED) {
            report(apiName, error);
        }
        return error;
    }

    void addRow(const std::u16string& root, const std::u16string& volumeName, UINT type,
                const FakeVolume& volume) {
        std::vector<Cell> row(10);
        if (!root.empty()) row[0] = text(root);
        if (!volumeName.empty()) row[1] = text(volumeName);
        row[4] = text(typeWord(type));
        if (asksTheMedia(type)) {
            const DWORD info = asked(Call::GetVolumeInformation, volume.informationError,
                                     u"GetVolumeInformationW", row);
            if (info == 0) {
                row[2] = text(volume.label);
                row[3] = text(volume.fileSystem);
                row[5] = Cell{std::int32_t{1}};
                row[9] = text(serialText(volume.serialNumber));
            }
            // "Not ready" ends the questions, but another failure, such as access denied, still
            // lets the sizes be asked. If they answer, Ready becomes 1 even though label and
            // serial stay empty.
            if (!notReady(info) && asked(Call::GetDiskFreeSpaceEx, volume.spaceError,
                                         u"GetDiskFreeSpaceExW", row) == 0) {
                row[5] = Cell{std::int32_t{1}};
                // Whole megabytes, rounded down: 1 << 40 bytes gives 1048576. The cell holds 32
                // bits, so sizes must stay below 1 << 51 bytes.
                row[6] = Cell{std::int32_t(volume.totalBytes >> 20)};
                row[7] = Cell{std::int32_t(volume.freeBytes >> 20)};
                row[8] = Cell{std::int32_t(volume.availableBytes >> 20)};
            }
        }
        expected_.outcome.list.rows.push_back(std::move(row));
    }

    WindowsCalls calls_;
    bool networkSizes_;
    Expected expected_;
    DWORD error_ = 0;
    bool dialogsOff_ = false;
    std::vector<Letter> letters_;
};

}  // namespace

// Discards whatever the fakes held before. With no failure injected it gives four rows: C:, E: and
// N: by letter, then the data volume under its mount folder.
void describeVolumesWalkMachine() {
    resetFakes();
    auto& volumes = fakewin::machine().volumes.volumes;
    volumes.clear();
    // Each reference is good only until the next emplace_back, which may move the vector, so a
    // volume is filled in completely before another is added.
    FakeVolume& system = volumes.emplace_back();
    system.letterRoot = u"C:\\";
    system.volumeName = u"\\\\?\\Volume{0000000c-0000-0000-0000-000000000001}\\";
    system.mountFolders = {u"D:\\mirror\\"};
    system.label = u"System";
    FakeVolume& card = volumes.emplace_back();
    card.letterRoot = u"E:\\";
    card.volumeName = u"\\\\?\\Volume{0000000e-0000-0000-0000-000000000002}\\";
    card.driveType = DRIVE_REMOVABLE;
    card.informationError = ERROR_NOT_READY;
    card.spaceError = ERROR_NOT_READY;
    FakeVolume& share = volumes.emplace_back();
    share.letterRoot = u"N:\\";
    share.driveType = DRIVE_REMOTE;
    share.label = u"share";
    share.serialNumber = 0x0BADF00D;
    share.totalBytes = ULONGLONG{1} << 40;
    share.freeBytes = ULONGLONG{512} << 30;
    share.availableBytes = ULONGLONG{100} << 30;
    FakeVolume& data = volumes.emplace_back();
    data.volumeName = u"\\\\?\\Volume{000000da-0000-0000-0000-000000000003}\\";
    data.mountFolders = {u"C:\\mnt\\data\\"};
    data.label = u"Data";
    data.fileSystem = u"ReFS";
    data.serialNumber = 0xDA7A0001;
    data.totalBytes = ULONGLONG{2} << 40;
}

// A fresh model for each call keeps letters, reports and counts from carrying over between
// injections.
Expected expectVolumes(const std::optional<Injection>& injection, bool networkSizes) {
    return VolumesModel(injection, networkSizes).run();
}

}  // namespace ludra::testing
