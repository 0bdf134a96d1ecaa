// $getvolumes of the real LUDRA.dll against what the test asks Windows
// itself about each drive: its volume, type, label, serial number and space.
//
// The space is asked before and after the listing, and the listing's figures
// must lie between the two (give or take a few MB): other programs write to
// the same disks meanwhile. Under Wine the drives are C:\ (the prefix) and
// Z:\ (the Linux root), both on the Linux file system; Wine has been seen to
// refuse Z:\'s label and serial, which the row must then leave empty as the
// test's own question fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bridge/host_records.h"
#include "tests/shared/text_conversion.h"
#include "tests/windows/dll_fixture.h"

namespace ludra {
namespace {

using refhost::Cell;

constexpr std::int32_t kGetVolumes = 1011;
// What other programs may write or free on a disk between two questions.
constexpr std::int64_t kSlackMB = 16;

std::u32string text(const Cell& cell) {
    const auto* value = std::get_if<std::u32string>(&cell);
    return value != nullptr ? *value : U"";
}
std::optional<std::int64_t> number(const Cell& cell) {
    const auto* value = std::get_if<std::int32_t>(&cell);
    return value != nullptr ? std::optional<std::int64_t>(*value) : std::nullopt;
}
std::string utf8(const std::u32string& characters) {
    return refhost::toUtf8(characters);
}
std::wstring wide(const std::u32string& characters) {
    return std::wstring(characters.begin(), characters.end());  // roots and names are ASCII
}

const char32_t* typeWord(UINT type) {
    switch (type) {
        case DRIVE_REMOVABLE: return U"Removable";
        case DRIVE_FIXED: return U"Fixed";
        case DRIVE_REMOTE: return U"Network";
        case DRIVE_CDROM: return U"CDROM";
        case DRIVE_RAMDISK: return U"RAMDisk";
        default: return U"Unknown";
    }
}

struct Space {
    std::int64_t totalMB, freeMB, availableMB;
};

std::optional<Space> spaceOf(const std::wstring& root) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) return std::nullopt;
    return Space{std::int64_t(total.QuadPart >> 20), std::int64_t(free.QuadPart >> 20),
                 std::int64_t(available.QuadPart >> 20)};
}

// Between the two answers, give or take the slack.
void expectBetween(const std::optional<std::int64_t>& listed, std::int64_t before,
                   std::int64_t after, const char* what) {
    ASSERT_TRUE(listed) << what << " is empty";
    EXPECT_GE(*listed, std::min(before, after) - kSlackMB) << what;
    EXPECT_LE(*listed, std::max(before, after) + kSlackMB) << what;
}

std::vector<std::wstring> volumesWindowsKnows() {
    std::vector<std::wstring> names;
    wchar_t name[MAX_PATH + 1];
    const HANDLE search = FindFirstVolumeW(name, MAX_PATH + 1);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(name);
    while (FindNextVolumeW(search, name, MAX_PATH + 1));
    FindVolumeClose(search);
    return names;
}

class WindowsVolumesTest : public testing::LudraDllTest {
protected:
    std::vector<std::vector<Cell>> rows(bool networkSizes) {
        const HostValue list = host.makeList();
        const refhost::CallResult listed =
            host.call(kGetVolumes, {list, host.makeBool(networkSizes)});
        EXPECT_EQ(listed, (refhost::CallResult{1, Cell{std::int32_t{0}}, true}))
            << describe(listed);
        const refhost::ListSnapshot snapshot = host.readListOf(list);
        EXPECT_EQ(snapshot.columns.size(), 10u);
        return snapshot.rows;
    }
};

TEST_F(WindowsVolumesTest, EveryDriveAgreesWithWhatWindowsSaysOfIt) {
    wchar_t letters[128];
    const DWORD length = GetLogicalDriveStringsW(128, letters);
    ASSERT_GT(length, 0u);
    std::vector<std::wstring> roots;
    std::vector<std::optional<Space>> before;
    for (const wchar_t* at = letters; *at != 0; at += wcslen(at) + 1) {
        roots.emplace_back(at);
        before.push_back(spaceOf(at));
    }
    const DWORD modeBefore = GetThreadErrorMode();
    const std::vector<std::vector<Cell>> listed = rows(true);
    EXPECT_EQ(GetThreadErrorMode(), modeBefore) << "the thread's error mode was not put back";
    ASSERT_GE(listed.size(), roots.size());

    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::vector<Cell>& row = listed[i];
        const std::u32string root = text(row[0]);
        SCOPED_TRACE(utf8(root));
        ASSERT_EQ(wide(root), roots[i]) << "the letters come first, in order";
        const UINT type = GetDriveTypeW(roots[i].c_str());
        EXPECT_EQ(text(row[4]), typeWord(type));

        wchar_t volume[50];
        if (GetVolumeNameForVolumeMountPointW(roots[i].c_str(), volume, 50)) {
            EXPECT_EQ(wide(text(row[1])), volume);
        }
        wchar_t label[MAX_PATH + 1];
        wchar_t fileSystem[MAX_PATH + 1];
        DWORD serial = 0;
        if (GetVolumeInformationW(roots[i].c_str(), label, MAX_PATH + 1, &serial, nullptr, nullptr,
                                  fileSystem, MAX_PATH + 1)) {
            EXPECT_EQ(utf8(text(row[2])), utf8(testing::toUtf32(std::wstring_view(label))));
            EXPECT_EQ(utf8(text(row[3])), utf8(testing::toUtf32(std::wstring_view(fileSystem))));
            char expected[10];
            std::snprintf(expected, sizeof expected, "%04X-%04X", unsigned(serial >> 16),
                          unsigned(serial & 0xFFFF));
            EXPECT_EQ(utf8(text(row[9])), expected);
            EXPECT_EQ(number(row[5]), 1);
        } else {
            EXPECT_EQ(row[2], Cell{}) << "a label Windows does not give the test";
            EXPECT_EQ(row[9], Cell{});
        }
        const std::optional<Space> after = spaceOf(roots[i]);
        if (before[i] && after) {
            expectBetween(number(row[6]), before[i]->totalMB, after->totalMB, "TotalMB");
            expectBetween(number(row[7]), before[i]->freeMB, after->freeMB, "FreeMB");
            expectBetween(number(row[8]), before[i]->availableMB, after->availableMB,
                          "AvailableMB");
            EXPECT_EQ(number(row[5]), 1);
        }
    }
    const auto rootListed = [&](const wchar_t* root) {
        return std::find(roots.begin(), roots.end(), root) != roots.end();
    };
    EXPECT_TRUE(rootListed(L"C:\\"));
    // Each volume Windows knows is listed, and only once.
    for (const std::wstring& name : volumesWindowsKnows()) {
        const auto count = std::count_if(listed.begin(), listed.end(), [&](const auto& row) {
            return wide(text(row[1])) == name;
        });
        EXPECT_EQ(count, 1) << std::string(name.begin(), name.end());
    }
}

// Under Wine both drives are fixed disks of the Linux machine, so the flag
// changes nothing; what it keeps from a network drive is tested natively.
TEST_F(WindowsVolumesTest, WithoutNetworkSizesTheLocalDrivesAreStillSized) {
    for (const std::vector<Cell>& row : rows(false)) {
        SCOPED_TRACE(utf8(text(row[0])));
        if (text(row[4]) == U"Network") continue;
        EXPECT_TRUE(number(row[6]).has_value());
        EXPECT_LE(number(row[8]).value_or(0), number(row[6]).value_or(0));
    }
}

}  // namespace
}  // namespace ludra
