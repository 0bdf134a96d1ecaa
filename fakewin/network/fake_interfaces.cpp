// The fake interfaces: GetIfTable2, FreeMibTable and GetAdaptersAddresses
// from machine().interfaces.
#include "fakewin/network/fake_interfaces.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "fakewin/fake_machine.h"
#include "refhost/code_scope.h"

namespace fakewin {
namespace {

// Answers GetIfTable2 and GetAdaptersAddresses from the scripted state in machine().interfaces,
// and builds the rows and addresses a test puts there. Both calls check their fault point first
// and run the answered hook last, so a change made in the hook shows from the next call on. An
// adapter answer takes two passes over the same list: adaptersBytes sizes the block, then layOut
// fills it through Layout, so the two must count the same pieces. A GetIfTable2 block belongs to
// the caller until FreeMibTable, and tablesHeld counts the ones still out.
NetworkInterfaces& interfaces() {
    return machine().interfaces;
}

constexpr std::size_t kSocketBytes = 32;  // room for either family, aligned

// Counts the terminator too: a text of 2 units takes (2 + 1) * 2 = 6 bytes.
std::size_t textBytes(const std::u16string& text) {
    return (text.size() + 1) * sizeof(char16_t);
}

// Next multiple of 8, leaving multiples as they are: 13 gives 20 / 8 * 8 = 16, and 16 gives 23 / 8
// * 8 = 16.
std::size_t roundUp(std::size_t bytes) {
    return (bytes + 7) / 8 * 8;
}

// Must add up to what Layout consumes for the same adapters. Record sizes are summed as they are
// while take() rounds them up, so the total relies on each record's size being a multiple of 8.
// Add a term here for anything new that layOut writes.
std::size_t adaptersBytes(const std::vector<FakeAdapter>& adapters) {
    std::size_t bytes = 0;
    for (const FakeAdapter& adapter : adapters) {
        bytes += sizeof(IP_ADAPTER_ADDRESSES);
        bytes += adapter.unicast.size() * (sizeof(IP_ADAPTER_UNICAST_ADDRESS_LH) + kSocketBytes);
        bytes += adapter.gateways.size() * (sizeof(IP_ADAPTER_GATEWAY_ADDRESS_LH) + kSocketBytes);
        bytes +=
            adapter.dnsServers.size() * (sizeof(IP_ADAPTER_DNS_SERVER_ADDRESS_XP) + kSocketBytes);
        // Each text is rounded by itself, as text() does. Texts of 1 and 2 units need 4 and 6
        // bytes and take 8 + 8 = 16; rounding their sum once would not always match.
        bytes += roundUp(textBytes(adapter.friendlyName)) + roundUp(textBytes(adapter.description));
    }
    return bytes;
}

// Lays the answer out from `at` on, as Windows does: everything in the block.
class Layout {
public:
    // Keeps a cursor but no end, so the caller must already have compared the block with
    // adaptersBytes.
    explicit Layout(unsigned char* block) : at_(block) {}

    template <class Record>
    Record* take() {
        // Hands out the bytes without setting them. Fields the caller leaves alone are zero only
        // because layOut clears the block first.
        auto* record = reinterpret_cast<Record*>(at_);
        at_ += roundUp(sizeof(Record));
        return record;
    }
    WCHAR* text(const std::u16string& text) {
        auto* units = reinterpret_cast<WCHAR*>(at_);
        // c_str() supplies the terminator that textBytes counts, so an empty text still gives a
        // valid pointer to an empty string and uses 8 bytes.
        std::memcpy(units, text.c_str(), textBytes(text));
        at_ += roundUp(textBytes(text));
        return units;
    }
    // Writes a socket address by byte offset: the family first, then an IPv4 address at 4, or an
    // IPv6 address at 8 with its scope at 24. The slot is 32 bytes for both families, while the
    // length given is that of the real structure, 16 or 28. The port stays zero from the cleared
    // block.
    SOCKET_ADDRESS socket(const FakeAddress& address) {
        unsigned char* bytes = at_;
        at_ += kSocketBytes;
        const std::uint16_t family = address.ipv6 ? AF_INET6 : AF_INET;
        std::memcpy(bytes, &family, sizeof family);
        if (address.ipv6) {
            std::memcpy(bytes + 8, address.bytes.data(), 16);
            std::memcpy(bytes + 24, &address.scopeId, 4);
        } else {
            std::memcpy(bytes + 4, address.bytes.data(), 4);
        }
        return {reinterpret_cast<SOCKADDR*>(bytes), address.ipv6 ? 28 : 16};
    }

private:
    unsigned char* at_;
};

template <class Record>
Record* chain(Layout& layout, const std::vector<FakeAddress>& addresses) {
    Record* first = nullptr;
    // Points at the pointer to fill next, first the head and then each record's Next, so the list
    // keeps the order of the addresses with no special case for the first. With no addresses the
    // head stays null.
    Record** link = &first;
    for (const FakeAddress& address : addresses) {
        Record* record = layout.take<Record>();
        record->Length = sizeof(Record);
        record->Address = layout.socket(address);
        // Of the record types used here only the unicast one takes the prefix length; if constexpr
        // keeps this access out of the gateway and DNS instantiations.
        if constexpr (std::is_same_v<Record, IP_ADAPTER_UNICAST_ADDRESS_LH>) {
            record->OnLinkPrefixLength = address.prefixLength;
        }
        *link = record;
        link = &record->Next;
    }
    return first;
}

void layOut(const std::vector<FakeAdapter>& adapters, unsigned char* block, std::size_t bytes) {
    // Clearing first is what ends the lists: the last adapter's Next and the last Next of each
    // address chain are never written.
    std::memset(block, 0, bytes);
    Layout layout(block);
    IP_ADAPTER_ADDRESSES* previous = nullptr;
    for (const FakeAdapter& adapter : adapters) {
        // All adapter records are taken before any address or text, so the first one lies at the
        // start of the block, where the caller and the second pass expect it.
        auto* record = layout.take<IP_ADAPTER_ADDRESSES>();
        if (previous != nullptr) previous->Next = record;
        previous = record;
        record->Length = sizeof(IP_ADAPTER_ADDRESSES);
        record->IfIndex = adapter.index;
        record->Luid.Value = adapter.luid;
        record->PhysicalAddressLength = static_cast<ULONG>(adapter.hardwareAddress.size());
        // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
        if (!adapter.hardwareAddress.empty()) {
            std::memcpy(record->PhysicalAddress, adapter.hardwareAddress.data(),
                        adapter.hardwareAddress.size());
        }
        record->Flags = adapter.dhcp ? IP_ADAPTER_DHCP_ENABLED : 0;
        record->Mtu = adapter.mtu;
        record->IfType = adapter.type;
        record->OperStatus = adapter.operStatus;
        record->TransmitLinkSpeed = adapter.transmitSpeed;
        record->ReceiveLinkSpeed = adapter.receiveSpeed;
    }
    // The addresses and texts after the records, adapter by adapter.
    auto* record = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block);
    // Walks the records through Next in step with the adapters, which the first pass linked in the
    // same order. After the last adapter record becomes null and the loop ends with it.
    for (const FakeAdapter& adapter : adapters) {
        record->FirstUnicastAddress = chain<IP_ADAPTER_UNICAST_ADDRESS_LH>(layout, adapter.unicast);
        record->FirstGatewayAddress =
            chain<IP_ADAPTER_GATEWAY_ADDRESS_LH>(layout, adapter.gateways);
        record->FirstDnsServerAddress =
            chain<IP_ADAPTER_DNS_SERVER_ADDRESS_XP>(layout, adapter.dnsServers);
        record->FriendlyName = layout.text(adapter.friendlyName);
        record->Description = layout.text(adapter.description);
        record = record->Next;
    }
}

ULONG answerAdapters(ULONG family, ULONG flags, PVOID reserved, PIP_ADAPTER_ADDRESSES block,
                     PULONG size) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    NetworkInterfaces& state = interfaces();
    // Takes *size now, because a block too small makes the call overwrite it with the size needed.
    AdaptersCall logged{family, flags, block != nullptr, size != nullptr ? *size : 0, 0};
    std::uint32_t error = 0;
    // The order of the cases matters: a scripted failure wins over everything, and rawAdapters
    // comes before the parameter checks, so it also answers families those checks would refuse.
    if (shouldFail(Call::GetAdaptersAddresses, error)) {
        logged.answer = error;
    } else if (state.rawAdapters && size != nullptr) {
        logged.answer = state.rawAdapters(block, size);
    } else if (size == nullptr || reserved != nullptr ||
               (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
        logged.answer = ERROR_INVALID_PARAMETER;
    } else if (state.adapters.empty()) {
        logged.answer = ERROR_NO_DATA;
    } else {
        const std::size_t needed = adaptersBytes(state.adapters);
        // A null block is the size query. One byte short is refused as well, so layOut runs only
        // when the whole answer fits.
        if (block == nullptr || *size < needed) {
            *size = static_cast<ULONG>(needed);
            logged.answer = ERROR_BUFFER_OVERFLOW;
        } else {
            // Passes the size needed, not the caller's, so bytes past the answer are left
            // untouched.
            layOut(state.adapters, reinterpret_cast<unsigned char*>(block), needed);
            logged.answer = NO_ERROR;
        }
    }
    logCall(state.adaptersCalls, logged);
    // Runs after the answer is laid out and logged, so the hook cannot alter the answer just
    // given.
    if (state.answered) state.answered(Call::GetAdaptersAddresses);
    return logged.answer;
}

DWORD answerTable(PMIB_IF_TABLE2* table) {
    const ludra::refhost::OutsideLibraryScope fakeWindowsCode;
    NetworkInterfaces& state = interfaces();
    std::uint32_t error = 0;
    DWORD answer = NO_ERROR;
    if (shouldFail(Call::GetIfTable2, error)) {
        answer = error;
    } else if (table == nullptr) {
        answer = ERROR_INVALID_PARAMETER;
    } else {
        const std::size_t rows = state.table.size();
        // Makes room for one row even when there are none, so that the block covers the one row
        // MIB_IF_TABLE2 itself declares. NumEntries still says 0.
        auto* block = new unsigned char[offsetof(MIB_IF_TABLE2, Table) +
                                        (rows == 0 ? 1 : rows) * sizeof(MIB_IF_ROW2)];
        auto* answered = reinterpret_cast<MIB_IF_TABLE2*>(block);
        answered->NumEntries = static_cast<ULONG>(rows);
        if (rows != 0) std::memcpy(answered->Table, state.table.data(), rows * sizeof(MIB_IF_ROW2));
        *table = answered;
        ++state.tablesHeld;
    }
    if (state.answered) state.answered(Call::GetIfTable2);
    return answer;
}

}  // namespace

FakeAddress ipv4Address(Ipv4Bytes bytes, std::uint8_t prefixLength) {
    FakeAddress address;
    // Fills the first four bytes only; the others stay zero and ipv6 stays false, which makes
    // Layout::socket read just those four.
    std::memcpy(address.bytes.data(), bytes.data(), bytes.size());
    address.prefixLength = prefixLength;
    return address;
}

FakeAddress ipv6Address(Ipv6Bytes bytes, DWORD scopeId, std::uint8_t prefixLength) {
    return {true, bytes, scopeId, prefixLength};
}

MIB_IF_ROW2 interfaceRow(ULONG index, ULONG64 luid, const std::u16string& alias,
                         const std::u16string& description, ULONG type,
                         const std::vector<std::uint8_t>& hardwareAddress) {
    // Zeroes the row, so counters and speeds a test does not set read as 0.
    MIB_IF_ROW2 row{};
    row.InterfaceLuid.Value = luid;
    row.InterfaceIndex = index;
    // Alias and description, with their terminators, must fit the row's fixed arrays, and the
    // hardware address must fit PhysicalAddress.
    std::memcpy(row.Alias, alias.c_str(), textBytes(alias));
    std::memcpy(row.Description, description.c_str(), textBytes(description));
    row.PhysicalAddressLength = static_cast<ULONG>(hardwareAddress.size());
    if (!hardwareAddress.empty()) {
        std::memcpy(row.PhysicalAddress, hardwareAddress.data(), hardwareAddress.size());
    }
    row.Mtu = 1500;
    row.Type = type;
    row.OperStatus = 1;
    return row;
}

}  // namespace fakewin

using namespace fakewin;

extern "C" {

DWORD GetIfTable2(PMIB_IF_TABLE2* table) {
    return failingOnNoMemory<DWORD>(ERROR_NOT_ENOUGH_MEMORY, [&] { return answerTable(table); });
}

void FreeMibTable(PVOID memory) {
    // Null returns before the count changes, so tablesHeld drops only for a real block.
    if (memory == nullptr) return;
    // Must stay delete[] on unsigned char, the type answerTable allocated the block as.
    delete[] static_cast<unsigned char*>(memory);
    --interfaces().tablesHeld;
}

ULONG GetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved,
                           PIP_ADAPTER_ADDRESSES addresses, PULONG size) {
    return failingOnNoMemory<ULONG>(ERROR_NOT_ENOUGH_MEMORY, [&] {
        return answerAdapters(family, flags, reserved, addresses, size);
    });
}

}  // extern "C"
