// Native tests only: the library's module as the fake Windows knows it. The
// fake LoadStringW serves the strings of resources/strings.rc for exactly one
// module handle, kLibraryModule, which tests record as the library's own
// (ludra::recordModuleHandle keeps the first handle recorded in the process,
// so every test records this same one). Tests may change a string for a while;
// fakewin::callCount(Call::LoadString) counts the loads.
#pragma once

#include <cstdint>
#include <string_view>

namespace fakewin {

// Not a real address: a handle no test can mistake for another.
inline void* const kLibraryModule = reinterpret_cast<void*>(std::uintptr_t{0x4C0D0000});

// Makes string `number` load as `text` (UTF-16) until restoreStrings(); an
// empty text makes it load like a missing string, as Windows does.
void overrideString(std::uint16_t number, std::u16string_view text);

// Back to the strings of strings.rc, and no load set to hide.
void restoreStrings();

// Makes the `n`-th LoadStringW from now (1 = the next) load like a missing
// string, whichever number it asks for: one load of a string that a reply
// loads more than once.
void hideStringAtLoad(int n);

}  // namespace fakewin
