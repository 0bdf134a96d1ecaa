#include "sysinfo/whole_text.h"

#include "glue/utf_buffers.h"

namespace ludra {
namespace {

// Room enough for most texts, so that a listing allocates once.
constexpr std::size_t kFirstRoom = 1024;
// The longest text a cell is given: 32,767 characters, the most a Windows
// string of a service's configuration holds; anything beyond is cut.
constexpr std::size_t kMostCharacters = 32767;
// Units looked at: every character of the longest text may be a pair.
constexpr std::size_t kMostUnits = 2 * kMostCharacters;

std::size_t unitCount(const char16_t* units) {
    std::size_t count = 0;
    while (units[count] != 0 && count < kMostUnits) ++count;
    return count;
}

}  // namespace

bool WholeTextWriter::write(RowWriter& row, std::int32_t column, const char16_t* units) {
    const std::size_t count = unitCount(units);
    if (!codePoints_.reserve(count > kFirstRoom ? count : kFirstRoom)) return false;
    const std::size_t room =
        codePoints_.capacity() < kMostCharacters ? codePoints_.capacity() : kMostCharacters;
    const std::int32_t written = utf16ToUtf32(units, static_cast<std::int32_t>(count),
                                              codePoints_.data(), static_cast<std::int32_t>(room));
    row.setChars(column, codePoints_.data(), written);
    return true;
}

}  // namespace ludra
