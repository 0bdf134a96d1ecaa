// A volume's serial number as `vol` and `dir` show it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ludra {

// "XXXX-XXXX" and the terminating zero.
constexpr std::size_t kSerialNumberUnits = 10;

// Writes `serial` as its high and low 16 bits in four uppercase hexadecimal
// digits each, joined by '-' ("1234-ABCD"), into `text` (kSerialNumberUnits
// units) and zero-terminates it.
void formatSerialNumber(std::uint32_t serial, char16_t* text);

}  // namespace ludra
