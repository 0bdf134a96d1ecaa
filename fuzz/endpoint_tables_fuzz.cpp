// The endpoint tables' reader (sysinfo/network/endpoint_tables.h) and the
// address texts over answers made of the input: each table's call answers
// "too small" with sizes needed that lie, then with a status and the input's
// bytes (row count included) and a size written that may be short of them,
// past them or past the block. Every row the reader yields must lie inside
// what Windows said it wrote and below the count, be read as written (the
// ports turned to host order), and each of its addresses' texts must fit
// the column and read back, by the C library's own parser, as the bytes and
// the scope it came from; whatever it reports must pass the reference
// host's checks.
//
// The input, read front to back (answer_fuzzing.h), for each of the four
// tables in turn: the number of "too small" answers (0-5), each one's size
// needed; the last answer's status, its written size, the number of bytes
// it copies and those bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/answer_fuzzing.h"
#include "sysinfo/network/address_text.h"
#include "sysinfo/network/endpoint_tables.h"

// The C library's parser, the reference the texts are read back by; after
// the project's own declarations, whose address families it would redefine.
#include <arpa/inet.h>

namespace {

constexpr const char* kTarget = "endpoint_tables_fuzz";

// A size needed that the reader takes for a broken answer rather than
// allocate for (sysinfo/network/endpoint_tables.cpp).
constexpr DWORD kPastLargestBlock = 256u * 1024 * 1024;

constexpr std::size_t kRowSizes[] = {24, 56, 12, 28};

struct LastAnswer {
    unsigned char* block = nullptr;
    DWORD length = 0;
    DWORD status = 0;
    DWORD written = 0;
};

DWORD lastStatus(fuzzing::AnswerInput& in) {
    static constexpr DWORD kStatuses[] = {NO_ERROR, NO_ERROR, NO_ERROR, ERROR_INVALID_PARAMETER,
                                          ERROR_NOT_SUPPORTED};
    return kStatuses[in.pick(std::size(kStatuses))];
}

DWORD writtenSize(fuzzing::AnswerInput& in, std::size_t copied, DWORD length) {
    const auto bytes = static_cast<DWORD>(copied);
    switch (in.pick(7)) {
        case 0: return 0;
        case 1: return bytes - 1;
        case 2: return bytes + 1;
        case 3: return length;
        case 4: return 0xFFFFFFFF;
        case 5: return in.word16();
        default: return bytes;
    }
}

std::uint16_t hostOrder(std::uint32_t port) {
    return static_cast<std::uint16_t>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}

// The text of an address must fit its column and parse back to its bytes and scope.
void checkAddress(const std::uint8_t (&bytes)[16], std::uint32_t scopeId, bool ipv6) {
    ludra::AddressText text;
    std::size_t length;
    if (ipv6) {
        length = ludra::formatIpv6Address(bytes, scopeId, text);
    } else {
        const std::uint8_t ipv4[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
        length = ludra::formatIpv4Address(ipv4, text);
    }
    if (length > ludra::kAddressTextUnits) fuzzing::fail(kTarget, "an address text too long");
    std::string ascii(text, text + length);
    std::string scope;
    if (const std::size_t percent = ascii.find('%'); percent != std::string::npos) {
        scope = ascii.substr(percent + 1);
        ascii.resize(percent);
    }
    if (scope != (ipv6 && scopeId != 0 ? std::to_string(scopeId) : std::string()))
        fuzzing::fail(kTarget, "a scope written other than it is");
    unsigned char parsed[16] = {};
    if (inet_pton(ipv6 ? AF_INET6 : AF_INET, ascii.c_str(), parsed) != 1 ||
        std::memcmp(parsed, bytes, ipv6 ? 16 : 4) != 0)
        fuzzing::fail(kTarget, "an address text that does not read back as its bytes");
}

// The row `index` the reader gave against the bytes Windows wrote there.
void checkRow(const LastAnswer& answer, ludra::EndpointTable table, std::uint32_t index,
              const ludra::Endpoint& endpoint) {
    const unsigned char* row = answer.block + 4 + index * kRowSizes[static_cast<int>(table)];
    const auto word = [row](std::size_t offset) {
        std::uint32_t value;
        std::memcpy(&value, row + offset, sizeof value);
        return value;
    };
    // Offsets of the local port and the owner in each row layout.
    static constexpr std::size_t kLocalPort[] = {8, 20, 4, 20};
    static constexpr std::size_t kOwner[] = {20, 52, 8, 24};
    const int kind = static_cast<int>(table);
    if (endpoint.localPort != hostOrder(word(kLocalPort[kind])) ||
        endpoint.processId != word(kOwner[kind]))
        fuzzing::fail(kTarget, "a row not read as it was written");
    const bool ipv6 = ludra::isIpv6Table(table);
    checkAddress(endpoint.localAddress, endpoint.localScopeId, ipv6);
    if (ludra::isTcpTable(table))
        checkAddress(endpoint.remoteAddress, endpoint.remoteScopeId, ipv6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::AnswerInput in(data, size);
    fuzzing::LibraryCall call(kTarget);

    int tooSmall = 0;
    LastAnswer answer;
    fakewin::machine().network.rawAnswer = [&](fakewin::Call, void* block, DWORD* length) -> DWORD {
        answer = LastAnswer{static_cast<unsigned char*>(block), block != nullptr ? *length : 0};
        if (tooSmall > 0 || block == nullptr) {
            --tooSmall;
            *length = fuzzing::sizeNeeded(in, *length, kPastLargestBlock);
            return ERROR_INSUFFICIENT_BUFFER;
        }
        answer.status = lastStatus(in);
        const std::size_t copied = in.copyTo(answer.block, in.word16(), answer.length);
        std::memset(answer.block + copied, 0, answer.length - copied);
        answer.written = writtenSize(in, copied, answer.length);
        *length = answer.written;
        return answer.status;
    };

    ludra::EndpointTableReader reader;
    for (const ludra::EndpointTable table : ludra::kEndpointTables) {
        tooSmall = static_cast<int>(in.pick(6));
        answer = LastAnswer{};
        const ludra::FillOutcome outcome = reader.read(table);
        if (outcome != ludra::FillOutcome::Filled) {
            if (reader.rowCount() != 0) fuzzing::fail(kTarget, "rows of a table that failed");
            continue;
        }
        if (answer.status != NO_ERROR) fuzzing::fail(kTarget, "a failed answer taken for a table");
        const DWORD bound = answer.written < answer.length ? answer.written : answer.length;
        DWORD count = 0;
        if (bound >= 4) std::memcpy(&count, answer.block, sizeof count);
        const std::size_t inside =
            bound >= 4 ? (bound - 4) / kRowSizes[static_cast<int>(table)] : 0;
        const std::size_t expected = count < inside ? count : inside;
        if (reader.rowCount() != expected)
            fuzzing::fail(kTarget, "rows other than those Windows wrote and counted");
        for (std::uint32_t i = 0; i < reader.rowCount(); ++i) {
            checkRow(answer, table, i, reader.row(i));
        }
    }
    call.finish();
    return 0;
}
