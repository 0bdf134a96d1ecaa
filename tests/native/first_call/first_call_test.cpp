// The first call of the process, with LudraProc linked straight in.
#include "bridge/entry_procedure.h"
#include "bridge/host_calls.h"

#include "tests/shared/first_call_cases.h"

namespace ludra::testing {

refhost::EntryProcedure entryProcedure() {
    return &LudraProc;
}
bool libraryUntouched() {
    return !hostServicesCaptured();
}

}  // namespace ludra::testing
