// The fake LoadStringW: serves the library's string table, generated from
// resources/strings.rc, for the fake library module, with Windows' rules: a
// string is cut to bufferMax - 1 units and zero-terminated, the answer is the
// number of units delivered, and a missing string answers 0.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "fakewin/fake_module.h"
#include "fakewin/fault_points.h"
#include "platform/native_windows.h"
#include "resources/string_table.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

constexpr DWORD kErrorResourceDataNotFound = 1812;  // not a module with resources
constexpr DWORD kErrorResourceNameNotFound = 1814;  // no string block holds the number

// Strings tests changed; an empty text hides the table's string.
std::map<std::uint16_t, std::u16string>& overrides() {
    static std::map<std::uint16_t, std::u16string> changed;
    return changed;
}

std::u16string_view findString(std::uint16_t number) {
    const auto& changed = overrides();
    if (const auto found = changed.find(number); found != changed.end()) return found->second;
    for (const auto& entry : ludra::resources::tableStrings()) {
        if (entry.number == number) return entry.text;
    }
    return {};
}

// Windows keeps strings in blocks of 16 and reports an error only when the
// whole block is missing; a missing string in a present block answers 0 quietly.
bool blockExists(std::uint16_t number) {
    const int block = number / 16;
    for (const auto& entry : ludra::resources::tableStrings()) {
        if (entry.number / 16 == block) return true;
    }
    for (const auto& [changed, text] : overrides()) {
        if (changed / 16 == block && !text.empty()) return true;
    }
    return false;
}

int loadsUntilHidden = 0;  // 0: no load is hidden

}  // namespace

void overrideString(std::uint16_t number, std::u16string_view text) {
    overrides()[number] = std::u16string(text);
}

void restoreStrings() {
    overrides().clear();
    loadsUntilHidden = 0;
}

void hideStringAtLoad(int n) {
    loadsUntilHidden = n;
}

}  // namespace fakewin

extern "C" int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    std::uint32_t error = 0;
    if (fakewin::shouldFail(fakewin::Call::LoadString, error)) {
        SetLastError(error);
        return 0;
    }
    if (instance != static_cast<HINSTANCE>(fakewin::kLibraryModule)) {
        SetLastError(fakewin::kErrorResourceDataNotFound);
        return 0;
    }
    if (buffer == nullptr || bufferMax < 0) return 0;

    const auto number = static_cast<std::uint16_t>(id & 0xFFFF);  // Windows reads the low word
    const bool hidden = fakewin::loadsUntilHidden > 0 && --fakewin::loadsUntilHidden == 0;
    const std::u16string_view text = hidden ? std::u16string_view{} : fakewin::findString(number);
    if (text.empty()) {
        if (!fakewin::blockExists(number)) {
            SetLastError(fakewin::kErrorResourceNameNotFound);
            return 0;
        }
        if (bufferMax > 0) buffer[0] = 0;
        return 0;
    }
    if (bufferMax == 0) {
        // Windows then hands out a read-only pointer to the string itself.
        const WCHAR* start = text.data();
        std::memcpy(static_cast<void*>(buffer), &start, sizeof start);
        return static_cast<int>(text.size());
    }
    const std::size_t units = std::min<std::size_t>(text.size(), std::size_t(bufferMax) - 1);
    std::copy_n(text.data(), units, buffer);
    buffer[units] = 0;
    return static_cast<int>(units);
}
