#include "sysinfo/processes/account_names.h"

#include <cstring>

#include "sysinfo/processes/process_reading.h"
#include "sysinfo/processes/sid_text.h"
#include "sysinfo/win_handles.h"

namespace ludra {
namespace {

// TOKEN_USER: the SID's address, then its attributes; Windows writes the SID
// behind it in the same block.
constexpr DWORD kTokenBlockBytes = 128;
constexpr std::size_t kTokenUserBytes = 16;
constexpr std::size_t kSidHeadBytes = 8;
constexpr std::uint8_t kSidRevision = 1;
constexpr std::uint8_t kMostSubAuthorities = 15;
constexpr DWORD kNameRoom = 257;
static_assert(kSidTextUnits <= kAccountNameUnits, "a SID's text fits where a name does");

struct TokenHandleKind {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { CloseHandle(handle); }
};
using TokenHandle = UniqueWinHandle<TokenHandleKind>;

// The bytes of the SID the token block holds, or 0 when it does not lie,
// whole and well-formed, inside what Windows wrote.
std::size_t sidInBlock(const unsigned char* block, DWORD written, const unsigned char*& sid) {
    if (written > kTokenBlockBytes || written < kTokenUserBytes + kSidHeadBytes) return 0;
    std::uintptr_t address = 0;
    std::memcpy(&address, block, sizeof address);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (address < start || address - start > written - kSidHeadBytes) return 0;
    sid = reinterpret_cast<const unsigned char*>(address);
    if (sid[0] != kSidRevision || sid[1] > kMostSubAuthorities) return 0;
    const std::size_t bytes = kSidHeadBytes + 4 * std::size_t{sid[1]};
    return written - (address - start) >= bytes ? bytes : 0;
}

}  // namespace

bool AccountNames::userOf(HANDLE process, const char16_t*& name, std::int32_t& count) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) {
        reportUnlessUnreadable(u"OpenProcessToken", process);
        return false;
    }
    const TokenHandle token(rawToken);
    alignas(8) unsigned char block[kTokenBlockBytes];
    DWORD written = 0;
    if (!GetTokenInformation(token.get(), TokenUser, block, sizeof block, &written)) {
        reportUnlessUnreadable(u"GetTokenInformation", process);
        return false;
    }
    const unsigned char* sid = nullptr;
    const std::size_t sidBytes = sidInBlock(block, written, sid);
    if (sidBytes == 0) return false;

    Entry* entry = find(sid, sidBytes);
    if (entry == nullptr) entry = &lookUp(sid, sidBytes);
    if (!entry->named) return false;
    name = entry->name;
    count = entry->count;
    return true;
}

AccountNames::Entry* AccountNames::find(const unsigned char* sid, std::size_t sidBytes) {
    for (int i = 0; i < used_; ++i) {
        Entry& entry = entries_[i];
        if (entry.sidBytes == sidBytes && std::memcmp(entry.sid, sid, sidBytes) == 0) return &entry;
    }
    return nullptr;
}

AccountNames::Entry& AccountNames::lookUp(const unsigned char* sid, std::size_t sidBytes) {
    int slot = used_;
    if (used_ < kEntries) {
        ++used_;
    } else {
        slot = nextReplaced_;
        nextReplaced_ = (nextReplaced_ + 1) % kEntries;
    }
    Entry& entry = entries_[slot];
    std::memcpy(entry.sid, sid, sidBytes);
    entry.sidBytes = sidBytes;
    entry.named = false;
    entry.count = 0;

    char16_t user[kNameRoom];
    char16_t domain[kNameRoom];
    DWORD userUnits = kNameRoom;
    DWORD domainUnits = kNameRoom;
    SID_NAME_USE use = SidTypeUser;
    if (!LookupAccountSidW(nullptr, const_cast<unsigned char*>(entry.sid), win::wide(user),
                           &userUnits, win::wide(domain), &domainUnits, &use)) {
        // An account no one can name now (a deleted user; a domain account
        // while the domain cannot be asked) is shown as its SID, as Windows'
        // own tools show it, and nothing failed.
        const DWORD error = GetLastError();
        if (error == ERROR_NONE_MAPPED || error == ERROR_TRUSTED_RELATIONSHIP_FAILURE) {
            entry.count = formatSidText(entry.sid, sidBytes, entry.name);
            entry.named = true;
        } else {
            reportUnlessUnreadable(u"LookupAccountSidW");
        }
        return entry;
    }
    // On success the counts are the units written, without the terminator;
    // they are bounded all the same.
    if (userUnits >= kNameRoom) userUnits = kNameRoom - 1;
    if (domainUnits >= kNameRoom) domainUnits = kNameRoom - 1;
    std::int32_t at = 0;
    if (domainUnits > 0) {
        std::memcpy(entry.name, domain, domainUnits * sizeof(char16_t));
        at = static_cast<std::int32_t>(domainUnits);
        entry.name[at++] = u'\\';
    }
    std::memcpy(entry.name + at, user, userUnits * sizeof(char16_t));
    entry.count = at + static_cast<std::int32_t>(userUnits);
    entry.named = true;
    return entry;
}

}  // namespace ludra
