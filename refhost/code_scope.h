// Tells whether the code running on this thread is the library's or someone
// else's: the host's (inside a service, or in send() around the call of the
// entry procedure) or the fake Windows'. Tests that make allocations fail use
// it so that only the library's own allocations are counted and failed: the
// memory of the host and of Windows is not the plug-in's to exhaust.
#pragma once

namespace ludra::refhost {

bool runningOutsideLibrary();

// Marks code that is not the library's for its lifetime.
class OutsideLibraryScope {
public:
    OutsideLibraryScope();
    ~OutsideLibraryScope();
    OutsideLibraryScope(const OutsideLibraryScope&) = delete;
    OutsideLibraryScope& operator=(const OutsideLibraryScope&) = delete;
};

// Around the call of the entry procedure: library code until it calls out.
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
