// Placeholders until the system information functions land: each gives the
// wrong-call answer of its kind.
#include "sysinfo/functions.h"

namespace ludra {


}  // namespace ludra
