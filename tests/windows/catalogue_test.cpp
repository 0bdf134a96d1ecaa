// The catalogue replies of the real LUDRA.dll, served from its own resources.
#include "tests/shared/catalogue_cases.h"
#include "tests/windows/ludra_dll.h"

namespace ludra::testing {

refhost::EntryProcedure catalogueEntryProcedure() {
    return ludraProc();
}

}  // namespace ludra::testing
