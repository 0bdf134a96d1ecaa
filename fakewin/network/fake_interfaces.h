// Native tests only: the scriptable interfaces behind the fake GetIfTable2
// (with FreeMibTable) and GetAdaptersAddresses. GetIfTable2 answers a copy
// of `table` in a block it allocates; GetAdaptersAddresses lays `adapters`
// out as Windows does, records, addresses and texts in the caller's block,
// and answers ERROR_BUFFER_OVERFLOW with the size it needs into a block too
// small (or none), ERROR_NO_DATA when there is no adapter. Each call asks
// fakewin::shouldFail first (Call::GetIfTable2, Call::GetAdaptersAddresses);
// a failure is the code the call answers, as the IP Helper answers errors.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fakewin/network/fake_network.h"
#include "platform/native_windows.h"

namespace fakewin {

struct FakeAddress {
    bool ipv6 = false;
    Ipv6Bytes bytes{};  // an IPv4 address in the first four
    DWORD scopeId = 0;
    std::uint8_t prefixLength = 0;
};
FakeAddress ipv4Address(Ipv4Bytes bytes, std::uint8_t prefixLength = 0);
FakeAddress ipv6Address(Ipv6Bytes bytes, DWORD scopeId = 0, std::uint8_t prefixLength = 0);

struct FakeAdapter {
    ULONG index = 0;
    ULONG64 luid = 0;
    std::u16string friendlyName;
    std::u16string description;
    std::vector<std::uint8_t> hardwareAddress;  // at most 8 bytes
    ULONG mtu = 1500;
    ULONG type = 6;
    ULONG operStatus = 1;
    ULONG64 transmitSpeed = 0;
    ULONG64 receiveSpeed = 0;
    bool dhcp = false;
    std::vector<FakeAddress> unicast;
    std::vector<FakeAddress> gateways;
    std::vector<FakeAddress> dnsServers;
};

struct AdaptersCall {
    ULONG family;
    ULONG flags;
    bool block;       // a block was given
    ULONG sizeGiven;  // *size on entry
    ULONG answer;
};

struct NetworkInterfaces {
    std::vector<MIB_IF_ROW2> table;
    std::vector<FakeAdapter> adapters;
    // Called once a call has answered, with its kind: a test that changes
    // the interfaces here makes the next call see them (an adapter that
    // appears between the size and the read, one that goes between the
    // two answers).
    std::function<void(Call)> answered;
    // When set, answers every GetAdaptersAddresses call that is not made to
    // fail in place of `adapters`, with the block and its size as the call
    // was given them: raw answers no description makes, for a fuzz target.
    std::function<ULONG(void* block, ULONG* size)> rawAdapters;
    std::vector<AdaptersCall> adaptersCalls;
    int tablesHeld = 0;  // GetIfTable2 answers not yet freed
};

// A row as a test describes it; the counters and speeds are set on it after.
MIB_IF_ROW2 interfaceRow(ULONG index, ULONG64 luid, const std::u16string& alias,
                         const std::u16string& description, ULONG type,
                         const std::vector<std::uint8_t>& hardwareAddress = {});

}  // namespace fakewin
