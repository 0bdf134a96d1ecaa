// The machine's interfaces as GetIfTable2 gives them: one answer, its
// counters 64-bit and taken in one snapshot, in a table Windows allocates
// and the reader frees (FreeMibTable) when it goes. The moment of the answer
// is read next to it, so that two tables give a rate.
#pragma once

#include <cstdint>

#include "platform/win_api.h"
#include "sysinfo/measuring_span.h"

namespace ludra {

class InterfaceTable {
public:
    InterfaceTable() = default;
    ~InterfaceTable();
    InterfaceTable(const InterfaceTable&) = delete;
    InterfaceTable& operator=(const InterfaceTable&) = delete;

    // Asks for the table (again, freeing the one held); false after
    // reporting the failed call ("GetIfTable2").
    bool read();

    bool held() const { return table_ != nullptr; }
    std::uint32_t rowCount() const { return table_ != nullptr ? table_->NumEntries : 0; }
    // Row `index`, below rowCount().
    const MIB_IF_ROW2& row(std::uint32_t index) const { return table_->Table[index]; }
    const SampleMoment& taken() const { return taken_; }

private:
    void release();

    MIB_IF_TABLE2* table_ = nullptr;
    SampleMoment taken_;
};

// The units of a text of a row's fixed field (Alias, Description) before its
// zero, at most the field's room less its zero: a row that fills the field
// is not read past it.
template <std::size_t Room>
std::int32_t fieldUnits(const WCHAR (&field)[Room]) {
    std::int32_t units = 0;
    while (units < static_cast<std::int32_t>(Room) - 1 && field[units] != 0) ++units;
    return units;
}

}  // namespace ludra
