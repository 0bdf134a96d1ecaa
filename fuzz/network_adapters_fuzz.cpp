// The two answers $getnetworkadapters reads, made of the input: the
// adapters' answer (sysinfo/network/adapter_addresses.h) answers "too small"
// with sizes needed that lie, then a status and the input's bytes, in which
// the pointer fields of the records the input places are offsets into the
// block (answer_fuzzing.h), so that chains point anywhere: inside, at the
// edges, outside, into themselves. Every text the walk yields must lie
// inside the block with its zero and hold none before it; every address
// must fit its text; a chain that loops must end. The interface table
// (sysinfo/network/interface_table.h) answers rows of the input's bytes:
// every name read from a row must end inside its field, and its sample
// must find each interface it was taken of.
//
// The input, read front to back: the number of "too small" answers (0-5),
// each one's size needed; the last answer's status, the number of bytes it
// copies and those bytes, the number of records placed (0-7) and each one's
// kind and offset; then the table's row count (0-3) and each row's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/answer_fuzzing.h"
#include "sysinfo/network/adapter_addresses.h"
#include "sysinfo/network/address_text.h"
#include "sysinfo/network/interface_table.h"
#include "sysinfo/network/traffic_sample.h"

namespace {

constexpr const char* kTarget = "network_adapters_fuzz";

// A size needed that the reader takes for a broken answer rather than
// allocate for (sysinfo/network/adapter_addresses.cpp).
constexpr std::uint32_t kPastLargestBlock = 64u * 1024 * 1024;

// The pointer fields of each kind of record, by offset.
constexpr std::size_t kAdapterPointers[] = {8, 24, 48, 64, 72, 208};
constexpr std::size_t kAddressPointers[] = {8, 16};

ULONG lastStatus(fuzzing::AnswerInput& in) {
    static constexpr ULONG kStatuses[] = {NO_ERROR, NO_ERROR, NO_ERROR, ERROR_NO_DATA,
                                          ERROR_INVALID_PARAMETER};
    return kStatuses[in.pick(std::size(kStatuses))];
}

void placeRecords(fuzzing::AnswerInput& in, unsigned char* block, std::size_t length) {
    const auto rebase = [&](std::size_t at, const std::size_t* fields, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (at + fields[i] + 8 <= length) fuzzing::rebasePointer(block + at + fields[i], block);
        }
    };
    rebase(0, kAdapterPointers, std::size(kAdapterPointers));
    for (std::uint32_t records = in.pick(8); records > 0; --records) {
        const bool adapter = in.pick(2) == 0;
        const std::size_t at = std::size_t{in.word16()} / 8 * 8;
        if (adapter) {
            rebase(at, kAdapterPointers, std::size(kAdapterPointers));
        } else {
            rebase(at, kAddressPointers, std::size(kAddressPointers));
        }
    }
}

void checkText(const ludra::AnswerText& text, const unsigned char* block, std::size_t size) {
    if (text.units == nullptr) {
        if (text.count != 0) fuzzing::fail(kTarget, "a count without a text");
        return;
    }
    const std::size_t bytes = (std::size_t(text.count) + 1) * sizeof(char16_t);
    if (!fuzzing::liesInside(text.units, bytes, block, size))
        fuzzing::fail(kTarget, "a text that does not lie inside the answer");
    if (fuzzing::terminatedInside(text.units, block, size) != text.units)
        fuzzing::fail(kTarget, "a text without its zero inside the answer");
    for (std::int32_t i = 0; i < text.count; ++i) {
        if (text.units[i] == 0) fuzzing::fail(kTarget, "a text cut short of its zero");
    }
    if (text.units[text.count] != 0) fuzzing::fail(kTarget, "a text read past its zero");
}

void checkAddress(const ludra::ChainAddress& address) {
    ludra::AddressText text;
    const std::uint8_t ipv4[4] = {address.bytes[0], address.bytes[1], address.bytes[2],
                                  address.bytes[3]};
    const std::size_t length = address.ipv6
                                   ? ludra::formatIpv6Address(address.bytes, address.scopeId, text)
                                   : ludra::formatIpv4Address(ipv4, text);
    if (length > ludra::kAddressTextUnits || text[length] != 0)
        fuzzing::fail(kTarget, "an address text too long");
}

void walkAdapters(const ludra::AdapterWalk& answer, const unsigned char* block, std::size_t size) {
    ludra::AdapterWalk walk = answer;
    ludra::AdapterRecord adapter;
    std::size_t adapters = 0;
    while (walk.next(adapter)) {
        if (++adapters > size) fuzzing::fail(kTarget, "a chain of adapters that does not end");
        checkText(adapter.friendlyName, block, size);
        checkText(adapter.description, block, size);
        if (adapter.record.PhysicalAddressLength > MAX_ADAPTER_ADDRESS_LENGTH)
            fuzzing::fail(kTarget, "a hardware address longer than its field");
        for (const ludra::AddressChain chain :
             {ludra::AddressChain::Unicast, ludra::AddressChain::Gateway,
              ludra::AddressChain::DnsServer}) {
            std::size_t addresses = 0;
            walk.forEachAddress(adapter, chain, [&](const ludra::ChainAddress& address) {
                if (++addresses > size) fuzzing::fail(kTarget, "a chain that does not end");
                checkAddress(address);
            });
        }
    }
}

void readTable(fuzzing::AnswerInput& in) {
    std::vector<MIB_IF_ROW2>& rows = fakewin::machine().interfaces.table;
    rows.clear();
    for (std::uint32_t count = in.pick(4); count > 0; --count) {
        MIB_IF_ROW2 row;
        std::memset(&row, 0, sizeof row);
        in.copyTo(reinterpret_cast<unsigned char*>(&row), sizeof row, sizeof row);
        rows.push_back(row);
    }
    ludra::InterfaceTable table;
    if (!table.read()) fuzzing::fail(kTarget, "a table answered not read");
    for (std::uint32_t i = 0; i < table.rowCount(); ++i) {
        const MIB_IF_ROW2& row = table.row(i);
        if (ludra::fieldUnits(row.Alias) > IF_MAX_STRING_SIZE ||
            ludra::fieldUnits(row.Description) > IF_MAX_STRING_SIZE)
            fuzzing::fail(kTarget, "a name read past its field");
    }
    const ludra::TrafficSampleOwner sample = ludra::sampleTraffic(table);
    if (!sample) fuzzing::fail(kTarget, "no sample of a table");
    for (std::uint32_t i = 0; i < table.rowCount(); ++i) {
        if (sample->find(table.row(i).InterfaceLuid.Value) == nullptr)
            fuzzing::fail(kTarget, "an interface its own sample does not find");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::AnswerInput in(data, size);
    fuzzing::LibraryCall call(kTarget);

    int tooSmall = static_cast<int>(in.pick(6));
    unsigned char* answered = nullptr;
    std::size_t answeredLength = 0;
    ULONG status = NO_ERROR;
    fakewin::machine().interfaces.rawAdapters = [&](void* block, ULONG* length) -> ULONG {
        if (tooSmall > 0 || block == nullptr) {
            --tooSmall;
            *length = fuzzing::sizeNeeded(in, *length, kPastLargestBlock);
            return ERROR_BUFFER_OVERFLOW;
        }
        answered = static_cast<unsigned char*>(block);
        answeredLength = *length;
        status = lastStatus(in);
        const std::size_t copied = in.copyTo(answered, in.word16(), *length);
        std::memset(answered + copied, 0, *length - copied);
        placeRecords(in, answered, *length);
        return status;
    };

    ludra::AdapterAddresses addresses;
    if (addresses.read() == ludra::FillOutcome::Filled && answered != nullptr &&
        status == NO_ERROR) {
        walkAdapters(addresses.walk(), answered, answeredLength);
    }
    readTable(in);
    call.finish();
    return 0;
}
