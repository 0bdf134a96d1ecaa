// The account that runs a process, as "DOMAIN\user" (or "user" for an
// account Windows names without a domain), from the user SID of the
// process's token. A listing meets the same few users over and over: each
// SID is looked up once per listing and its name (or its failure) kept, so
// that LookupAccountSidW, which may ask a domain controller, is not asked
// again for it.
#pragma once

#include <cstdint>

#include "platform/win_api.h"

namespace ludra {

// Longest "DOMAIN\user" kept: a DNS domain name and a user name of 256
// units each, the backslash between.
constexpr std::int32_t kAccountNameUnits = 2 * 256 + 1;

class AccountNames {
public:
    // The user of `process` (opened with query access): true with `name`
    // pointing at the account name (kept until the next call) and `count`
    // its units; false when it cannot be read, after reporting the failed
    // call unless the process may not be looked into (process_reading.h).
    // A SID no account has (or none can be named for now) gives its text,
    // S-1-5-21-...; a SID whose lookup failed otherwise is reported once and
    // then gives false.
    bool userOf(HANDLE process, const char16_t*& name, std::int32_t& count);

private:
    // The largest SID Windows has: 8 bytes of head and 15 sub-authorities.
    static constexpr std::size_t kMostSidBytes = 68;
    static constexpr int kEntries = 16;

    struct Entry {
        unsigned char sid[kMostSidBytes];
        std::size_t sidBytes;
        bool named;
        std::int32_t count;
        char16_t name[kAccountNameUnits];
    };

    Entry* find(const unsigned char* sid, std::size_t sidBytes);
    Entry& lookUp(const unsigned char* sid, std::size_t sidBytes);

    Entry entries_[kEntries];
    int used_ = 0;
    int nextReplaced_ = 0;  // when all are used, the oldest gives way
};

}  // namespace ludra
