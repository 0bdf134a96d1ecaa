// Message numbers of the entry procedure, their fixed replies and their names.
//
// Four messages do no work and get a fixed reply; nothing more is known about
// what the host means by them, so they are named by the reply they get.
#pragma once

#include <cstdint>

namespace ludra {

enum Message : std::uint32_t {
    MSG_LIBRARY_NAME = 0x10000,
    MSG_CONSTANT_PREFIX = 0x30000,
    MSG_CONSTANTS = 0x60000,
    MSG_ANSWERED_525 = 0x90000,
    MSG_ANSWERED_1_A0000 = 0xA0000,
    MSG_CALL_FUNCTION = 0xC0000,
    MSG_RELEASE_RECORDS = 0xD0000,
    MSG_ANSWERED_65536 = 0x2E0000,
    MSG_ANSWERED_1_310000 = 0x310000,
    MSG_FUNCTIONS = 0x360000,
    MSG_OFFER_STRINGS = 0x540000,
};

// Messages below this number are window messages for the host's default procedure.
constexpr std::uint32_t kFirstLibraryMessage = 0x10000;

struct MessageName {
    Message message;
    const char* name;
};

// Every message the library answers other than by default, by name.
inline constexpr MessageName kMessageNames[] = {
    {MSG_LIBRARY_NAME, "MSG_LIBRARY_NAME"},
    {MSG_CONSTANT_PREFIX, "MSG_CONSTANT_PREFIX"},
    {MSG_CONSTANTS, "MSG_CONSTANTS"},
    {MSG_ANSWERED_525, "MSG_ANSWERED_525"},
    {MSG_ANSWERED_1_A0000, "MSG_ANSWERED_1_A0000"},
    {MSG_CALL_FUNCTION, "MSG_CALL_FUNCTION"},
    {MSG_RELEASE_RECORDS, "MSG_RELEASE_RECORDS"},
    {MSG_ANSWERED_65536, "MSG_ANSWERED_65536"},
    {MSG_ANSWERED_1_310000, "MSG_ANSWERED_1_310000"},
    {MSG_FUNCTIONS, "MSG_FUNCTIONS"},
    {MSG_OFFER_STRINGS, "MSG_OFFER_STRINGS"},
};

// The name of `message`, or null for a number the library gives no name.
constexpr const char* messageName(std::uint32_t message) {
    for (const MessageName& entry : kMessageNames) {
        if (entry.message == message) return entry.name;
    }
    return nullptr;
}

}  // namespace ludra
