// $dectohex(integer) -> text and $hextodec(text) -> integer.
//
//   $dectohex(255)          "ff"
//   $dectohex(-1)           "ffffffffffffffff" (the 64-bit two's complement)
//   $hextodec("0x1A")       26
//   $hextodec("  1f")       31 (leading white space skipped)
//   $hextodec("12zz")       18 (the first non-digit ends the number)
//   $hextodec("ffffffff")   -1 (32 bits, read as signed)
//   $hextodec("100000000")  -1 (too large: 0xFFFFFFFF)
//
// A wrong number of parameters gives $dectohex an empty text and $hextodec -1.
// Neither tests the parameter's type: the host converts the value it holds.
#include "glue/host_text.h"
#include "glue/utf_buffers.h"
#include "glue/value_handle.h"
#include "sysinfo/functions.h"
#include "sysinfo/numbers/hex_conversion.h"

namespace ludra {

void decToHex(const ScriptCall& call, ScriptResult& result) {
    if (call.paramCount != 1) return;
    const ValueHandle number(call.params[0]->value);
    char16_t digits[kHex64Room];
    formatHex64(std::int64_t{number.GetLong()}, digits);
    HostTextBuffer<80> text;
    appendText(*result.text, assignUtf16(text, digits));
}

void hexToDec(const ScriptCall& call, ScriptResult& result) {
    if (call.paramCount != 1) {
        result.integer = kParamError;
        return;
    }
    HostTextBuffer<80> text;
    initText(text);
    const ValueHandle source(call.params[0]->value);
    source.GetText(*text);
    source.NoteTextRead();
    const Utf16Buffer units(*text);
    result.integer = static_cast<std::int32_t>(parseHex32(units.units()));
}

}  // namespace ludra
