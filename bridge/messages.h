// Message numbers of the entry procedure and their fixed replies.
#pragma once

#include <cstdint>

namespace ludra {

enum Message : std::uint32_t {
    MSG_LIBRARY_NAME = 0x10000,
    MSG_CONSTANT_PREFIX = 0x30000,
    MSG_CONSTANTS = 0x60000,
    MSG_VERSION_QUERY = 0x90000,    // answered with a fixed number, no work
    MSG_SHUTDOWN_NOTICE = 0xA0000,  // answered with 1; tears nothing down
    MSG_CALL_FUNCTION = 0xC0000,
    MSG_RELEASE_RECORDS = 0xD0000,
    MSG_FLAGS_QUERY = 0x2E0000,  // answered with a fixed number, no work
    MSG_READY_QUERY = 0x310000,  // answered with 1, no work
    MSG_FUNCTIONS = 0x360000,
    MSG_OFFER_STRINGS = 0x540000,
};

// Messages below this number are window messages for the host's default procedure.
constexpr std::uint32_t kFirstLibraryMessage = 0x10000;

constexpr std::int64_t kVersionReply = 525;
constexpr std::int64_t kFlagsReply = 0x10000;

}  // namespace ludra
