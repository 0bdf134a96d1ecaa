// The first call of the process into the real LUDRA.dll. A process that has
// not loaded the DLL yet gets it fresh, with nothing captured.
#include "tests/shared/first_call_cases.h"
#include "tests/windows/ludra_dll.h"

namespace ludra::testing {

refhost::EntryProcedure entryProcedure() {
    return ludraProc();
}

bool libraryUntouched() {
    return !ludraDllLoaded();
}

}  // namespace ludra::testing
