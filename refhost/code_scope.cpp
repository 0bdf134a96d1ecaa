/*
 * Counts, per thread, the open outside scopes; a library scope zeroes the count and later restores
 * it, so scopes must close in reverse order.
 */
#include "refhost/code_scope.h"

namespace ludra::refhost {
namespace {
thread_local int outsideDepth = 0;
}

bool runningOutsideLibrary() {
    return outsideDepth > 0;
}

OutsideLibraryScope::OutsideLibraryScope() {
    ++outsideDepth;
}
OutsideLibraryScope::~OutsideLibraryScope() {
    --outsideDepth;
}

LibraryCodeScope::LibraryCodeScope() : savedDepth_(outsideDepth) {
    outsideDepth = 0;
}
LibraryCodeScope::~LibraryCodeScope() {
    outsideDepth = savedDepth_;
}

}  // namespace ludra::refhost
