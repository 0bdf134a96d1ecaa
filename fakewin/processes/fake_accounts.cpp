// Fake tokens and account names: OpenProcessToken through a process handle
// with query rights, GetTokenInformation(TokenUser) with the described
// user's SID, LookupAccountSidW from the described accounts.
#include <cstring>
#include <memory>

#include "fakewin/processes/fake_processes.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Plays the steps from a process to its account name: openToken turns a process handle into a
// token handle, tokenInformation gives the SID scripted for that process, and lookUpSid finds the
// SID among machine().details.accounts. Each step checks its fault point first and reports failure
// as FALSE with a last error. The exported functions open an OutsideLibraryScope and run the steps
// inside failingOnNoMemory.
constexpr std::size_t kTokenUserBytes = 16;

// Keeps the process id, not its details, so tokenInformation reads the details as they stand when
// it is called, not as they were when the token was opened.
struct TokenObject {
    DWORD processId;
};

BOOL openToken(HANDLE process, DWORD access, HANDLE* token) {
    if (failsWithLastError(Call::OpenProcessToken)) return FALSE;
    const OpenedProcess* object = queryableProcess(process);
    // Sets no error of its own here; the last error is whatever queryableProcess left.
    if (object == nullptr) return FALSE;
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FakeProcessDetails& details = detailsOf(object->processId);
    // Exact match: TOKEN_QUERY combined with any other right is refused too, so code that starts
    // asking for more access fails here.
    if (access != TOKEN_QUERY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (details.tokenError != 0) {
        SetLastError(details.tokenError);
        return FALSE;
    }
    *token = openHandle(HandleKind::Other,
                        std::make_shared<TokenObject>(TokenObject{object->processId}));
    return TRUE;
}

BOOL tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, void* information,
                      DWORD length, DWORD* returnLength) {
    if (failsWithLastError(Call::GetTokenInformation)) return FALSE;
    // Tokens share HandleKind::Other, so the payload type is asked for as well as the kind.
    const auto* object = handlePayload<TokenObject>(token, HandleKind::Other);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const FakeProcessDetails& details = detailsOf(object->processId);
    if (informationClass != TokenUser || returnLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Comes before the size is worked out, so a scripted error leaves *returnLength untouched.
    if (details.tokenInformationError != 0) {
        SetLastError(details.tokenInformationError);
        return FALSE;
    }
    // The SID follows the fixed part in the same block: a 12-byte SID needs 16 + 12 = 28 bytes.
    // The size is reported on success as well as on shortage, which allows a first call with no
    // block.
    const std::size_t needed = kTokenUserBytes + details.userSid.size();
    *returnLength = static_cast<DWORD>(needed);
    if (information == nullptr || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* block = static_cast<unsigned char*>(information);
    std::memset(block, 0, kTokenUserBytes);
    // The pointer stored at the start leads into the caller's own block, so the SID lives only as
    // long as that block and a copy of the block elsewhere still points to the old one.
    const auto sid = reinterpret_cast<std::uintptr_t>(block + kTokenUserBytes);
    std::memcpy(block, &sid, sizeof sid);
    std::memcpy(block + kTokenUserBytes, details.userSid.data(), details.userSid.size());
    return TRUE;
}

// Writes `text` and its terminator when `room` (units) holds them; always
// leaves in `room` the units the text needs (with its terminator) or wrote.
bool putName(const std::u16string& text, WCHAR* into, DWORD* room) {
    // Three letters need 4 units: with room for 4 they are written and `room` becomes 3, and with
    // room for 3 nothing is written and `room` becomes 4.
    const DWORD need = static_cast<DWORD>(text.size() + 1);
    if (into == nullptr || *room < need) {
        *room = need;
        return false;
    }
    std::memcpy(into, text.data(), text.size() * 2);
    into[text.size()] = 0;
    *room = need - 1;
    return true;
}

BOOL lookUpSid(const void* sid, WCHAR* name, DWORD* nameUnits, WCHAR* domain, DWORD* domainUnits,
               SID_NAME_USE* use) {
    if (failsWithLastError(Call::LookupAccountSid)) return FALSE;
    if (sid == nullptr || nameUnits == nullptr || domainUnits == nullptr || use == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const unsigned char*>(sid);
    // A SID gives its own length: 8 fixed bytes, then 4 for each subauthority, counted in byte 1.
    // One subauthority makes 12 bytes, five make 28. The caller's SID must be readable for that
    // length.
    const std::size_t sidBytes = 8 + 4 * std::size_t{bytes[1]};
    for (const FakeAccount& account : machine().details.accounts) {
        // Sizes are compared first so that memcmp stays inside the account's bytes. The first
        // match decides, so a later account with the same SID is not reached.
        if (account.sid.size() != sidBytes || std::memcmp(account.sid.data(), sid, sidBytes) != 0) {
            continue;
        }
        if (account.lookupError != 0) {
            SetLastError(account.lookupError);
            return FALSE;
        }
        const DWORD nameRoom = *nameUnits;
        const DWORD domainRoom = *domainUnits;
        // Strictly greater leaves a unit for the terminator: a 3-letter user needs room for 4.
        const bool nameFits = nameRoom > account.user.size();
        const bool domainFits = domainRoom > account.domain.size();
        // Both rooms are judged before anything is written, so if either is short the caller
        // learns both sizes from one call and neither name is copied.
        if (!nameFits || !domainFits) {
            *nameUnits = static_cast<DWORD>(account.user.size() + 1);
            *domainUnits = static_cast<DWORD>(account.domain.size() + 1);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        putName(account.user, name, nameUnits);
        putName(account.domain, domain, domainUnits);
        *use = SidTypeUser;
        return TRUE;
    }
    // Reached only when no account has this SID; an empty account list ends here too.
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
}

}  // namespace
}  // namespace fakewin

extern "C" {

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(
        FALSE, [&] { return fakewin::openToken(process, desiredAccess, token); });
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD informationLength, PDWORD returnLength) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    return fakewin::failingOnNoMemory(FALSE, [&] {
        return fakewin::tokenInformation(token, informationClass, information, informationLength,
                                         returnLength);
    });
}

BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameUnits,
                       LPWSTR domainName, LPDWORD domainUnits, PSID_NAME_USE use) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    // Refused before lookUpSid runs, so such a call does not reach the LookupAccountSid fault
    // point.
    if (systemName != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);  // only the local machine is described
        return FALSE;
    }
    return fakewin::failingOnNoMemory(FALSE, [&] {
        return fakewin::lookUpSid(sid, name, nameUnits, domainName, domainUnits, use);
    });
}

}  // extern "C"
