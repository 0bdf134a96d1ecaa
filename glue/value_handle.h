// ValueHandle: the library's wrapper around one host value reference. It
// settles which values the library frees (only those it made itself), drops
// writes while read-only, and frees what it owns on every way out of its
// scope. A local of one call, passed by reference, never copied.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/host_records.h"
#include "glue/list_handle.h"

namespace ludra {

// SetList's flag: the value takes the list over, so that it outlives the
// handle that filled it.
constexpr std::uint8_t kListTakenOver = 1;

class ValueHandle {
public:
    // A new host value (NewValue), owned by the handle.
    ValueHandle();
    // Borrows `value`; a null reference gets a new owned value instead.
    explicit ValueHandle(HostValue value);
    ~ValueHandle();
    ValueHandle(const ValueHandle&) = delete;
    ValueHandle& operator=(const ValueHandle&) = delete;

    // Frees an owned value first, then borrows `value`. readOnly stays.
    void Rebind(HostValue value);

    // Reads: they reach the host whatever the flags hold.
    std::int32_t GetType() const;
    std::uint16_t GetBool() const;
    std::int32_t GetLong() const;
    // The host fills the text up to its capacity; its length is bounded to
    // 0..capacity afterwards, whatever the host wrote.
    void GetText(HostText& text) const;
    void NoteTextRead() const;
    // A new handle on the value's list, owned by the caller; nothing when the
    // value holds no list. A value that holds one gives a handle even when
    // the host then gives no handle on it (the handle holds no list then).
    std::optional<ListHandle> GetList() const;

    // Writes: dropped while readOnly.
    void SetText(const HostText& text, std::int32_t mostCharacters);
    void SetChars(const char32_t* characters, std::int32_t count);
    void SetLong(std::int32_t number);
    void SetList(const ListHandle& list, std::uint8_t flag);

    HostValue value() const { return value_; }
    bool owned() const { return owned_; }
    bool readOnly() const { return readOnly_; }

    // A result record takes the value over: the handle stops owning it but
    // can still write into it.
    void handOver() { owned_ = false; }
    // Used when binding to a list cell.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

private:
    HostValue value_;
    bool owned_;
    bool readOnly_;
};

}  // namespace ludra
