// Calls into the host. The four service entries are captured once, from the
// first CallInfo the library sees; every wrapper below reads its slot from
// those captured tables and supplies the constant arguments the service takes,
// so callers pass only what varies.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

// Copies the four service entries out of callInfo the first time it is
// called with all four set, by whichever thread gets there first; later
// calls, whatever their CallInfo holds, change nothing. A second thread
// arriving during the first capture waits until it is complete, so nobody
// sees half a capture. True once the entries are captured; false, with
// nothing captured, for a CallInfo that lacks one of them before any capture.
bool captureHostServices(const CallInfo& callInfo);

// True once captureHostServices has completed.
bool hostServicesCaptured();

namespace host {

// General services.
void reportError(std::uint32_t code, const HostText& text);
std::int32_t adjustText(char32_t* characters, std::int32_t capacity, std::int32_t count);
void offerString(std::uint64_t wParam, const HostText& text, std::int64_t lParam);

// The host's default procedure, read from its cell at each call.
std::int64_t defaultProc(void* hwnd, std::uint32_t message, std::uint64_t wParam,
                         std::int64_t lParam, CallInfo* callInfo);

// Value services.
HostValue newValue();
void freeValue(HostValue value);
void getText(HostValue value, HostText& text);
void setText(HostValue value, const HostText& text, std::int32_t mostCharacters);
void setChars(HostValue value, const char32_t* characters, std::int32_t count);
std::int32_t getLong(HostValue value);
void setLong(HostValue value, std::int32_t number);
std::uint16_t getBool(HostValue value);
HostListRef getList(HostValue value);
void setList(HostValue value, HostListRef list, std::uint8_t flag);
void getType(HostValue value, std::int32_t& type);
void noteTextRead(HostValue value);

// List services.
HostListHandle newList(HostListRef list);
void freeList(HostListHandle handle);
HostListRef listReference(HostListHandle handle);
std::int32_t clearList(HostListHandle handle);
void getCell(HostListHandle handle, std::int32_t row, std::int32_t column, HostValue& cell,
             bool writable);
std::int32_t addRow(HostListHandle handle);
std::int32_t rowCount(HostListHandle handle);
std::uint8_t defineColumn(HostListHandle handle, std::int32_t column, std::int32_t type,
                          std::int32_t length, const HostText& name);

}  // namespace host
}  // namespace ludra
