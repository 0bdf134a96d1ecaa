// ListHandle: one host list handle. Made on the heap by the operation that
// needs it and owned by that operation through the unique_ptr it is handed;
// destroying it releases the host handle (the list itself lives on in the
// host). Without a list every operation gives a fixed answer and calls nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "bridge/host_records.h"

namespace ludra {

class ValueHandle;

class ListHandle {
public:
    // A handle on the list a value holds (NewList on its reference).
    static std::unique_ptr<ListHandle> fromReference(HostListRef list);
    // A handle on a new list (NewList on null), cleared once made.
    static std::unique_ptr<ListHandle> newCleared();

    ~ListHandle();
    ListHandle(const ListHandle&) = delete;
    ListHandle& operator=(const ListHandle&) = delete;

    std::int32_t ClearList();  // no list: 1
    bool DefineColumn(std::int32_t column, std::int32_t type, std::int32_t length,
                      const HostText& name);  // no list: false
    std::int32_t AddRow();                    // no list: -1
    std::int32_t ColumnCount() const;         // no list: 0
    std::int32_t RowCount() const;            // no list: 0
    HostListRef ListReference() const;        // no list: null
    // Binds `cell` to (row, column): an owned value is freed first, and the
    // handle becomes a borrowing one, read-only unless `writable`. False, with
    // `cell` untouched, when there is no list or the host gives no value.
    bool GetCell(std::int32_t row, std::int32_t column, ValueHandle& cell, bool writable);

    HostListHandle list() const { return list_; }

private:
    explicit ListHandle(HostListHandle list) : list_(list) {}
    HostListHandle list_;
};

}  // namespace ludra
