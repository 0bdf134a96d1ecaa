#include "sysinfo/whole_text.h"

#include "glue/utf_buffers.h"

namespace ludra {
namespace {

// Room enough for most texts, so that a listing allocates once.
constexpr std::size_t kFirstRoom = 1024;
// A text longer than a 32-bit count is no text Windows gives.
constexpr std::size_t kMostUnits = 0x7FFFFFFF;

std::size_t unitCount(const char16_t* units) {
    std::size_t count = 0;
    while (units[count] != 0 && count < kMostUnits) ++count;
    return count;
}

}  // namespace

bool WholeTextWriter::write(RowWriter& row, std::int32_t column, const char16_t* units) {
    const std::size_t count = unitCount(units);
    if (!codePoints_.reserve(count > kFirstRoom ? count : kFirstRoom)) return false;
    const std::int32_t written =
        utf16ToUtf32(units, static_cast<std::int32_t>(count), codePoints_.data(),
                     static_cast<std::int32_t>(codePoints_.capacity()));
    row.setChars(column, codePoints_.data(), written);
    return true;
}

}  // namespace ludra
