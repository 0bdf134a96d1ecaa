#include "resources/string_table.h"

#include "string_table_data.h"

namespace ludra::resources {

std::span<const TableString> tableStrings() {
    return kTableStrings;
}

}  // namespace ludra::resources
