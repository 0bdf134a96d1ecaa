// Move-only owners of the Windows handles (and buffers) the system
// information functions obtain. Each kind names its own "no handle" value (a Tool Help snapshot
// fails as INVALID_HANDLE_VALUE, a process or service-manager handle as
// null), and closing keeps the thread's last error, so that a handle released
// on the way out never hides the error about to be reported.
#pragma once

#include <utility>

#include "platform/system32_calls.h"
#include "platform/win_api.h"

namespace ludra {

template <typename Kind>
class UniqueWinHandle {
public:
    using Handle = typename Kind::Handle;

    UniqueWinHandle() noexcept : handle_(Kind::invalid()) {}
    explicit UniqueWinHandle(Handle handle) noexcept : handle_(handle) {}
    ~UniqueWinHandle() { reset(); }

    UniqueWinHandle(UniqueWinHandle&& other) noexcept : handle_(other.release()) {}
    UniqueWinHandle& operator=(UniqueWinHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueWinHandle(const UniqueWinHandle&) = delete;
    UniqueWinHandle& operator=(const UniqueWinHandle&) = delete;

    bool valid() const noexcept { return handle_ != Kind::invalid(); }
    explicit operator bool() const noexcept { return valid(); }
    Handle get() const noexcept { return handle_; }

    // Gives the handle up without closing it.
    Handle release() noexcept { return std::exchange(handle_, Kind::invalid()); }

    // Closes the handle held (if any), keeping the last error, and takes `handle`.
    void reset(Handle handle = Kind::invalid()) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Kind::invalid()) {
            const DWORD lastError = GetLastError();
            Kind::close(old);
            SetLastError(lastError);
        }
    }

private:
    Handle handle_;
};

struct ToolhelpSnapshotKind {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) noexcept { CloseHandle(handle); }
};

struct ProcessHandleKind {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { CloseHandle(handle); }
};

struct ServiceManagerHandleKind {
    using Handle = SC_HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle handle) noexcept { CloseServiceHandle(handle); }
};

struct NetApiBufferKind {
    using Handle = void*;
    static Handle invalid() noexcept { return nullptr; }
    static void close(Handle buffer) noexcept { win::NetApiBufferFree(buffer); }
};

struct VolumeSearchKind {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) noexcept { FindVolumeClose(handle); }
};

// CreateToolhelp32Snapshot's result.
using ToolhelpSnapshot = UniqueWinHandle<ToolhelpSnapshotKind>;
// OpenProcess's result.
using ProcessHandle = UniqueWinHandle<ProcessHandleKind>;
// OpenSCManagerW's result.
using ServiceManagerHandle = UniqueWinHandle<ServiceManagerHandleKind>;
// OpenServiceW's result, closed the same way.
using ServiceHandle = UniqueWinHandle<ServiceManagerHandleKind>;
// A buffer a network management call (NetWkstaGetInfo) allocated.
using NetApiBuffer = UniqueWinHandle<NetApiBufferKind>;
// FindFirstVolumeW's result.
using VolumeSearch = UniqueWinHandle<VolumeSearchKind>;

}  // namespace ludra
