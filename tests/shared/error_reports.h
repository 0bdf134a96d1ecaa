// The error reports the library makes, as a host receives them, for tests of
// both trees: the name of the Windows call that failed, "/ ", and the
// system's message for its code, at most 255 characters. Natively the
// message comes from the fake Windows, under Windows from the system.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_api.h"
#include "refhost/reference_host.h"
#include "tests/shared/text_conversion.h"

namespace ludra::testing {

// The system's message for `code`, asked for as the library asks for it
// (into 256 units: a longer message is none).
inline std::u32string systemMessage(DWORD code) {
    WCHAR message[256];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0x400, message, 256, nullptr);
    return toUtf32(std::basic_string_view<WCHAR>(message, length));
}

// The text of the report of `call` failing with `code`.
inline std::u32string reportText(std::u32string_view call, DWORD code) {
    return (std::u32string(call) + U"/ " + systemMessage(code)).substr(0, 255);
}

// Checks, as a fixture's TearDown does, that the host saw no breach of its
// contract and that every report it received carries the system's own
// message for its code after the name of the call.
inline void expectNoBreachAndSystemMessages(const refhost::ReferenceHost& host) {
    EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches();
    for (const auto& report : host.errorReports()) {
        const std::size_t separator = report.text.find(U"/ ");
        ASSERT_NE(separator, std::u32string::npos) << refhost::toUtf8(report.text);
        EXPECT_EQ(refhost::toUtf8(report.text),
                  refhost::toUtf8(reportText(report.text.substr(0, separator), report.code)));
    }
}

}  // namespace ludra::testing
