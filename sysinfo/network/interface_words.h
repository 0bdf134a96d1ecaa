// How an interface's type, operational status and hardware address read in
// a listing: a word for what scripts compare against, a number for what a
// later Windows may add.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ludra {

// The longest text of either word: "LowerLayerDown", or a number's 10 digits.
constexpr std::size_t kInterfaceWordUnits = 14;
using InterfaceWord = char16_t[kInterfaceWordUnits + 1];

// The IANA ifType: Ethernet (6), Wi-Fi (71), Loopback (24), Tunnel (131),
// PPP (23); any other as its number.
void interfaceTypeWord(std::uint32_t type, InterfaceWord& word);

// IF_OPER_STATUS: Up, Down, Testing, Unknown, Dormant, NotPresent,
// LowerLayerDown (1 to 7); any other as its number.
void operationalStatusWord(std::uint32_t status, InterfaceWord& word);

// The longest hardware address text: 32 bytes, "00-15-5D-...".
constexpr std::size_t kHardwareAddressUnits = 32 * 3 - 1;
using HardwareAddressText = char16_t[kHardwareAddressUnits + 1];

// `length` bytes (at most 32 read) as uppercase hexadecimal pairs joined by
// '-'; empty for none. Zero-terminates; returns the units written.
std::size_t formatHardwareAddress(const std::uint8_t* bytes, std::size_t length,
                                  HardwareAddressText& text);

}  // namespace ludra
