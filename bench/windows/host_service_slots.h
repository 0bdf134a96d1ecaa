// The reference host's value and list services as a library reaches them,
// for the benchmarks that ask the host directly, without the library, what a
// listing asks of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "bridge/host_records.h"
#include "bridge/messages.h"
#include "refhost/reference_host.h"

namespace ludra::bench {

// `ascii` (cut at the buffer's capacity) as a host text record of the
// buffer's capacity, as the library hands the host a column name or a text.
template <std::uint8_t Capacity>
void setAsciiText(HostTextBuffer<Capacity>& text, std::string_view ascii) {
    const std::size_t length = ascii.size() < Capacity ? ascii.size() : Capacity;
    text->capacity = Capacity;
    text->kind = kHostTextKind;
    text->length = static_cast<decltype(text->length)>(length);
    for (std::size_t k = 0; k < length; ++k) {
        const char32_t c = static_cast<unsigned char>(ascii[k]);
        std::memcpy(text.characters + 4 * k, &c, 4);
    }
}

struct HostServiceSlots {
    HostServiceSlots() {
        const void* values = refhost::ReferenceHost::valueServices();
        const void* lists = refhost::ReferenceHost::listServices();
        newValue = slotOf<ValueSlots::NewValue>(values, ValueSlots::kNewValue);
        freeValue = slotOf<ValueSlots::FreeValue>(values, ValueSlots::kFreeValue);
        setText = slotOf<ValueSlots::SetText>(values, ValueSlots::kSetText);
        setChars = slotOf<ValueSlots::SetChars>(values, ValueSlots::kSetChars);
        setLong = slotOf<ValueSlots::SetLong>(values, ValueSlots::kSetLong);
        getList = slotOf<ValueSlots::GetList>(values, ValueSlots::kGetList);
        getType = slotOf<ValueSlots::GetType>(values, ValueSlots::kGetType);
        newList = slotOf<ListSlots::NewList>(lists, ListSlots::kNewList);
        freeList = slotOf<ListSlots::FreeList>(lists, ListSlots::kFreeList);
        getCell = slotOf<ListSlots::GetCell>(lists, ListSlots::kGetCell);
        addRow = slotOf<ListSlots::AddRow>(lists, ListSlots::kAddRow);
        rowCount = slotOf<ListSlots::RowCount>(lists, ListSlots::kRowCount);
        defineColumn = slotOf<ListSlots::DefineColumn>(lists, ListSlots::kDefineColumn);
    }

    // The end of a listing's call as the library ends it: the list handle
    // freed, the result value made, set to 0 and freed (at once: without the
    // library no result record carries it), the message ended; then the
    // release message.
    void endListingCall(refhost::ReferenceHost& host, HostListHandle handle) const {
        freeList(handle);
        const HostValue result = newValue();
        setLong(result, 0);
        freeValue(result);
        host.endMessage();
        host.beginMessage(MSG_RELEASE_RECORDS);
        host.endMessage();
    }

    ValueSlots::NewValue newValue;
    ValueSlots::FreeValue freeValue;
    ValueSlots::SetText setText;
    ValueSlots::SetChars setChars;
    ValueSlots::SetLong setLong;
    ValueSlots::GetList getList;
    ValueSlots::GetType getType;
    ListSlots::NewList newList;
    ListSlots::FreeList freeList;
    ListSlots::GetCell getCell;
    ListSlots::AddRow addRow;
    ListSlots::RowCount rowCount;
    ListSlots::DefineColumn defineColumn;
};

// What the host does for one listing call, made without the library: the
// base of each benchmark's "host's share", which adds the columns and rows
// of its own listing between beginListing and endListing. Each run has a
// fresh reference host (prepare), whose contract breaches check() counts.
class HostShareOfAListing {
public:
    void prepare(refhost::EntryProcedure entry) {
        host_.reset();
        host_ = std::make_unique<refhost::ReferenceHost>(entry);
        host_->primeLibrary();
        list_ = host_->makeList();
    }

    void check() {
        if (breaches_ == 0 && !host_->breaches().empty())
            std::fprintf(stderr, "%s", host_->describeBreaches().c_str());
        breaches_ += host_->breaches().size();
        host_.reset();
    }
    std::size_t breaches() const { return breaches_; }

protected:
    // The calls a listing makes before its columns: the message begun, the
    // parameter's type asked, its list taken, its rows counted.
    HostListHandle beginListing() {
        host_->beginMessage(MSG_CALL_FUNCTION);
        std::int32_t type = 0;
        slots.getType(list_, &type, 0);
        const HostListHandle handle = slots.newList(slots.getList(list_, 0, 0, 0));
        slots.rowCount(handle);
        return handle;
    }
    void endListing(HostListHandle handle) { slots.endListingCall(*host_, handle); }

    HostServiceSlots slots;

private:
    std::unique_ptr<refhost::ReferenceHost> host_;
    HostValue list_ = nullptr;
    std::size_t breaches_ = 0;
};

}  // namespace ludra::bench
