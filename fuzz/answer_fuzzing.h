// What the fuzz targets that feed the parsers raw Windows answers share: the
// input read front to back (bytes missing at the end read as 0, so that a
// short input still makes a whole answer), pointers written as offsets into
// the block they belong to, the checks that a text lies inside what was
// given, and one library call's setting (a fresh fake machine, a primed
// reference host whose contract checks must stay quiet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/entry_procedure.h"
#include "bridge/messages.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_module.h"
#include "refhost/reference_host.h"

namespace fuzzing {

class AnswerInput {
public:
    AnswerInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::uint32_t word32() { return word16() | (std::uint32_t{word16()} << 16); }
    std::uint64_t word64() { return word32() | (std::uint64_t{word32()} << 32); }
    // One of `count` choices.
    std::uint32_t pick(std::uint32_t count) { return byte() % count; }

    // Copies up to `count` of the bytes left (no more than `room`) to `to`;
    // answers how many it copied.
    std::size_t copyTo(unsigned char* to, std::size_t count, std::size_t room) {
        std::size_t n = count < room ? count : room;
        if (n > size_ - at_) n = size_ - at_;
        if (n != 0) std::memcpy(to, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The size a "too small" answer says it needs for a call given `given`
// bytes: none, about as much, twice, a bound of the library's (`edge`) and
// one past it, or the most a size can say.
inline std::uint32_t sizeNeeded(AnswerInput& in, std::uint32_t given, std::uint32_t edge) {
    switch (in.pick(9)) {
        case 0: return 0;
        case 1: return given - 1;
        case 2: return given;
        case 3: return given + 1;
        case 4: return given + in.word16();
        case 5: return 2 * given;
        case 6: return edge;
        case 7: return edge + 1;
        default: return 0xFFFFFFFF;
    }
}

[[noreturn]] inline void fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// A pointer field of an answer as the input writes it: 0 stays null, a value
// whose upper half is 0 is a signed 32-bit offset from the start of `block`
// (inside it, at its edges, before or past it), any other value stays the
// wild address it is. Rewrites the 8 bytes at `field` in place.
inline void rebasePointer(unsigned char* field, const unsigned char* block) {
    std::uint64_t value;
    std::memcpy(&value, field, sizeof value);
    if (value == 0 || (value >> 32) != 0) return;
    const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block) +
                                   static_cast<std::uintptr_t>(static_cast<std::intptr_t>(offset));
    std::memcpy(field, &address, sizeof address);
}

// True when the `bytes` at `text` lie wholly inside the `size` bytes at
// `block`.
inline bool liesInside(const void* text, std::size_t bytes, const void* block, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    return at >= start && at - start <= size && size - (at - start) >= bytes;
}

// The zero-terminated UTF-16 text at `text` when it and its zero lie inside
// the block at an even address (read without reading outside); else null.
inline const char16_t* terminatedInside(const void* text, const void* block, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (text == nullptr || at % 2 != 0 || !liesInside(text, 0, block, size)) return nullptr;
    for (std::size_t offset = at - start; offset + 2 <= size; offset += 2) {
        char16_t unit;
        std::memcpy(&unit, static_cast<const unsigned char*>(block) + offset, sizeof unit);
        if (unit == 0) return static_cast<const char16_t*>(text);
    }
    return nullptr;
}

// One call of library code as a function makes it: a fresh fake machine and
// a reference host that has handed the library its tables, inside a message,
// so that what the parser reports reaches a host that checks it. finish()
// ends the message and fails on any breach the host recorded or any Windows
// handle left open.
class LibraryCall {
public:
    explicit LibraryCall(const char* target) : target_(target), host_(&LudraProc) {
        ludra::recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
        host_.primeLibrary();
        host_.beginMessage(ludra::MSG_CALL_FUNCTION);
    }

    void finish() {
        host_.endMessage();
        if (!host_.breaches().empty()) fail(target_, host_.describeBreaches().c_str());
        if (fakewin::openHandleCount() != 0) fail(target_, "a Windows handle was left open");
        if (fakewin::invalidCloseCount() != 0)
            fail(target_, "a handle was closed that was not open");
    }

private:
    const char* target_;
    ludra::refhost::ReferenceHost host_;
};

}  // namespace fuzzing
