// Tells whether the code running on this thread is the host's or the
// library's. Tests that make allocations fail use it so that only the
// library's own allocations are counted and failed: a real host's memory is
// not the plug-in's to exhaust.
#pragma once

namespace ludra::refhost {

// True while the host runs: inside a service, or in send() outside the call
// of the entry procedure.
bool runningHostCode();

class HostCodeScope {
public:
    HostCodeScope();
    ~HostCodeScope();
    HostCodeScope(const HostCodeScope&) = delete;
    HostCodeScope& operator=(const HostCodeScope&) = delete;
};

// Around the call of the entry procedure: library code until a service is entered.
class LibraryCodeScope {
public:
    LibraryCodeScope();
    ~LibraryCodeScope();
    LibraryCodeScope(const LibraryCodeScope&) = delete;
    LibraryCodeScope& operator=(const LibraryCodeScope&) = delete;

private:
    int savedDepth_;
};

}  // namespace ludra::refhost
