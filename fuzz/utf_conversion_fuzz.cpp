// The UTF-16/UTF-32 conversions and assignUtf16 against a plain decoder and
// encoder written here from the rules, independently of the library's code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/host_records.h"
#include "glue/host_text.h"
#include "glue/utf_buffers.h"

namespace {

// Decodes until the room is full or a unit breaks the surrogate rules.
std::vector<char32_t> referenceDecode(const std::vector<char16_t>& units, std::size_t room) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    // `room` counts code points, not units, so a surrogate pair uses up one place.
    while (i < units.size() && out.size() < room) {
        const unsigned unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.push_back(unit);
            i += 1;
        } else if (unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            // The pair 0xD83D 0xDE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
            out.push_back(0x10000 + (unit - 0xD800) * 0x400 + (units[i + 1] - 0xDC00));
            i += 2;
        } else {
            // A low surrogate on its own, or a high one with no low one behind it, ends the
            // decoding; what came before it is kept.
            break;
        }
    }
    return out;
}

// Surrogate values in the input pass through as single units, because only the size is tested. The
// largest pair comes from 0x10FFFF: 0xD800 + 0x3FF = 0xDBFF, then 0xDC00 + 0x3FF = 0xDFFF.
std::vector<char16_t> referenceEncode(const std::vector<char32_t>& codePoints) {
    std::vector<char16_t> out;
    for (const char32_t c : codePoints) {
        if (c <= 0xFFFF) {
            out.push_back(char16_t(c));
        } else if (c <= 0x10FFFF) {
            out.push_back(char16_t(0xD800 + (c - 0x10000) / 0x400));
            out.push_back(char16_t(0xDC00 + (c - 0x10000) % 0x400));
        } else {
            // Values past 0x10FFFF have no UTF-16 form and count as one unit of value 1; raw fuzz
            // data reaches this branch often.
            out.push_back(1);
        }
    }
    return out;
}

// Aborts instead of using assert, so the checks still work in a build with NDEBUG.
void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Ranges from 0 to 255 * 16 + 255 = 4335, so both tiny rooms and rooms beyond 255 occur.
    const std::size_t room = data[0] * 16u + data[1];
    data += 2;
    size -= 2;

    // An odd last byte is dropped. The bytes are copied because `data` need not be aligned for
    // char16_t.
    std::vector<char16_t> units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);

    // utf16ToUtf32 with a room of its own.
    std::vector<char32_t> converted(room + 1, 0xFFFFFFFF);
    const std::int32_t written = ludra::utf16ToUtf32(units.data(), std::int32_t(units.size()),
                                                     converted.data(), std::int32_t(room));
    const std::vector<char32_t> expected = referenceDecode(units, room);
    // A negative count would become a huge size_t and fail here, before it is used as an index
    // below.
    check(std::size_t(written) == expected.size());
    check(std::equal(expected.begin(), expected.end(), converted.begin()));
    check(converted[std::size_t(written)] == 0xFFFFFFFF);  // nothing written past the count

    // assignUtf16 reads up to the first zero unit and cuts at the capacity.
    std::vector<char16_t> terminated(units);
    terminated.push_back(0);
    // Keeps the low eight bits: a room of 300 becomes a capacity of 44, which always fits the
    // 255-character buffer.
    const auto capacity = static_cast<std::uint8_t>(room);
    ludra::HostTextBuffer<255> text;
    ludra::assignUtf16(*text, capacity, terminated.data());
    std::vector<char16_t> beforeZero(units.begin(),
                                     std::find(units.begin(), units.end(), char16_t{0}));
    const std::vector<char32_t> assigned = referenceDecode(beforeZero, capacity);
    const std::int32_t length = text->length;
    check(std::size_t(length) == assigned.size());
    for (std::size_t i = 0; i < assigned.size(); ++i)
        check(ludra::characterAt(*text, i) == assigned[i]);

    // utf32ToUtf16 over arbitrary 32-bit values, starting on the inline room.
    std::vector<char32_t> codePoints(size / 4);
    // The same bytes are read again as 32-bit values, with up to three left over at the end.
    if (!codePoints.empty()) std::memcpy(codePoints.data(), data, codePoints.size() * 4);
    ludra::Utf16Buffer buffer;
    const std::int32_t unitCount = ludra::utf32ToUtf16(
        codePoints.data(), std::int32_t(codePoints.size()), buffer, ludra::kInlineUnits);
    const std::vector<char16_t> encoded = referenceEncode(codePoints);
    check(std::size_t(unitCount) == encoded.size() && buffer.count() == unitCount);
    check(std::equal(encoded.begin(), encoded.end(), buffer.units()));
    // Exactly kInlineUnits units must still fit inline; one more must have moved to the heap.
    check(buffer.onHeap() == (encoded.size() > std::size_t(ludra::kInlineUnits)));
    return 0;
}
