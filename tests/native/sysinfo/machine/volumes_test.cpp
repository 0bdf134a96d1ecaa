// $getvolumes through the reference host over the fake drives and volumes,
// and its scenario for the Windows-fault walk (the model of its calls is in
// volumes_model.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakewin/fake_machine.h"
#include "fakewin/machine/fake_volumes.h"
#include "tests/native/host_fixture.h"
#include "tests/native/sysinfo/machine/volumes_model.h"
#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/shared/message_cases.h"
#include "tests/shared/text_conversion.h"

namespace ludra {
namespace {

using fakewin::Call;
using fakewin::FakeVolume;
using refhost::Cell;
using refhost::ListSnapshot;
using testing::kVolumeColumns;
using Row = std::vector<Cell>;

constexpr std::int32_t kGetVolumes = 1011;
constexpr ULONGLONG kMB = ULONGLONG{1} << 20;
constexpr DWORD kDialogsOff = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

Cell text(const std::u16string& units) {
    return Cell{testing::toUtf32(units)};
}
Cell number(std::int32_t value) {
    return Cell{value};
}
const Cell kEmpty{};

std::u16string volumeName(int n) {
    return u"\\\\?\\Volume{00000000-0000-0000-0000-00000000000" +
           std::u16string(1, static_cast<char16_t>(u'0' + n)) + u"}\\";
}

class VolumesTest : public testing::HostTest {
protected:
    VolumesTest() {
        fakewin::resetMachine();
        volumes().clear();
    }

    static fakewin::VolumesState& state() { return fakewin::machine().volumes; }
    static std::vector<FakeVolume>& volumes() { return state().volumes; }

    // A volume of `mb` MB, 1/4 of it free and 1/8 free to the caller.
    static FakeVolume& addVolume(std::u16string letterRoot, std::u16string name,
                                 UINT type = DRIVE_FIXED, ULONGLONG mb = 1024) {
        FakeVolume& volume = volumes().emplace_back();
        volume.letterRoot = std::move(letterRoot);
        volume.volumeName = std::move(name);
        volume.driveType = type;
        volume.totalBytes = mb * kMB;
        volume.freeBytes = mb / 4 * kMB;
        volume.availableBytes = mb / 8 * kMB;
        return volume;
    }

    std::int32_t call(const std::vector<HostValue>& params) {
        return callForStatus(kGetVolumes, params, changed_);
    }
    // The rows of a listing that must answer `status`.
    std::vector<Row> rows(bool networkSizes = false, std::int32_t status = 0) {
        const HostValue list = host.makeList(testing::kOldList);
        EXPECT_EQ(call({list, host.makeBool(networkSizes)}), status);
        const ListSnapshot listed = host.readListOf(list);
        EXPECT_EQ(listed.columns, kVolumeColumns);
        EXPECT_TRUE(changed_);
        return listed.rows;
    }
    // The paths the media were asked through, in order.
    static std::vector<std::u16string> mediaPaths() {
        std::vector<std::u16string> paths;
        for (const fakewin::MediaQuery& query : state().mediaQueries) paths.push_back(query.path);
        return paths;
    }

    bool changed_ = false;
};

// A fixed volume's row as the fake describes it by default, label "System".
Row fixedRow(const std::u16string& root, const std::u16string& name, std::int32_t mb = 1024) {
    return {root.empty() ? kEmpty : text(root),
            name.empty() ? kEmpty : text(name),
            text(u"System"),
            text(u"NTFS"),
            text(u"Fixed"),
            number(1),
            number(mb),
            number(mb / 4),
            number(mb / 8),
            text(u"1234-ABCD")};
}

TEST_F(VolumesTest, AWrongCallGivesMinusOneAndNoListZero) {
    addVolume(u"C:\\", volumeName(1)).label = u"System";
    EXPECT_EQ(call({}), -1);
    EXPECT_EQ(call({host.makeList(testing::kOldList), host.makeBool(true), host.makeInteger(1)}),
              -1);
    EXPECT_EQ(call({host.makeInteger(3)}), 0);
    EXPECT_FALSE(changed_);
    EXPECT_EQ(fakewin::callCount(Call::SetThreadErrorMode), 0);
    EXPECT_EQ(fakewin::callCount(Call::GetLogicalDriveStrings), 0);
}

TEST_F(VolumesTest, EveryColumnOfEveryKindOfDrive) {
    FakeVolume& system = addVolume(u"C:\\", volumeName(1), DRIVE_FIXED, 262144);
    system.label = u"System";
    system.freeBytes = 71680 * kMB + kMB / 2;  // half a MB dropped
    FakeVolume& disc = addVolume(u"D:\\", volumeName(2), DRIVE_CDROM, 4096);
    disc.label = u"DVD_2026";
    disc.fileSystem = u"UDF";
    disc.serialNumber = 0x00C0FFEE;
    FakeVolume& stick = addVolume(u"E:\\", volumeName(3), DRIVE_REMOVABLE, 30000);
    stick.label = u"USB";
    stick.fileSystem = u"exFAT";
    stick.serialNumber = 0;
    FakeVolume& ram = addVolume(u"R:\\", volumeName(4), DRIVE_RAMDISK, 512);
    ram.fileSystem = u"FAT32";
    ram.serialNumber = 0xFFFFFFFF;
    // 9 PB: more MB than a cell holds.
    FakeVolume& huge = addVolume(u"T:\\", volumeName(5), DRIVE_FIXED, ULONGLONG{9} << 30);
    huge.label = u"Pool";
    huge.availableBytes = 7 * kMB;
    addVolume(u"U:\\", volumeName(6), DRIVE_NO_ROOT_DIR).label = u"Odd";

    const std::vector<Row> expected = {
        {text(u"C:\\"), text(volumeName(1)), text(u"System"), text(u"NTFS"), text(u"Fixed"),
         number(1), number(262144), number(71680), number(32768), text(u"1234-ABCD")},
        {text(u"D:\\"), text(volumeName(2)), text(u"DVD_2026"), text(u"UDF"), text(u"CDROM"),
         number(1), number(4096), number(1024), number(512), text(u"00C0-FFEE")},
        {text(u"E:\\"), text(volumeName(3)), text(u"USB"), text(u"exFAT"), text(u"Removable"),
         number(1), number(30000), number(7500), number(3750), text(u"0000-0000")},
        {text(u"R:\\"), text(volumeName(4)), text(u""), text(u"FAT32"), text(u"RAMDisk"), number(1),
         number(512), number(128), number(64), text(u"FFFF-FFFF")},
        {text(u"T:\\"), text(volumeName(5)), text(u"Pool"), text(u"NTFS"), text(u"Fixed"),
         number(1), number(0x7FFFFFFF), number(0x7FFFFFFF), number(7), text(u"1234-ABCD")},
        {text(u"U:\\"), text(volumeName(6)), text(u"Odd"), text(u"NTFS"), text(u"Unknown"),
         number(1), number(1024), number(256), number(128), text(u"1234-ABCD")},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(host.callCount("ClearList"), 1);
    EXPECT_TRUE(takeReports().empty());
}

// A volume with a letter and mount folders once, under its letter; one
// without a letter under its first mount folder, else with no root.
TEST_F(VolumesTest, LettersAndMountFoldersOfOneVolumeGiveOneRow) {
    addVolume(u"C:\\", volumeName(1)).mountFolders = {u"C:\\mirror\\"};
    addVolume(u"", volumeName(2)).mountFolders = {u"C:\\mnt\\data\\", u"C:\\mnt\\again\\"};
    addVolume(u"", volumeName(3));
    // Its letter's tie to it cannot be read: the letter's row is the volume's.
    addVolume(u"F:\\", volumeName(4)).volumeNameError = ERROR_ACCESS_DENIED;
    // A folder substituted as a drive: a letter of no volume.
    addVolume(u"S:\\", u"");
    for (FakeVolume& volume : volumes()) volume.label = u"System";

    const std::vector<Row> expected = {
        fixedRow(u"C:\\", volumeName(1)), fixedRow(u"F:\\", u""),
        fixedRow(u"S:\\", u""),           fixedRow(u"C:\\mnt\\data\\", volumeName(2)),
        fixedRow(u"", volumeName(3)),
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(takeReports().empty());
    // Through the volume's name; a letter whose tie could not be read, and
    // a letter of no volume, through the root.
    const std::vector<std::u16string> asked = {
        volumeName(1), volumeName(1), u"F:\\",       u"F:\\",       u"S:\\",
        u"S:\\",       volumeName(2), volumeName(2), volumeName(3), volumeName(3)};
    EXPECT_EQ(mediaPaths(), asked);
    // Only the volumes no letter named were asked for their paths.
    EXPECT_EQ(fakewin::callCount(Call::GetVolumePathNamesForVolumeName), 3);
}

// A row is a drive letter's: a volume with two letters (the fake lists it
// as two letters of one volume name) has a row under each, and is not
// listed again among the volumes without one.
TEST_F(VolumesTest, AVolumeWithTwoLettersHasARowUnderEach) {
    addVolume(u"D:\\", volumeName(5));
    addVolume(u"E:\\", volumeName(5));
    for (FakeVolume& volume : volumes()) volume.label = u"System";
    EXPECT_EQ(rows(), (std::vector<Row>{fixedRow(u"D:\\", volumeName(5)),
                                        fixedRow(u"E:\\", volumeName(5))}));
    EXPECT_TRUE(takeReports().empty());
}

// No media, or media Windows cannot read: Ready 0, nothing else asked, no
// report, and the thread's error mode keeps Windows from asking for a disk
// while the drive is looked at, then is as it was.
TEST_F(VolumesTest, ADriveWithoutMediaIsNotReadyWithoutAReportOrADialog) {
    for (const DWORD error :
         {ERROR_NOT_READY, ERROR_NO_MEDIA_IN_DRIVE, ERROR_UNRECOGNIZED_VOLUME}) {
        SCOPED_TRACE(error);
        fakewin::resetMachine();
        volumes().clear();
        state().threadErrorMode = SEM_NOGPFAULTERRORBOX;  // the host's own, kept
        FakeVolume& card = addVolume(u"E:\\", volumeName(1), DRIVE_REMOVABLE);
        card.informationError = error;
        card.spaceError = error;
        const std::vector<Row> expected = {{text(u"E:\\"), text(volumeName(1)), kEmpty, kEmpty,
                                            text(u"Removable"), number(0), kEmpty, kEmpty, kEmpty,
                                            kEmpty}};
        EXPECT_EQ(rows(), expected);
        EXPECT_TRUE(takeReports().empty());
        ASSERT_EQ(state().mediaQueries.size(), 1u);
        EXPECT_EQ(state().mediaQueries[0].errorMode, kDialogsOff | SEM_NOGPFAULTERRORBOX);
        EXPECT_EQ(state().errorModesSet,
                  (std::vector<DWORD>{kDialogsOff | SEM_NOGPFAULTERRORBOX, SEM_NOGPFAULTERRORBOX}));
        EXPECT_EQ(state().threadErrorMode, SEM_NOGPFAULTERRORBOX);
    }
}

TEST_F(VolumesTest, ANetworkDriveIsAskedAboutOnlyWhenTheScriptSaysSo) {
    FakeVolume& share = addVolume(u"N:\\", u"", DRIVE_REMOTE, 2048);
    share.label = u"System";
    const Row rootAndType = {text(u"N:\\"), kEmpty, kEmpty, kEmpty, text(u"Network"),
                             kEmpty,        kEmpty, kEmpty, kEmpty, kEmpty};
    Row sized = fixedRow(u"N:\\", u"", 2048);
    sized[4] = text(u"Network");

    EXPECT_EQ(rows(false), std::vector<Row>{rootAndType});
    EXPECT_TRUE(state().mediaQueries.empty());
    // A share has no volume of this machine: its letter is not tied to one.
    EXPECT_EQ(fakewin::callCount(Call::GetVolumeNameForVolumeMountPoint), 0);
    EXPECT_EQ(rows(true), std::vector<Row>{sized});
    EXPECT_EQ(mediaPaths(), (std::vector<std::u16string>{u"N:\\", u"N:\\"}));
    EXPECT_TRUE(takeReports().empty());

    // Only a boolean true counts.
    const HostValue list = host.makeList();
    EXPECT_EQ(call({list, host.makeInteger(1)}), 0);
    EXPECT_EQ(host.readListOf(list).rows, std::vector<Row>{rootAndType});

    // A share gone away is reported when it was asked about.
    share.informationError = ERROR_BAD_NETPATH;
    share.spaceError = ERROR_BAD_NETPATH;
    EXPECT_EQ(rows(true), std::vector<Row>{rootAndType});
    EXPECT_EQ(takeReports(),
              (std::vector<std::string>{"53 GetVolumeInformationW/ ", "53 GetDiskFreeSpaceExW/ "}));
}

// What one volume cannot say leaves its cells empty; only a failure other
// than "not ready" or "access denied" is reported.
TEST_F(VolumesTest, AFailingQuestionAboutOneVolumeLeavesItsCellsEmpty) {
    const Row full = fixedRow(u"C:\\", volumeName(1));
    Row undescribed = full;
    undescribed[2] = undescribed[3] = undescribed[9] = kEmpty;
    Row unsized = full;
    unsized[6] = unsized[7] = unsized[8] = kEmpty;
    Row bare = undescribed;
    bare[5] = bare[6] = bare[7] = bare[8] = kEmpty;
    Row notReady = bare;
    notReady[5] = number(0);
    const auto reportOf = [](const char* api) {
        return "87 " + std::string(api) + "/ The parameter is incorrect.\r\n";
    };
    const struct {
        const char* what;
        DWORD informationError;
        DWORD spaceError;
        DWORD volumeNameError;
        Row row;
        std::vector<std::string> reports;
    } cases[] = {
        {"label refused", ERROR_ACCESS_DENIED, 0, 0, undescribed, {}},
        {"space refused", 0, ERROR_ACCESS_DENIED, 0, unsized, {}},
        {"both refused", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0, bare, {}},
        {"refused, then not ready", ERROR_ACCESS_DENIED, ERROR_NOT_READY, 0, notReady, {}},
        {"label failing",
         ERROR_INVALID_PARAMETER,
         0,
         0,
         undescribed,
         {reportOf("GetVolumeInformationW")}},
        {"space failing",
         0,
         ERROR_INVALID_PARAMETER,
         0,
         unsized,
         {reportOf("GetDiskFreeSpaceExW")}},
        // The letter's row stays the volume's, without its name; a tie that
        // fails otherwise than "no volume here" is reported.
        {"tie refused", 0, 0, ERROR_ACCESS_DENIED, fixedRow(u"C:\\", u""), {}},
        {"tie failing",
         0,
         0,
         ERROR_NOT_ENOUGH_MEMORY,
         fixedRow(u"C:\\", u""),
         {"8 GetVolumeNameForVolumeMountPointW/ Not enough memory resources are available to "
          "process this command.\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        volumes().clear();
        FakeVolume& volume = addVolume(u"C:\\", volumeName(1));
        volume.label = u"System";
        volume.informationError = c.informationError;
        volume.spaceError = c.spaceError;
        volume.volumeNameError = c.volumeNameError;
        EXPECT_EQ(rows(), std::vector<Row>{c.row});
        EXPECT_EQ(takeReports(), c.reports);
    }
}

TEST_F(VolumesTest, AVolumeWhosePathsCannotBeReadIsListedWithoutARoot) {
    addVolume(u"", volumeName(2)).label = u"System";
    volumes()[0].mountFolders = {u"C:\\mnt\\data\\"};
    for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER}) {
        SCOPED_TRACE(error);
        volumes()[0].pathNamesError = error;
        EXPECT_EQ(rows(), std::vector<Row>{fixedRow(u"", volumeName(2))});
        EXPECT_EQ(takeReports().size(), error == ERROR_ACCESS_DENIED ? 0u : 1u);
    }
}

// A mount folder is given whole, however long; a list of paths that keeps
// growing between the size and the read is given up on after a few tries.
TEST_F(VolumesTest, MountFoldersLongerThanAPathAndPathsThatKeepGrowing) {
    const std::u16string deep = u"C:\\" + std::u16string(300, u'd') + u"\\";
    addVolume(u"", volumeName(2)).label = u"System";
    volumes()[0].mountFolders = {deep};
    EXPECT_EQ(rows(), std::vector<Row>{fixedRow(deep, volumeName(2))});
    EXPECT_EQ(fakewin::callCount(Call::GetVolumePathNamesForVolumeName), 2);

    fakewin::resetFaults();
    state().pathNamesAsked = [](FakeVolume& volume) {
        volume.mountFolders.push_back(volume.mountFolders.back() + u"x\\");
    };
    EXPECT_EQ(rows(), std::vector<Row>{fixedRow(u"", volumeName(2))});
    EXPECT_EQ(fakewin::callCount(Call::GetVolumePathNamesForVolumeName), 3);
    EXPECT_EQ(takeReports(),
              std::vector<std::string>{
                  "234 GetVolumePathNamesForVolumeNameW/ More data is available.\r\n"});
}

// Without the error mode, a drive that may be without media is not asked
// about (Windows could ask the user for a disk); the others are.
TEST_F(VolumesTest, WhenTheErrorModeCannotBeSetDrivesThatMayLackMediaAreLeftAlone) {
    addVolume(u"C:\\", volumeName(1)).label = u"System";
    addVolume(u"D:\\", volumeName(2), DRIVE_CDROM);
    addVolume(u"E:\\", volumeName(3), DRIVE_REMOVABLE);
    fakewin::failCall(Call::SetThreadErrorMode, ERROR_ACCESS_DENIED, 1);
    const std::vector<Row> expected = {
        fixedRow(u"C:\\", volumeName(1)),
        {text(u"D:\\"), text(volumeName(2)), kEmpty, kEmpty, text(u"CDROM"), kEmpty, kEmpty, kEmpty,
         kEmpty, kEmpty},
        {text(u"E:\\"), text(volumeName(3)), kEmpty, kEmpty, text(u"Removable"), kEmpty, kEmpty,
         kEmpty, kEmpty, kEmpty},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(takeReports(),
              std::vector<std::string>{"5 SetThreadErrorMode/ Access is denied.\r\n"});
    EXPECT_EQ(mediaPaths(), (std::vector<std::u16string>{volumeName(1), volumeName(1)}));
    EXPECT_TRUE(state().errorModesSet.empty());

    // Put back it must be: a mode that cannot be is reported.
    fakewin::failCall(Call::SetThreadErrorMode, ERROR_ACCESS_DENIED, 2);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(takeReports(),
              std::vector<std::string>{"5 SetThreadErrorMode (restoring)/ Access is denied.\r\n"});
}

// The letters and the volume search each list what the other misses; only
// when both fail is nothing listed (-2).
TEST_F(VolumesTest, TheLettersOrTheVolumeSearchFailingLeavesTheOther) {
    const auto describe = [] {
        volumes().clear();
        addVolume(u"C:\\", volumeName(1)).label = u"System";
        addVolume(u"", volumeName(2)).label = u"System";
        volumes()[1].mountFolders = {u"C:\\mnt\\data\\"};
        addVolume(u"", volumeName(3)).label = u"System";
    };
    const Row system = fixedRow(u"C:\\", volumeName(1));
    const Row data = fixedRow(u"C:\\mnt\\data\\", volumeName(2));
    const Row pathless = fixedRow(u"", volumeName(3));
    const struct {
        const char* what;
        std::vector<std::pair<Call, DWORD>> failing;
        std::int32_t status;
        std::vector<Row> rows;
        std::vector<std::string> reports;
    } cases[] = {
        {"no letters",
         {{Call::GetLogicalDriveStrings, ERROR_ACCESS_DENIED}},
         0,
         {system, data, pathless},
         {"5 GetLogicalDriveStringsW/ Access is denied.\r\n"}},
        {"no search",
         {{Call::FindFirstVolume, ERROR_ACCESS_DENIED}},
         0,
         {system},
         {"5 FindFirstVolumeW/ Access is denied.\r\n"}},
        {"no volume at all", {{Call::FindFirstVolume, ERROR_NO_MORE_FILES}}, 0, {system}, {}},
        {"the search broken off",
         {{Call::FindNextVolume, ERROR_INVALID_HANDLE}},
         0,
         {system},
         {"6 FindNextVolumeW/ The handle is invalid.\r\n"}},
        {"neither",
         {{Call::GetLogicalDriveStrings, ERROR_ACCESS_DENIED},
          {Call::FindFirstVolume, ERROR_ACCESS_DENIED}},
         -2,
         {},
         {"5 GetLogicalDriveStringsW/ Access is denied.\r\n",
          "5 FindFirstVolumeW/ Access is denied.\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakewin::resetFaults();
        describe();
        for (const auto& [failing, error] : c.failing) fakewin::failCall(failing, error);
        EXPECT_EQ(rows(false, c.status), c.rows);
        EXPECT_EQ(takeReports(), c.reports);
        EXPECT_EQ(fakewin::openHandleCount(), 0);
    }
}

// A letter list Windows misstates or writes in lower case: read within its
// buffer, each letter once.
TEST_F(VolumesTest, ALetterListIsReadWithinItsBufferAndEachLetterOnce) {
    addVolume(u"C:\\", volumeName(1)).label = u"System";
    // Every unit of the buffer written, and its whole length answered.
    state().rawDriveStrings = [](DWORD bufferLength, LPWSTR buffer) {
        for (DWORD i = 0; i < bufferLength; ++i) buffer[i] = i % 4 == 3 ? 0 : u"C:\\"[i % 4];
        return bufferLength;
    };
    EXPECT_EQ(rows(), std::vector<Row>{fixedRow(u"C:\\", volumeName(1))});
    const std::vector<std::string> reports = takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("122 GetLogicalDriveStringsW/", 0), 0u) << reports[0];

    // The same letter in both cases, the lower one after.
    fakewin::resetFaults();
    state().rawDriveStrings = [](DWORD bufferLength, LPWSTR buffer) -> DWORD {
        const std::u16string strings(u"C:\\\0c:\\\0\0", 9);
        if (bufferLength < strings.size()) return DWORD(strings.size());
        std::copy(strings.begin(), strings.end(), buffer);
        return DWORD(strings.size() - 1);
    };
    EXPECT_EQ(rows(), std::vector<Row>{fixedRow(u"C:\\", volumeName(1))});
    EXPECT_TRUE(takeReports().empty());
    EXPECT_EQ(fakewin::callCount(Call::GetDriveType), 1);
}

// The host refusing a row ends the listing with -2: a refused letter's
// volume is not asked about, and no volume is searched for; a refused
// volume's row ends the search, and the thread's error mode is put back.
TEST_F(VolumesTest, ARowTheHostRefusesEndsTheListingWithMinusTwo) {
    addVolume(u"C:\\", volumeName(1)).label = u"System";
    addVolume(u"D:\\", volumeName(2)).label = u"System";
    addVolume(u"", volumeName(3)).label = u"System";
    addVolume(u"", volumeName(4)).label = u"System";
    host.setFault(refhost::Fault::AddRowRefused, 0, refhost::FaultWhen::onlyCall(2));
    EXPECT_EQ(rows(false, -2), std::vector<Row>{fixedRow(u"C:\\", volumeName(1))});
    EXPECT_EQ(mediaPaths(), (std::vector<std::u16string>{volumeName(1), volumeName(1)}));
    EXPECT_EQ(fakewin::callCount(Call::FindFirstVolume), 0);

    fakewin::resetFaults();
    state().mediaQueries.clear();
    host.setFault(refhost::Fault::AddRowRefused, 0, refhost::FaultWhen::onlyCall(3));
    const std::vector<Row> expected = {fixedRow(u"C:\\", volumeName(1)),
                                       fixedRow(u"D:\\", volumeName(2))};
    EXPECT_EQ(rows(false, -2), expected);
    EXPECT_EQ(fakewin::callCount(Call::FindNextVolume),
              2);  // the refused row's volume was the third
    EXPECT_EQ(fakewin::callCount(Call::GetVolumePathNamesForVolumeName), 1);
    EXPECT_EQ(fakewin::openHandleCount(), 0);
    EXPECT_EQ(state().threadErrorMode, 0u);
    EXPECT_TRUE(changed_);
}

// --- Windows-fault walk ------------------------------------------------------

// Called wrongly -1, with an integer for the list 0, and Windows is asked
// nothing; else the model (volumes_model.h) says what each failure gives.
[[maybe_unused]] const bool kFaultWalkScenario = testing::registerFaultWalkScenario(
    "$getvolumes", [](testing::Scenario& s, const testing::MessageCase& c) {
        using testing::CallShape;
        if (c.shape == CallShape::NoParameters || c.shape == CallShape::OneTooMany) {
            return testing::expectResult(s, Cell{-1});
        }
        if (c.shape == CallShape::IntegerForList) return testing::expectResult(s, Cell{0});
        const bool networkSizes = c.flag(2);
        s.describeMachine = testing::describeVolumesWalkMachine;
        s.expect = [networkSizes](const std::optional<testing::Injection>& injection) {
            testing::describeVolumesWalkMachine();
            return testing::expectVolumes(injection, networkSizes);
        };
    });

}  // namespace
}  // namespace ludra
