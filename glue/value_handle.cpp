/*
 * Wraps one host value reference with an ownership flag, which decides whether Rebind and the
 * destructor free it. Reads go straight to the host, while writes on a read-only handle return
 * without effect or error, so a caller that must know asks readOnly() first. GetText prepares the
 * text before the host fills it and bounds the length afterwards.
 */
#include "glue/value_handle.h"

#include <cstring>

#include "bridge/host_calls.h"
#include "glue/host_text.h"
#include "glue/list_handle.h"

namespace ludra {

ValueHandle::ValueHandle() : value_(host::newValue()), owned_(true), readOnly_(false) {}

ValueHandle::ValueHandle(HostValue value)
    : value_(value != nullptr ? value : host::newValue()),
      owned_(value == nullptr),
      readOnly_(false) {}

ValueHandle::~ValueHandle() {
    if (owned_ && value_ != nullptr) host::freeValue(value_);
}

// The owned value is freed before its reference is overwritten, because the handle keeps no other
// copy of it. A null is stored as it is, unlike in the constructor.
void ValueHandle::Rebind(HostValue value) {
    if (value_ != nullptr && owned_) host::freeValue(value_);
    value_ = value;
    owned_ = false;
}

std::int32_t ValueHandle::GetType() const {
    std::int32_t type = 0;
    host::getType(value_, type);
    return type;
}

std::uint16_t ValueHandle::GetBool() const {
    return host::getBool(value_);
}

std::int32_t ValueHandle::GetLong() const {
    return host::getLong(value_);
}

// With a capacity of 255 the clearing covers 256 characters, 1024 bytes, the last being the
// reserved terminator.
void ValueHandle::GetText(HostText& text) const {
    // A host may claim more characters than it wrote: those must read as
    // zeros, not as whatever the stack held.
    std::memset(characterBytes(text), 0, 4 * (std::size_t{text.capacity} + 1));
    host::getText(value_, text);
    boundTextLength(text);
}

void ValueHandle::NoteTextRead() const {
    host::noteTextRead(value_);
}

std::optional<ListHandle> ValueHandle::GetList() const {
    const HostListRef list = host::getList(value_);
    if (list == nullptr) return std::nullopt;
    return ListHandle::fromReference(list);
}

void ValueHandle::SetText(const HostText& text, std::int32_t mostCharacters) {
    if (!readOnly_) host::setText(value_, text, mostCharacters);
}

void ValueHandle::SetChars(const char32_t* characters, std::int32_t count) {
    if (!readOnly_) host::setChars(value_, characters, count);
}

void ValueHandle::SetLong(std::int32_t number) {
    if (!readOnly_) host::setLong(value_, number);
}

void ValueHandle::SetList(const ListHandle& list, std::uint8_t flag) {
    if (!readOnly_) host::setList(value_, list.ListReference(), flag);
}

}  // namespace ludra
