// The fixture of the Windows tests of $getservicedetails: the real DLL
// through the reference host, one call giving the list it filled.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bridge/host_records.h"
#include "tests/windows/dll_fixture.h"

namespace ludra {

inline constexpr std::int32_t kGetServiceDetails = 1006;

class WindowsServiceDetailsTest : public testing::LudraDllTest {
protected:
    refhost::ListSnapshot details(const char* name = nullptr) {
        const HostValue list = host.makeList();
        std::vector<HostValue> params{list};
        if (name != nullptr) params.push_back(host.makeText(name));
        const refhost::CallResult listed = host.call(kGetServiceDetails, params);
        EXPECT_EQ(listed, (refhost::CallResult{1, refhost::Cell{std::int32_t{0}}, true}))
            << describe(listed);
        return host.readListOf(list);
    }
};

}  // namespace ludra
