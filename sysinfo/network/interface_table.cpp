#include "sysinfo/network/interface_table.h"

#include "platform/system32_calls.h"
#include "sysinfo/system_error.h"

namespace ludra {

InterfaceTable::~InterfaceTable() {
    release();
}

void InterfaceTable::release() {
    if (table_ != nullptr) win::FreeMibTable(table_);
    table_ = nullptr;
}

bool InterfaceTable::read() {
    release();
    MIB_IF_TABLE2* table = nullptr;
    const DWORD status = win::GetIfTable2(&table);
    taken_ = SampleMoment::now();
    if (status != NO_ERROR) {
        // Windows allocates nothing on failure; a table it gave anyway is
        // freed rather than read.
        if (table != nullptr) win::FreeMibTable(table);
        SetLastError(status);
        reportSystemError(u"GetIfTable2");
        return false;
    }
    table_ = table;
    if (table_ == nullptr) {
        SetLastError(ERROR_NO_DATA);
        reportSystemError(u"GetIfTable2");
        return false;
    }
    return true;
}

}  // namespace ludra
