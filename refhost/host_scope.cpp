/*
 * Keeps a count for each thread of the host scopes now open; a library scope sets it to zero and
 * restores it afterwards.
 */
#include "refhost/host_scope.h"

namespace ludra::refhost {
namespace {
thread_local int hostDepth = 0;
}

bool runningHostCode() { return hostDepth > 0; }

HostCodeScope::HostCodeScope() { ++hostDepth; }
HostCodeScope::~HostCodeScope() { --hostDepth; }

LibraryCodeScope::LibraryCodeScope() : savedDepth_(hostDepth) { hostDepth = 0; }
LibraryCodeScope::~LibraryCodeScope() { hostDepth = savedDepth_; }

}  // namespace ludra::refhost
