// The entry procedure, with LudraProc linked straight in.
#include "bridge/entry_procedure.h"

#include "tests/shared/entry_procedure_cases.h"

namespace ludra::testing {

refhost::EntryProcedure entryProcedure() {
    return &LudraProc;
}

}  // namespace ludra::testing
