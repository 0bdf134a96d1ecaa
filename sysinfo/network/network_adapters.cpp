// $getnetworkadapters(list, [integer intervalMs], [string name])
//
// Fills `list` with one row per network interface of the machine, with its
// addresses and its traffic, and returns 0; with a name given and not
// empty, only the interface of that Name (case folded). Columns, in order:
//
//   1 InterfaceIndex         integer  the interface's index
//   2 Name                   text     the friendly name: Ethernet, Wi-Fi, lo
//   3 Description            text     the adapter's description
//   4 Type                   text     Ethernet, Wi-Fi, Loopback, Tunnel, PPP,
//                                     or the IANA ifType number
//   5 Status                 text     Up, Down, Testing, Unknown, Dormant,
//                                     NotPresent, LowerLayerDown
//   6 MacAddress             text     00-15-5D-01-02-03; empty when none
//   7 Ipv4Addresses          text     address/prefix, ';' between them
//   8 Ipv6Addresses          text     the same, written as $getconnections
//                                     writes IPv6 addresses
//   9 Gateways               text     addresses, ';' between them
//  10 DnsServers             text     addresses, ';' between them
//  11 DhcpEnabled            integer  1 or 0
//  12 Mtu                    integer  bytes; empty when above 2147483647
//  13 ReceiveLinkSpeedMbps   text     whole Mb/s, decimal; empty when Windows
//  14 TransmitLinkSpeedMbps  text     does not know it
//  15 BytesReceived          text     decimal, since the interface came up
//  16 BytesSent              text
//  17 PacketsReceived        text     decimal, unicast and other
//  18 PacketsSent            text
//  19 ReceiveErrors          text     decimal
//  20 SendErrors             text
//  21 ReceiveDiscards        text
//  22 SendDiscards           text
//  23 ReceiveKBps            integer  KB (1024 bytes) a second over the interval
//  24 SendKBps               integer
//
// Names are cut at 255 characters (Windows allows 256); an address column
// holds as many whole addresses as fit in 4095 characters.
//
// A host integer holds 32 bits, and a 10 Gb/s link passes 2^31 KB in under
// an hour and 2^31 packets in minutes: every count and link speed is the
// decimal text of Windows' 64-bit figure, never cut or wrapped. A rate is
// at most 2147483647 KB/s.
//
// The rows come from two answers: the interface table (GetIfTable2: the
// counters, taken at one moment, the speeds, status, type, hardware address
// and MTU) and the adapters' addresses (GetAdaptersAddresses: the names,
// addresses, gateways, DNS servers, DHCP), matched by LUID. The rows follow
// the table (filter drivers' interfaces left out: they repeat their
// adapter's), then the adapters the table lacks. An interface that is in
// only one answer (it came or went between them, or one answer failed)
// keeps the cells of the one that has it; the other's stay empty.
//
// The interval: intervalMs from 10 to 10000 waits that long on the calling
// thread between two tables. Absent or 0, the rates are since the previous
// call of this function in the host's process, without waiting; the first
// such call waits 1000 ms, and one sooner than 250 ms after the previous
// waits out the rest (the same rule as $getprocessusage). An interface new
// since the earlier table has empty rates.
//
//   $getnetworkadapters(lNet)              -> 0, rates since the last call
//   $getnetworkadapters(lNet, 1000)        -> 0, rates over the next second
//   $getnetworkadapters(lNet, 0, "eth0")   -> 0, only eth0's row
//
// Results: -1 for a wrong number of parameters; -6 (ArgumentOutOfRange) for
// an interval other than 0 and 10 to 10000, nothing waited; -2 when neither
// answer could be had (both reported; the list holds its columns and no
// rows); else 0, also when one answer failed (reported) and when parameter 1
// holds no list (nothing is done then).
#include <cmath>
#include <cstdint>

#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/value_handle.h"
#include "platform/win_api.h"
#include "sysinfo/decimal_format.h"
#include "sysinfo/functions.h"
#include "sysinfo/list_parameter.h"
#include "sysinfo/measuring_span.h"
#include "sysinfo/network/adapter_addresses.h"
#include "sysinfo/network/address_text.h"
#include "sysinfo/network/interface_table.h"
#include "sysinfo/network/interface_words.h"
#include "sysinfo/network/traffic_sample.h"
#include "sysinfo/text_parameter.h"

namespace ludra {
namespace {

// A list of addresses holds as many whole addresses as fit in these: some
// 60 IPv6 addresses with their prefixes, far more than an interface has.
constexpr std::int32_t kAddressListCharacters = 4095;
constexpr std::int32_t kCountDigits = kDecimal64Room - 1;

constexpr ColumnSpec kAdapterColumns[] = {
    {u"InterfaceIndex", kTypeInteger, 0},
    {u"Name", kTypeCharacter, kCutTextCharacters},
    {u"Description", kTypeCharacter, kCutTextCharacters},
    {u"Type", kTypeCharacter, kInterfaceWordUnits},
    {u"Status", kTypeCharacter, kInterfaceWordUnits},
    {u"MacAddress", kTypeCharacter, kHardwareAddressUnits},
    {u"Ipv4Addresses", kTypeCharacter, kAddressListCharacters},
    {u"Ipv6Addresses", kTypeCharacter, kAddressListCharacters},
    {u"Gateways", kTypeCharacter, kAddressListCharacters},
    {u"DnsServers", kTypeCharacter, kAddressListCharacters},
    {u"DhcpEnabled", kTypeInteger, 0},
    {u"Mtu", kTypeInteger, 0},
    {u"ReceiveLinkSpeedMbps", kTypeCharacter, kCountDigits},
    {u"TransmitLinkSpeedMbps", kTypeCharacter, kCountDigits},
    {u"BytesReceived", kTypeCharacter, kCountDigits},
    {u"BytesSent", kTypeCharacter, kCountDigits},
    {u"PacketsReceived", kTypeCharacter, kCountDigits},
    {u"PacketsSent", kTypeCharacter, kCountDigits},
    {u"ReceiveErrors", kTypeCharacter, kCountDigits},
    {u"SendErrors", kTypeCharacter, kCountDigits},
    {u"ReceiveDiscards", kTypeCharacter, kCountDigits},
    {u"SendDiscards", kTypeCharacter, kCountDigits},
    {u"ReceiveKBps", kTypeInteger, 0},
    {u"SendKBps", kTypeInteger, 0},
};

enum AdapterColumn : std::int32_t {
    kIndex = 1,
    kName,
    kDescription,
    kType,
    kStatus,
    kMac,
    kIpv4,
    kIpv6,
    kGateways,
    kDnsServers,
    kDhcp,
    kMtu,
    kReceiveSpeed,
    kTransmitSpeed,
    kBytesReceived,
    kBytesSent,
    kPacketsReceived,
    kPacketsSent,
    kReceiveErrors,
    kSendErrors,
    kReceiveDiscards,
    kSendDiscards,
    kReceiveRate,
    kSendRate,
};

constexpr std::int32_t kMostInteger = 2'147'483'647;
// What Windows gives for a link speed it does not know.
constexpr std::uint64_t kSpeedNotKnown = ~std::uint64_t{0};

// Which interfaces a listing gives: every one, the one of this name, or none.
struct AdapterRequest {
    DWORD intervalMs = 0;  // 0: since the kept sample
    char16_t name[2 * kHostTextCharacters + 1] = {};
    bool named = false;
    // A name no interface can have: one with U+0000 inside, or one that
    // fills the host's text and so may be a longer name cut.
    bool matchesNone = false;

    bool takes(const char16_t* units, std::int32_t count) const {
        if (!named) return true;
        return !matchesNone && count > 0 &&
               CompareStringOrdinal(win::wide(units), count, win::wide(name), -1, TRUE) ==
                   CSTR_EQUAL;
    }
};

void setCount(RowWriter& row, std::int32_t column, std::uint64_t count) {
    char16_t digits[kDecimal64Room];
    formatDecimalUnsigned(count, digits);
    row.setText(column, digits);
}

void setSpeed(RowWriter& row, std::int32_t column, std::uint64_t bitsPerSecond) {
    if (bitsPerSecond != kSpeedNotKnown) setCount(row, column, bitsPerSecond / 1'000'000);
}

std::uint64_t sumWithoutWrap(std::uint64_t a, std::uint64_t b) {
    return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

// KB a second from `earlier` bytes to `later` over `seconds`; none for a
// counter that went back (the interface began counting again).
void setRate(RowWriter& row, std::int32_t column, std::uint64_t earlier, std::uint64_t later,
             double seconds) {
    if (later < earlier || !(seconds > 0)) return;
    const double rate = std::round(static_cast<double>(later - earlier) / 1024.0 / seconds);
    row.setLong(column, rate >= kMostInteger ? kMostInteger : static_cast<std::int32_t>(rate));
}

// A name or description: 256 characters at most in either answer, cut where
// a cell's text is cut.
void setName(RowWriter& row, std::int32_t column, const AnswerText& text) {
    if (text.count <= 0) return;
    char16_t units[IF_MAX_STRING_SIZE + 1];
    std::int32_t count = 0;
    for (; count < text.count && count < IF_MAX_STRING_SIZE; ++count)
        units[count] = text.units[count];
    units[count] = 0;
    row.setText(column, units);
}

// Joins addresses into one text, ';' between them, whole addresses only as
// far as the text holds. Addresses are ASCII, so the text is built as the
// characters a cell takes, without a conversion.
class AddressJoin {
public:
    void add(const ChainAddress& address, bool withPrefix) {
        AddressText piece;
        const std::uint8_t ipv4[4] = {address.bytes[0], address.bytes[1], address.bytes[2],
                                      address.bytes[3]};
        const std::size_t units = address.ipv6
                                      ? formatIpv6Address(address.bytes, address.scopeId, piece)
                                      : formatIpv4Address(ipv4, piece);
        char16_t prefix[kDecimal32Room + 1] = {u'/'};
        const std::size_t prefixUnits =
            withPrefix ? 1 + formatDecimal32(address.prefixLength, prefix + 1) : 0;
        const std::size_t needed = (count_ != 0 ? 1 : 0) + units + prefixUnits;
        if (needed > kAddressListCharacters - count_) return;
        if (count_ != 0) text_[count_++] = u';';
        for (std::size_t i = 0; i < units; ++i) text_[count_++] = piece[i];
        for (std::size_t i = 0; i < prefixUnits; ++i) text_[count_++] = prefix[i];
    }

    void write(RowWriter& row, std::int32_t column) const {
        if (count_ != 0) row.setChars(column, text_, static_cast<std::int32_t>(count_));
    }

private:
    char32_t text_[kAddressListCharacters];
    std::size_t count_ = 0;
};

// The cells of the adapters' answer. The unicast addresses are joined one
// family at a time.
void writeAddresses(RowWriter& row, const AdapterWalk& walk, const AdapterRecord& adapter) {
    for (const bool ipv6 : {false, true}) {
        AddressJoin join;
        walk.forEachAddress(adapter, AddressChain::Unicast, [&](const ChainAddress& address) {
            if (address.ipv6 == ipv6) join.add(address, true);
        });
        join.write(row, ipv6 ? kIpv6 : kIpv4);
    }
    for (const auto& [chain, column] : {std::pair{AddressChain::Gateway, kGateways},
                                        std::pair{AddressChain::DnsServer, kDnsServers}}) {
        AddressJoin join;
        walk.forEachAddress(adapter, chain,
                            [&](const ChainAddress& address) { join.add(address, false); });
        join.write(row, column);
    }
    row.setLong(kDhcp, (adapter.record.Flags & IP_ADAPTER_DHCP_ENABLED) != 0 ? 1 : 0);
}

// What both answers give; from the table when the interface is in it.
struct InterfaceFacts {
    std::uint32_t index;
    std::uint32_t type;
    std::uint32_t status;
    const std::uint8_t* hardwareAddress;
    std::uint32_t hardwareAddressLength;
    std::uint32_t mtu;
    std::uint64_t receiveSpeed;
    std::uint64_t transmitSpeed;
};

InterfaceFacts factsOf(const MIB_IF_ROW2& row) {
    return {row.InterfaceIndex,
            static_cast<std::uint32_t>(row.Type),
            static_cast<std::uint32_t>(row.OperStatus),
            row.PhysicalAddress,
            row.PhysicalAddressLength <= IF_MAX_PHYS_ADDRESS_LENGTH ? row.PhysicalAddressLength : 0,
            row.Mtu,
            row.ReceiveLinkSpeed,
            row.TransmitLinkSpeed};
}

InterfaceFacts factsOf(const IP_ADAPTER_ADDRESSES& record) {
    return {record.IfIndex,
            static_cast<std::uint32_t>(record.IfType),
            static_cast<std::uint32_t>(record.OperStatus),
            record.PhysicalAddress,
            record.PhysicalAddressLength,
            record.Mtu,
            record.ReceiveLinkSpeed,
            record.TransmitLinkSpeed};
}

void writeFacts(RowWriter& row, const InterfaceFacts& facts) {
    row.setLong(kIndex, facts.index > std::uint32_t{kMostInteger}
                            ? kMostInteger
                            : static_cast<std::int32_t>(facts.index));
    InterfaceWord word;
    interfaceTypeWord(facts.type, word);
    row.setText(kType, word);
    operationalStatusWord(facts.status, word);
    row.setText(kStatus, word);
    if (facts.hardwareAddressLength != 0) {
        HardwareAddressText mac;
        formatHardwareAddress(facts.hardwareAddress, facts.hardwareAddressLength, mac);
        row.setText(kMac, mac);
    }
    if (facts.mtu <= std::uint32_t{kMostInteger})
        row.setLong(kMtu, static_cast<std::int32_t>(facts.mtu));
    setSpeed(row, kReceiveSpeed, facts.receiveSpeed);
    setSpeed(row, kTransmitSpeed, facts.transmitSpeed);
}

// The table's counters, and the rates when the earlier table had the interface.
void writeTraffic(RowWriter& row, const MIB_IF_ROW2& now, const TrafficSample* earlier,
                  const SampleMoment& taken) {
    setCount(row, kBytesReceived, now.InOctets);
    setCount(row, kBytesSent, now.OutOctets);
    setCount(row, kPacketsReceived, sumWithoutWrap(now.InUcastPkts, now.InNUcastPkts));
    setCount(row, kPacketsSent, sumWithoutWrap(now.OutUcastPkts, now.OutNUcastPkts));
    setCount(row, kReceiveErrors, now.InErrors);
    setCount(row, kSendErrors, now.OutErrors);
    setCount(row, kReceiveDiscards, now.InDiscards);
    setCount(row, kSendDiscards, now.OutDiscards);
    const InterfaceTraffic* before =
        earlier != nullptr ? earlier->find(now.InterfaceLuid.Value) : nullptr;
    if (before == nullptr) return;
    const double seconds = taken.secondsSince(earlier->taken);
    setRate(row, kReceiveRate, before->receivedBytes, now.InOctets, seconds);
    setRate(row, kSendRate, before->sentBytes, now.OutOctets, seconds);
}

// Whether `adapter` is the interface of `row`: by LUID, or by index for an
// adapter record too old to carry one.
bool isInterfaceOf(const AdapterRecord& adapter, const MIB_IF_ROW2& row) {
    const std::uint64_t luid = adapter.record.Luid.Value;
    return luid != 0 ? row.InterfaceLuid.Value == luid
                     : row.InterfaceIndex == adapter.record.IfIndex;
}

// The adapter of `row`, walked from the first; false when the answer has none.
bool findAdapter(AdapterWalk& walk, const MIB_IF_ROW2& row, AdapterRecord& adapter) {
    walk.restart();
    while (walk.next(adapter)) {
        if (isInterfaceOf(adapter, row)) return true;
    }
    return false;
}

bool inTable(const InterfaceTable& table, const AdapterRecord& adapter) {
    for (std::uint32_t i = 0; i < table.rowCount(); ++i) {
        if (isInterfaceOf(adapter, table.row(i))) return true;
    }
    return false;
}

// The table's rows, then the adapters it lacks; false when the host
// refused a row.
bool writeRows(ListHandle& list, const InterfaceTable& table, const AdapterWalk* adapters,
               const TrafficSample* earlier, const AdapterRequest& request, ValueHandle& cell) {
    AdapterRecord adapter;
    for (std::uint32_t i = 0; i < table.rowCount(); ++i) {
        const MIB_IF_ROW2& entry = table.row(i);
        if (entry.InterfaceAndOperStatusFlags.FilterInterface) continue;
        AdapterWalk walk = adapters != nullptr ? *adapters : AdapterWalk(nullptr, 0);
        const bool matched = findAdapter(walk, entry, adapter);
        AnswerText name{win::utf16(entry.Alias), fieldUnits(entry.Alias)};
        AnswerText description{win::utf16(entry.Description), fieldUnits(entry.Description)};
        if (matched && adapter.friendlyName.count > 0) name = adapter.friendlyName;
        if (matched && adapter.description.count > 0) description = adapter.description;
        if (!request.takes(name.units, name.count)) continue;
        RowWriter row(list, cell);
        if (!row.added()) return false;
        writeFacts(row, factsOf(entry));
        setName(row, kName, name);
        setName(row, kDescription, description);
        if (matched) writeAddresses(row, walk, adapter);
        writeTraffic(row, entry, earlier, table.taken());
    }
    if (adapters == nullptr) return true;
    AdapterWalk walk = *adapters;
    walk.restart();
    while (walk.next(adapter)) {
        if (inTable(table, adapter)) continue;
        if (!request.takes(adapter.friendlyName.units, adapter.friendlyName.count)) continue;
        RowWriter row(list, cell);
        if (!row.added()) return false;
        writeFacts(row, factsOf(adapter.record));
        setName(row, kName, adapter.friendlyName);
        setName(row, kDescription, adapter.description);
        writeAddresses(row, walk, adapter);
    }
    return true;
}

FillOutcome fillNetworkAdapters(ListHandle& list, const AdapterRequest& request) {
    clearIfItHasRows(list);
    defineColumns(list, 1, kAdapterColumns);

    InterfaceTable table;
    bool outOfMemory = false;
    bool kept = false;
    TrafficSampleOwner earlier = earlierSample(
        keptTrafficSample, request.intervalMs,
        [&]() -> TrafficSampleOwner {
            if (!table.read()) return nullptr;
            TrafficSampleOwner sample = sampleTraffic(table);
            outOfMemory = sample == nullptr;
            return sample;
        },
        kept);
    if (outOfMemory) return FillOutcome::OutOfMemory;
    // Given back when this call keeps no newer one: the next call can
    // still measure from it.
    const auto giveBackEarlier = [&] {
        if (kept) keptTrafficSample.giveBack(std::move(earlier));
    };

    const bool tableRead = table.read();
    AdapterAddresses addresses;
    const FillOutcome addressesRead = addresses.read();
    TrafficSampleOwner later = tableRead ? sampleTraffic(table) : nullptr;
    if (addressesRead == FillOutcome::OutOfMemory || (tableRead && !later)) {
        giveBackEarlier();
        return FillOutcome::OutOfMemory;
    }
    if (!tableRead && addressesRead != FillOutcome::Filled) {
        giveBackEarlier();
        return FillOutcome::CouldNotList;
    }
    // One value for the whole listing, moved from cell to cell.
    ValueHandle cell;
    const AdapterWalk walk = addresses.walk();
    writeRows(list, table, addressesRead == FillOutcome::Filled ? &walk : nullptr, earlier.get(),
              request, cell);
    if (later) {
        keptTrafficSample.keep(std::move(later));
    } else {
        giveBackEarlier();
    }
    return FillOutcome::Filled;  // a refused row gives -2
}

// The list, then optionally the interval and the interface's name.
constexpr ParamCountRule kListIntervalAndName{1, 3};

std::int32_t intervalParam(const ScriptCall& call) {
    return call.paramCount > 1 ? ValueHandle(call.params[1]->value).GetLong() : 0;
}

AdapterRequest requestOf(const ScriptCall& call) {
    AdapterRequest request;
    request.intervalMs = static_cast<DWORD>(intervalParam(call));
    if (call.paramCount < 3 || call.params[2] == nullptr) return request;
    const TextArgument<> name(*call.params[2]);
    if (name.unitCount() == 0) return request;
    const std::int32_t count =
        name.unitCount() < 2 * kHostTextCharacters ? name.unitCount() : 2 * kHostTextCharacters;
    for (std::int32_t i = 0; i < count; ++i) request.name[i] = name.units()[i];
    request.name[count] = 0;
    request.named = true;
    request.matchesNone = name.mayBeCut() || name.holdsNul();
    return request;
}

}  // namespace

void getNetworkAdapters(const ScriptCall& call, ScriptResult& result) {
    // A wrong interval is refused before anything is asked or waited.
    if (call.paramCount >= 2 && call.paramCount <= kListIntervalAndName.most &&
        !intervalAccepted(intervalParam(call))) {
        result.integer = kArgumentOutOfRange;
        return;
    }
    fillListParameter(call, result, kListIntervalAndName, requestOf, fillNetworkAdapters);
}

}  // namespace ludra
