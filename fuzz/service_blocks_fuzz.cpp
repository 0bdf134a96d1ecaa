// The readers of the service manager's blocks over blocks made of the input:
// an enumeration read page by page (sysinfo/services/enumeration_pages.h),
// its entries in either listing's layout, and then a few services'
// configurations read through one ServiceConfigReader, as
// $getservicedetails reads them (sysinfo/services/service_config.h), through
// the fake QueryServiceConfigW and QueryServiceConfig2W. Each answer is the
// input's bytes with its pointers rebased inside the buffer, at its edges or
// outside it, with or without terminators (a filler byte may cover the rest
// of the buffer), entry counts and sizes needed that lie, and the errors a
// service manager gives. Every name and text a reader yields must be the one
// the block points to, lying with its zero inside that block; a text that
// does is yielded, not hidden; and whatever is reported must pass the
// reference host's checks.
//
// The input, read front to back (answer_fuzzing.h): the entry layout; per
// enumeration call its answer (kind, size needed, entries returned, filler,
// the bytes); then the number of configurations read and per query call its
// answer (kind, size needed, filler, the bytes). The pointers of each answer
// are written as rebasePointer() reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/answer_fuzzing.h"
#include "refhost/code_scope.h"
#include "sysinfo/services/enumeration_pages.h"
#include "sysinfo/services/service_config.h"

namespace {

constexpr const char* kTarget = "service_blocks_fuzz";

// More calls than this and the enumeration is answered complete: the
// library's own bound (EnumerationPages::kMostCalls) is far beyond what an
// input can script, and each page may hold 256 KB.
constexpr int kMostScriptedCalls = 48;

constexpr DWORD kErrors[] = {ERROR_ACCESS_DENIED,
                             ERROR_INVALID_PARAMETER,
                             ERROR_INVALID_LEVEL,
                             ERROR_INSUFFICIENT_BUFFER,
                             ERROR_MORE_DATA,
                             1060,   // the service does not exist
                             1072,   // the service is marked for deletion
                             15100,  // the description's resource file is gone
                             2,
                             1813,
                             1814,
                             317,
                             1168};

// Writes an answer's bytes at the start of `buffer`: with a filler that is
// not 0, the whole buffer is covered with it first (texts without a zero);
// with 0 the rest keeps what it held. Answers the bytes copied.
std::size_t writeBlock(fuzzing::AnswerInput& in, unsigned char* buffer, DWORD size) {
    const std::uint8_t filler = in.byte();
    if (filler != 0) std::memset(buffer, filler, size);
    return in.copyTo(buffer, in.word16(), size);
}

void rebaseWithin(unsigned char* buffer, std::size_t copied, std::size_t offset) {
    if (copied >= offset + 8) fuzzing::rebasePointer(buffer + offset, buffer);
}

// A text a reader yielded for the pointer at `offset` of `block`: the very
// text pointed to when it and its zero lie inside the block, else empty.
void checkText(const char16_t* yielded, const unsigned char* block, std::size_t size,
               std::size_t offset, const char* what) {
    const void* pointed;
    std::memcpy(&pointed, block + offset, sizeof pointed);
    const char16_t* expected = fuzzing::terminatedInside(pointed, block, size);
    if (expected != nullptr ? yielded != expected : yielded == nullptr || yielded[0] != 0)
        fuzzing::fail(kTarget, what);
}

// --- The enumeration -------------------------------------------------------------

// Both layouts begin with the two names.
constexpr std::size_t kServiceName = offsetof(ENUM_SERVICE_STATUSW, lpServiceName);
constexpr std::size_t kDisplayName = offsetof(ENUM_SERVICE_STATUSW, lpDisplayName);
static_assert(kServiceName == offsetof(ENUM_SERVICE_STATUS_PROCESSW, lpServiceName) &&
              kDisplayName == offsetof(ENUM_SERVICE_STATUS_PROCESSW, lpDisplayName));

struct PageAnswer {
    const unsigned char* buffer;
    DWORD size;
    DWORD returned;
};

void readEnumeration(fuzzing::AnswerInput& in) {
    const std::size_t entrySize =
        in.pick(2) == 0 ? sizeof(ENUM_SERVICE_STATUSW) : sizeof(ENUM_SERVICE_STATUS_PROCESSW);
    std::vector<PageAnswer> answers;
    ludra::EnumerationPages pages(entrySize);
    const ludra::PagingOutcome outcome = pages.read(
        [&](unsigned char* buffer, DWORD size, DWORD* needed, DWORD* returned, DWORD* resume) {
            const ludra::refhost::OutsideLibraryScope windowsCode;
            const std::uint8_t kind =
                answers.size() < kMostScriptedCalls ? static_cast<std::uint8_t>(in.pick(4)) : 0;
            *needed = fuzzing::sizeNeeded(in, size, ludra::kMostAnswerBytes);
            const std::uint8_t count = in.byte();
            *returned = count < 0xF0 ? count % 16 : in.word32();
            const std::size_t copied = writeBlock(in, buffer, size);
            for (std::size_t i = 0; i < *returned && (i + 1) * entrySize <= copied; ++i) {
                rebaseWithin(buffer, copied, i * entrySize + kServiceName);
                rebaseWithin(buffer, copied, i * entrySize + kDisplayName);
            }
            *resume += *returned;
            answers.push_back({buffer, size, *returned});
            if (kind == 0) return TRUE;
            SetLastError(kind == 3 ? kErrors[in.pick(std::size(kErrors))] : ERROR_MORE_DATA);
            return FALSE;
        });
    if (outcome != ludra::PagingOutcome::Complete) return;
    for (const ludra::EnumerationPage* page = pages.first(); page != nullptr; page = page->next) {
        // The answer that filled this page: the last one given its block
        // (a block discarded earlier may have had the same address).
        const PageAnswer* answer = nullptr;
        for (const PageAnswer& a : answers) {
            if (a.buffer == page->block()) answer = &a;
        }
        if (answer == nullptr || answer->size != page->blockSize)
            fuzzing::fail(kTarget, "a page no answer filled");
        if (page->count > answer->returned || page->count > page->blockSize / entrySize)
            fuzzing::fail(kTarget, "a page with more entries than were delivered or fit");
        for (DWORD i = 0; i < page->count; ++i) {
            const unsigned char* entry = page->entry(i, entrySize);
            const std::size_t at = static_cast<std::size_t>(entry - page->block());
            const WCHAR* serviceName;
            const WCHAR* displayName;
            std::memcpy(&serviceName, entry + kServiceName, sizeof serviceName);
            std::memcpy(&displayName, entry + kDisplayName, sizeof displayName);
            checkText(page->name(serviceName), page->block(), page->blockSize, at + kServiceName,
                      "a service name not the one its page holds");
            checkText(page->name(displayName), page->block(), page->blockSize, at + kDisplayName,
                      "a display name not the one its page holds");
        }
    }
}

// --- The configurations ----------------------------------------------------------

// The pointers of a configuration.
constexpr std::size_t kBinaryPath = offsetof(QUERY_SERVICE_CONFIGW, lpBinaryPathName);
constexpr std::size_t kAccount = offsetof(QUERY_SERVICE_CONFIGW, lpServiceStartName);
constexpr std::size_t kConfigPointers[] = {
    kBinaryPath, offsetof(QUERY_SERVICE_CONFIGW, lpLoadOrderGroup),
    offsetof(QUERY_SERVICE_CONFIGW, lpDependencies), kAccount,
    offsetof(QUERY_SERVICE_CONFIGW, lpDisplayName)};

// Where each level's last answer that succeeded was written.
struct Answered {
    const unsigned char* buffer = nullptr;
    DWORD size = 0;
};

void readConfigurations(fuzzing::AnswerInput& in) {
    fakewin::FakeService service;
    service.name = service.displayName = u"Fuzzed";
    fakewin::serviceManager().services.push_back(service);
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) fuzzing::fail(kTarget, "the service manager did not open");

    Answered answered[4];  // by level: 0 the configuration, 1 the description
    fakewin::machine().serviceConfigs.rawAnswer = [&](DWORD level, unsigned char* buffer,
                                                      DWORD size, DWORD* bytesNeeded) -> BOOL {
        const std::uint8_t kind = static_cast<std::uint8_t>(in.pick(4));
        if (kind == 2) {
            *bytesNeeded = fuzzing::sizeNeeded(in, size, 1024 * 1024);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        if (kind == 3) {
            SetLastError(kErrors[in.pick(std::size(kErrors))]);
            return FALSE;
        }
        const std::size_t copied = writeBlock(in, buffer, size);
        if (level == 0) {
            for (const std::size_t offset : kConfigPointers) rebaseWithin(buffer, copied, offset);
        } else if (level == SERVICE_CONFIG_DESCRIPTION) {
            rebaseWithin(buffer, copied, offsetof(SERVICE_DESCRIPTIONW, lpDescription));
        }
        if (level < std::size(answered)) answered[level] = {buffer, size};
        return TRUE;
    };

    ludra::ServiceConfigReader reader;
    for (int services = 1 + static_cast<int>(in.pick(3)); services > 0; --services) {
        answered[0] = answered[SERVICE_CONFIG_DESCRIPTION] = Answered{};
        ludra::ServiceConfiguration configuration;
        if (reader.read(manager, u"Fuzzed", configuration) !=
            ludra::ServiceConfigReader::Read::Done)
            fuzzing::fail(kTarget, "a configuration ran out of memory");
        if (configuration.known) {
            const Answered& config = answered[0];
            if (config.buffer == nullptr) fuzzing::fail(kTarget, "a configuration never answered");
            checkText(configuration.binaryPath, config.buffer, config.size, kBinaryPath,
                      "a binary path not the one its block holds");
            checkText(configuration.account, config.buffer, config.size, kAccount,
                      "an account not the one its block holds");
        }
        if (configuration.descriptionKnown) {
            const Answered& description = answered[SERVICE_CONFIG_DESCRIPTION];
            if (description.buffer == nullptr)
                fuzzing::fail(kTarget, "a description never answered");
            checkText(configuration.description, description.buffer, description.size,
                      offsetof(SERVICE_DESCRIPTIONW, lpDescription),
                      "a description not the one its block holds");
        }
    }
    CloseServiceHandle(manager);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::AnswerInput in(data, size);
    fuzzing::LibraryCall call(kTarget);
    readEnumeration(in);
    readConfigurations(in);
    call.finish();
    return 0;
}
