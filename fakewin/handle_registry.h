// Native tests only: the handles the fake Windows hands out, in one registry
// every fake shares (snapshots, processes, the service manager), so that one
// count tells a test whether anything was left open and every close is
// checked against what was opened.
#pragma once

#include <memory>

#include "platform/native_windows.h"

namespace fakewin {

// A new kind of handle is one enumerator here; CloseHandle closes every kind
// but the service manager's and a service's, which only CloseServiceHandle
// closes, and a volume search's, which only FindVolumeClose closes.
enum class HandleKind { Snapshot, Process, ServiceManager, Service, Other, VolumeSearch, Thread };

// Registers a new handle of `kind` carrying `payload` (any state the fake
// keeps for it) and returns it. Handles are distinct, never null and never
// INVALID_HANDLE_VALUE.
HANDLE openHandle(HandleKind kind, std::shared_ptr<void> payload = {});

// Unregisters `handle` if it is open and of `kind`; false otherwise (the
// caller then fails with ERROR_INVALID_HANDLE). A failed close is counted.
bool closeHandle(HANDLE handle, HandleKind kind);

// True when `handle` is open and of `kind`.
bool isOpenHandle(HANDLE handle, HandleKind kind);

// The payload `handle` was opened with, when it is open and of `kind`.
std::shared_ptr<void> payloadOf(HANDLE handle, HandleKind kind);

template <typename T>
T* handlePayload(HANDLE handle, HandleKind kind) {
    return static_cast<T*>(payloadOf(handle, kind).get());
}

int openHandleCount();
int openHandleCount(HandleKind kind);
// Closes asked for handles that were not open (or of another kind).
int invalidCloseCount();
// The most snapshots that were open at the same time since the reset.
int peakOpenSnapshots();

}  // namespace fakewin
