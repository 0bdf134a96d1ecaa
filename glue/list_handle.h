// ListHandle: one host list handle, owned by the operation that made it and
// released (FreeList) when the handle goes; the list itself lives on in the
// host. A handle can hold no list (the host gave none, or it was moved from):
// then every operation gives a fixed answer and calls nothing. Movable, so
// that it can be returned, never copied.
#pragma once

#include <cstdint>

#include "bridge/host_records.h"

namespace ludra {

class ValueHandle;

class ListHandle {
public:
    // A handle on no list.
    ListHandle() noexcept : list_(nullptr), touched_(false), rowRefused_(false) {}
    // A handle on the list a value holds (NewList on its reference).
    static ListHandle fromReference(HostListRef list);
    // A handle on a new list (NewList on null), cleared once made.
    static ListHandle newCleared();

    ~ListHandle();
    ListHandle(ListHandle&& other) noexcept;
    ListHandle& operator=(ListHandle&&) = delete;
    ListHandle(const ListHandle&) = delete;
    ListHandle& operator=(const ListHandle&) = delete;

    std::int32_t ClearList();  // no list: 1
    bool DefineColumn(std::int32_t column, std::int32_t type, std::int32_t length,
                      const HostText& name);  // no list: false
    std::int32_t AddRow();                    // no list: -1 (and the row counts as refused)
    std::int32_t RowCount() const;            // no list: 0
    HostListRef ListReference() const;        // no list: null
    // Binds `cell` to (row, column): an owned value is freed first, and the
    // handle becomes a borrowing one, read-only unless `writable`. False, with
    // `cell` untouched, when there is no list or the host gives no value.
    bool GetCell(std::int32_t row, std::int32_t column, ValueHandle& cell, bool writable);

    HostListHandle list() const { return list_; }
    // True once ClearList, DefineColumn or AddRow reached the host through
    // this handle: the list is then no longer what the host gave, whatever
    // happens after, and a parameter holding it must be marked as changed.
    bool touched() const { return touched_; }
    // True once AddRow answered -1 through this handle: a listing that lost a
    // row is a failed listing, not a shorter one.
    bool rowRefused() const { return rowRefused_; }

private:
    explicit ListHandle(HostListHandle list) noexcept
        : list_(list), touched_(false), rowRefused_(false) {}
    HostListHandle list_;
    bool touched_;
    bool rowRefused_;
};

}  // namespace ludra
