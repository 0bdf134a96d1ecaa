/*
 * Forwards list operations to the host through one owned handle, checking it for null before each
 * call that takes it. Calls that may change the list set touched_ before they reach the host, so
 * one the host refuses still counts as a change.
 */
#include "glue/list_handle.h"

#include <utility>

#include "bridge/host_calls.h"
#include "glue/value_handle.h"

namespace ludra {

ListHandle ListHandle::fromReference(HostListRef list) {
    return ListHandle(host::newList(list));
}

ListHandle ListHandle::newCleared() {
    ListHandle handle = fromReference(nullptr);
    // Clearing through the member function also sets touched_, so a new list starts out marked as
    // changed.
    if (handle.list_ != nullptr) handle.ClearList();
    return handle;
}

ListHandle::~ListHandle() {
    if (list_ != nullptr) host::freeList(list_);
}

// The source is left null, so its destructor frees nothing; the flags move along, so an earlier
// refusal is not lost.
ListHandle::ListHandle(ListHandle&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)),
      touched_(std::exchange(other.touched_, false)),
      rowRefused_(std::exchange(other.rowRefused_, false)) {}

std::int32_t ListHandle::ClearList() {
    if (list_ == nullptr) return 1;
    touched_ = true;
    return host::clearList(list_);
}

bool ListHandle::DefineColumn(std::int32_t column, std::int32_t type, std::int32_t length,
                              const HostText& name) {
    if (list_ == nullptr) return false;
    touched_ = true;
    return host::defineColumn(list_, column, type, length, name) != 0;
}

std::int32_t ListHandle::AddRow() {
    if (list_ == nullptr) {
        rowRefused_ = true;
        return -1;
    }
    touched_ = true;
    const std::int32_t row = host::addRow(list_);
    // Nothing here resets the flag when a later row succeeds.
    if (row == -1) rowRefused_ = true;
    return row;
}

std::int32_t ListHandle::RowCount() const {
    return list_ != nullptr ? host::rowCount(list_) : 0;
}

HostListRef ListHandle::ListReference() const {
    return list_ != nullptr ? host::listReference(list_) : nullptr;
}

bool ListHandle::GetCell(std::int32_t row, std::int32_t column, ValueHandle& cell, bool writable) {
    if (list_ == nullptr) return false;
    // Starts as null so that a host that writes nothing reads as no value.
    HostValue reference = nullptr;
    host::getCell(list_, row, column, reference, writable);
    if (reference == nullptr) return false;
    cell.Rebind(reference);
    cell.setReadOnly(!writable);
    return true;
}

}  // namespace ludra
