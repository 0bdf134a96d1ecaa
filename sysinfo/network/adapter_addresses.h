// The adapters' names, addresses, gateways, DNS servers and DHCP as
// GetAdaptersAddresses gives them: records chained by pointers, with their
// texts and addresses, in one block the caller gives.
//
// The reader asks with the flags that leave out what $getnetworkadapters
// does not show (anycast and multicast addresses) and takes in the gateways;
// GetAdaptersAddresses reads what the machine is configured with and asks
// no DNS server anything. An adapter can appear between the answer that
// gave the size and the next call, so the reader asks again, with room to
// spare, a bounded number of times.
//
// The walk trusts no pointer: a record, a text or an address is read only
// when it lies wholly inside the block (a text with its zero), each record
// is copied out before it is read, and a chain is followed at most as many
// steps as records could fit in the block, so a chain that loops ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/heap_block.h"
#include "platform/win_api.h"
#include "sysinfo/list_parameter.h"

namespace ludra {

// A text of the answer: `units` UTF-16 units before its zero; none when the
// answer gave no text or one that does not lie inside the block.
struct AnswerText {
    const char16_t* units = nullptr;
    std::int32_t count = 0;
};

// What one adapter record says, copied out; a field beyond the record's
// Length (an older Windows' shorter record) reads 0.
struct AdapterRecord {
    IP_ADAPTER_ADDRESSES record;
    AnswerText friendlyName;
    AnswerText description;
};

// One address of a chain: its family (AF_INET or AF_INET6), its bytes in
// network order (IPv4 the first four), its scope and, for a unicast
// address, its prefix length.
struct ChainAddress {
    bool ipv6 = false;
    std::uint8_t bytes[16] = {};
    std::uint32_t scopeId = 0;
    std::uint8_t prefixLength = 0;
};

enum class AddressChain { Unicast, Gateway, DnsServer };

// Walks one answer of `size` bytes at `block`.
class AdapterWalk {
public:
    AdapterWalk(const unsigned char* block, std::size_t size) : block_(block), size_(size) {}

    // The next adapter; false after the last. Starts from the first adapter
    // again after restart().
    bool next(AdapterRecord& adapter);
    void restart();

    // Calls `take(const ChainAddress&)` for each readable address of
    // `adapter`'s `chain`, in the answer's order; an address of another
    // family or too short for its own is passed over.
    template <class Take>
    void forEachAddress(const AdapterRecord& adapter, AddressChain chain, Take&& take) const {
        ChainAddress address;
        bool usable = false;
        const void* at = firstOf(adapter, chain);
        for (std::size_t step = 0;
             step < mostSteps() && readAddress(at, chain, address, usable, at); ++step) {
            if (usable) take(address);
        }
    }

private:
    static const void* firstOf(const AdapterRecord& adapter, AddressChain chain);
    // More records than the block could hold: a chain that loops ends.
    std::size_t mostSteps() const { return size_ / 16; }
    // Reads the record at `at` into `address` (`usable` false when its
    // socket address cannot be read) and gives the next in `next`; false
    // when there is no record or it lies outside.
    bool readAddress(const void* at, AddressChain chain, ChainAddress& address, bool& usable,
                     const void*& next) const;
    // `bytes` at `at`, inside the block; else null.
    const unsigned char* inside(const void* at, std::size_t bytes) const;
    AnswerText textAt(const void* at) const;

    const unsigned char* block_;
    std::size_t size_;
    const void* next_ = nullptr;
    bool started_ = false;
    std::size_t steps_ = 0;
};

// Reads the answer into a block of its own.
class AdapterAddresses {
public:
    // Filled: its adapters can be walked (none when Windows has none);
    // CouldNotList after reporting the failed call ("GetAdaptersAddresses"),
    // also when the answer kept outgrowing its block; OutOfMemory when no
    // block could be had.
    FillOutcome read();

    AdapterWalk walk() const { return {block_.get(), answered_}; }

private:
    HeapArray<unsigned char> block_;
    std::size_t answered_ = 0;
};

}  // namespace ludra
