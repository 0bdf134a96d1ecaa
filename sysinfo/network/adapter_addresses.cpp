#include "sysinfo/network/adapter_addresses.h"

#include <cstring>

#include "platform/system32_calls.h"
#include "sysinfo/system_error.h"

namespace ludra {
namespace {

// What the listing shows: unicast addresses, gateways, DNS servers and the
// names; not the anycast and multicast addresses, the prefixes or WINS.
constexpr ULONG kFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_GATEWAYS;

// What Windows' documentation advises to start with: enough for most
// machines in one call.
constexpr ULONG kFirstGuess = 16 * 1024;
// More than any machine's answer could be: a bigger size asked for is taken
// for a broken answer rather than allocated.
constexpr ULONG kLargestBlock = 64u * 1024 * 1024;
// The first call and four more, as for the endpoint tables.
constexpr int kMostCalls = 5;

// The size of the next block after "too small" for `size` that said
// `needed`: that and a quarter more, or double when it said nothing useful;
// 0 past the bound.
ULONG nextBlockSize(ULONG size, ULONG needed) {
    std::uint64_t next = std::uint64_t{needed} + needed / 4;
    if (needed <= size) next = std::uint64_t{size} * 2;
    return next <= kLargestBlock ? static_cast<ULONG>(next) : 0;
}

// Offsets in a socket address: the family first, then an IPv4 address at 4,
// or an IPv6 address at 8 and its scope id at 24.
constexpr std::size_t kIpv4Bytes = 16;
constexpr std::size_t kIpv6Bytes = 28;

template <class Field>
Field fieldAt(const unsigned char* at) {
    Field field;
    std::memcpy(&field, at, sizeof field);
    return field;
}

}  // namespace

const unsigned char* AdapterWalk::inside(const void* at, std::size_t bytes) const {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const auto start = reinterpret_cast<std::uintptr_t>(block_);
    if (at == nullptr || block_ == nullptr || address < start) return nullptr;
    const std::uintptr_t offset = address - start;
    if (offset > size_ || size_ - offset < bytes) return nullptr;
    return block_ + offset;
}

AnswerText AdapterWalk::textAt(const void* at) const {
    const unsigned char* start = inside(at, 0);
    if (start == nullptr || reinterpret_cast<std::uintptr_t>(start) % alignof(char16_t) != 0) {
        return {};
    }
    const std::size_t room = (size_ - static_cast<std::size_t>(start - block_)) / 2;
    const auto* units = reinterpret_cast<const char16_t*>(start);
    for (std::size_t i = 0; i < room; ++i) {
        if (units[i] == 0) return {units, static_cast<std::int32_t>(i)};
    }
    return {};  // no zero inside: no text
}

void AdapterWalk::restart() {
    started_ = false;
    steps_ = 0;
    next_ = nullptr;
}

bool AdapterWalk::next(AdapterRecord& adapter) {
    const void* at = started_ ? next_ : block_;
    started_ = true;
    if (steps_ >= mostSteps()) return false;
    ++steps_;
    // The record's Length, then its link: the least a record can be.
    constexpr std::size_t kLeast = offsetof(IP_ADAPTER_ADDRESSES, AdapterName);
    const unsigned char* start = inside(at, kLeast);
    if (start == nullptr) return false;
    const std::size_t available = size_ - static_cast<std::size_t>(start - block_);
    std::size_t length = fieldAt<ULONG>(start);
    if (length < kLeast) return false;
    if (length > sizeof adapter.record) length = sizeof adapter.record;
    if (length > available) length = available;
    std::memset(&adapter.record, 0, sizeof adapter.record);
    std::memcpy(&adapter.record, start, length);
    next_ = adapter.record.Next;
    adapter.friendlyName = textAt(adapter.record.FriendlyName);
    adapter.description = textAt(adapter.record.Description);
    if (adapter.record.PhysicalAddressLength > MAX_ADAPTER_ADDRESS_LENGTH) {
        adapter.record.PhysicalAddressLength = 0;
    }
    return true;
}

const void* AdapterWalk::firstOf(const AdapterRecord& adapter, AddressChain chain) {
    switch (chain) {
        case AddressChain::Unicast: return adapter.record.FirstUnicastAddress;
        case AddressChain::Gateway: return adapter.record.FirstGatewayAddress;
        case AddressChain::DnsServer: return adapter.record.FirstDnsServerAddress;
    }
    return nullptr;
}

bool AdapterWalk::readAddress(const void* at, AddressChain chain, ChainAddress& address,
                              bool& usable, const void*& next) const {
    // Each record is its length, its link and its socket address; a unicast
    // record carries its prefix length further on.
    const std::size_t bytes = chain == AddressChain::Unicast
                                  ? offsetof(IP_ADAPTER_UNICAST_ADDRESS_LH, OnLinkPrefixLength) + 1
                                  : sizeof(IP_ADAPTER_GATEWAY_ADDRESS_LH);
    const unsigned char* record = inside(at, bytes);
    if (record == nullptr) return false;
    next = fieldAt<const void*>(record + offsetof(IP_ADAPTER_GATEWAY_ADDRESS_LH, Next));
    const auto socket =
        fieldAt<SOCKET_ADDRESS>(record + offsetof(IP_ADAPTER_GATEWAY_ADDRESS_LH, Address));
    address = {};
    usable = false;
    const auto length =
        static_cast<std::size_t>(socket.iSockaddrLength < 0 ? 0 : socket.iSockaddrLength);
    const unsigned char* sockaddr = inside(socket.lpSockaddr, kIpv4Bytes);
    if (sockaddr == nullptr || length < kIpv4Bytes) return true;
    const auto family = fieldAt<std::uint16_t>(sockaddr);
    if (family == AF_INET) {
        std::memcpy(address.bytes, sockaddr + 4, 4);
    } else if (family == AF_INET6 && length >= kIpv6Bytes && inside(sockaddr, kIpv6Bytes)) {
        address.ipv6 = true;
        std::memcpy(address.bytes, sockaddr + 8, 16);
        address.scopeId = fieldAt<std::uint32_t>(sockaddr + 24);
    } else {
        return true;
    }
    if (chain == AddressChain::Unicast) {
        address.prefixLength = record[offsetof(IP_ADAPTER_UNICAST_ADDRESS_LH, OnLinkPrefixLength)];
    }
    usable = true;
    return true;
}

FillOutcome AdapterAddresses::read() {
    answered_ = 0;
    ULONG size = block_ ? static_cast<ULONG>(block_.size()) : kFirstGuess;
    for (int call = 1;; ++call) {
        if (block_.size() < size) {
            block_ = HeapArray<unsigned char>(size);
            if (!block_) return FillOutcome::OutOfMemory;
        }
        const auto asked = static_cast<ULONG>(block_.size());
        ULONG answered = asked;
        const ULONG status = win::GetAdaptersAddresses(
            AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block_.get()),
            &answered);
        if (status == NO_ERROR) {
            answered_ = asked;
            return FillOutcome::Filled;
        }
        if (status == ERROR_NO_DATA) return FillOutcome::Filled;  // no adapter at all
        const ULONG next = nextBlockSize(asked, answered);
        if (status != ERROR_BUFFER_OVERFLOW || call == kMostCalls || next == 0) {
            SetLastError(status);
            reportSystemError(u"GetAdaptersAddresses");
            return FillOutcome::CouldNotList;
        }
        size = next;
    }
}

}  // namespace ludra
