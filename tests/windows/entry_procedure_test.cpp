// The entry procedure of the real LUDRA.dll, loaded as a host loads it.
#include "tests/shared/entry_procedure_cases.h"
#include "tests/windows/ludra_dll.h"

namespace ludra::testing {

refhost::EntryProcedure entryProcedure() {
    return ludraProc();
}

}  // namespace ludra::testing
