// The reference host's bookkeeping: making values, lists and handles, keeping
// lists alive while something refers to them, and naming references.
#include <cstdio>

#include "refhost/host_state.h"

namespace ludra::refhost {

// Each maker either completes or, when memory runs out, throws having changed
// nothing: an object is in the arena exactly when it is in the index.
// Room for one more, growing geometrically, so that a push_back after it
// cannot throw.
template <typename Element>
void reserveOneMore(std::vector<Element>& elements) {
    // An empty vector grows to 64 places, a full one of 64 to 192. A reserve that fails leaves the
    // vector as it was.
    if (elements.size() == elements.capacity()) elements.reserve(2 * elements.size() + 64);
}

// The arena owns the object, and the index is keyed by the object's own address, so a reference
// coming from the library can be looked up without reading through it. The address stays good when
// the arena grows, since only the owning pointers move.
template <typename Object>
Object* addToArena(std::vector<std::unique_ptr<Object>>& arena,
                   std::unordered_map<const void*, Object*>& index) {
    auto made = std::make_unique<Object>();
    // Grow geometrically: reserving one more each time would copy the whole
    // arena for every object made.
    reserveOneMore(arena);
    Object* raw = made.get();
    // The index comes first because it can still throw: the object is then freed by its unique_ptr
    // and neither container knows it.
    index.emplace(raw, raw);
    arena.push_back(std::move(made));  // cannot throw after the reserve
    return raw;
}

ValueObject* ReferenceHost::State::newValueObject(ValueOrigin origin) {
    // The watch list gets its room before the object exists, so that the push_back below cannot
    // fail and leave a library value unwatched.
    if (origin == ValueOrigin::Library) reserveOneMore(watchedLibraryValues);
    ValueObject* made = addToArena(values, valueIndex);
    if (origin == ValueOrigin::Library) watchedLibraryValues.push_back(made);
    // Each origin counts for itself, so h1, v1 and c1 can exist side by side. The counter is
    // raised after every step that can throw, and NewValue relies on this when it works out the
    // name beforehand.
    int& serial = origin == ValueOrigin::Host      ? hostSerial
                  : origin == ValueOrigin::Library ? librarySerial
                                                   : cellSerial;
    made->origin = origin;
    made->serial = ++serial;
    made->madeDuring = message;
    return made;
}

ListObject* ReferenceHost::State::newListObject() {
    // The list starts without a hold taken for it; whoever stores the pointer must call holdList.
    ListObject* made = addToArena(lists, listIndex);
    made->serial = static_cast<int>(lists.size());
    return made;
}

HandleObject* ReferenceHost::State::newHandleObject(ListObject* list) {
    reserveOneMore(watchedHandles);
    HandleObject* made = addToArena(handles, handleIndex);
    watchedHandles.push_back(made);
    made->serial = static_cast<int>(handles.size());
    made->list = list;
    made->madeDuring = message;
    // The handle's own hold on the list, given back by FreeList.
    holdList(list);
    return made;
}

void ReferenceHost::State::holdList(ListObject* list) {
    if (list != nullptr) ++list->references;
}

// A list nobody refers to any more dies, and its cells with it.
void ReferenceHost::State::releaseList(ListObject* list) {
    // A dead list stays in the arena and the index, so that useListRef can tell a late use from a
    // reference that was never made.
    if (list == nullptr || list->dead) return;
    if (--list->references > 0) return;
    list->dead = true;
    for (auto& row : list->rows) {
        for (ValueObject* cell : row) dropCell(cell);
    }
}

// Works together with releaseList: a cell that held the last reference to a nested list takes that
// list's cells down too. The test for a live cell keeps a second drop from giving up the same hold
// twice.
void ReferenceHost::State::dropCell(ValueObject* cell) {
    if (cell == nullptr || cell->life != Life::Live) return;
    cell->life = Life::Dropped;
    ListObject* held = cell->list;
    cell->list = nullptr;
    releaseList(held);
}

// Replaces type and content together, clearing the fields of the old type first. The old list is
// let go at the very end, when the value no longer points to it.
void ReferenceHost::State::setContent(ValueObject& value, const Cell& content) {
    ListObject* previous = value.list;
    value.list = nullptr;
    value.text.clear();
    value.boolean = false;
    value.integer = 0;
    // The case numbers are the positions of the alternatives in Cell and must follow its order;
    // std::get throws if the two disagree. Position 0 is the empty cell and falls to the default.
    switch (content.index()) {
        case 1:
            value.type = contract::kTypeCharacter;
            value.text = std::get<std::u32string>(content);
            break;
        case 2:
            value.type = contract::kTypeBoolean;
            value.boolean = std::get<bool>(content);
            break;
        case 3:
            value.type = contract::kTypeInteger;
            value.integer = std::get<std::int32_t>(content);
            break;
        case 4: {
            value.type = contract::kTypeList;
            const auto& nested = std::get<NestedList>(content).list;
            // A nested list without a snapshot gives a value of list type that refers to no list,
            // which contentOf turns back into an empty NestedList.
            if (nested != nullptr) {
                ListObject* list = newListObject();
                fillList(*list, *nested);
                holdList(list);
                value.list = list;
            }
            break;
        }
        default: value.type = kTypeEmpty; break;
    }
    releaseList(previous);
}

void ReferenceHost::State::fillList(ListObject& list, const ListSnapshot& content) {
    list.columns = content.columns;
    for (const auto& row : content.rows) {
        // A row wider than the list widens the list: with 2 columns and a row of 3 cells, the list
        // gets 3. Rows added earlier stay short until cellAt reaches them.
        ensureColumns(list, row.size());
        list.rows.emplace_back(list.columns.size(), nullptr);
        for (std::size_t column = 0; column < row.size(); ++column) {
            // Rows and columns count from 1 here, so the size after the append is the number of
            // the new row. setContent calls back into fillList for nested lists.
            ValueObject* cell = cellAt(list, list.rows.size(), column + 1);
            setContent(*cell, row[column]);
        }
    }
}

Cell ReferenceHost::State::contentOf(const ValueObject& value) const {
    // Freed and dropped values read as empty.
    if (value.life != Life::Live) return {};
    switch (value.type) {
        case contract::kTypeCharacter: return value.text;
        case contract::kTypeBoolean: return value.boolean;
        case contract::kTypeInteger: return value.integer;
        case contract::kTypeList:
            if (value.list == nullptr) return NestedList{};
            // The copy goes all the way down, as snapshotOf calls contentOf for each cell, so
            // later changes to the list do not reach the snapshot.
            return NestedList{std::make_shared<ListSnapshot>(snapshotOf(*value.list))};
        default: return {};
    }
}

ListSnapshot ReferenceHost::State::snapshotOf(const ListObject& list) const {
    ListSnapshot out;
    out.columns = list.columns;
    for (const auto& row : list.rows) {
        // Each row comes out as wide as the list has columns. With 3 columns and a row of 1 cell,
        // the other two are empty, as are cells nobody has asked for yet.
        std::vector<Cell> cells(list.columns.size());
        for (std::size_t column = 0; column < row.size() && column < cells.size(); ++column) {
            if (row[column] != nullptr) cells[column] = contentOf(*row[column]);
        }
        out.rows.push_back(std::move(cells));
    }
    return out;
}

// Freed and dropped values are found as well, so callers must look at the life of what they get.
ValueObject* ReferenceHost::State::findValue(const void* reference) const {
    auto found = valueIndex.find(reference);
    return found == valueIndex.end() ? nullptr : found->second;
}

ListObject* ReferenceHost::State::findList(const void* reference) const {
    auto found = listIndex.find(reference);
    return found == listIndex.end() ? nullptr : found->second;
}

HandleObject* ReferenceHost::State::findHandle(const void* reference) const {
    auto found = handleIndex.find(reference);
    return found == handleIndex.end() ? nullptr : found->second;
}

void ReferenceHost::State::ensureColumns(ListObject& list, std::size_t count) {
    // Only ever widens; the columns added have default descriptions until DefineColumn fills them
    // in.
    if (list.columns.size() < count) list.columns.resize(count);
}

// The cell's value, made when first asked for. Rows are widened lazily when
// columns are added after them.
ValueObject* ReferenceHost::State::cellAt(ListObject& list, std::size_t row, std::size_t column) {
    // The caller must have checked that the row exists and that both numbers are at least 1.
    auto& cells = list.rows[row - 1];
    // The row grows to the larger of the two widths: with 5 columns, a row of 2 asked for cell 3
    // gets 5 places. This must come before the slot is taken by reference, since a resize can move
    // the slots.
    if (cells.size() < column)
        cells.resize(list.columns.size() < column ? column : list.columns.size());
    ValueObject*& cell = cells[column - 1];
    if (cell == nullptr) cell = newValueObject(ValueOrigin::ListCell);
    return cell;
}

std::string ReferenceHost::State::nameOf(const void* reference) const {
    if (reference == nullptr) return "null";
    const ValueObject* value = findValue(reference);
    if (value == nullptr) return "?";
    // The letter tells the origin and the serial number tells values of one origin apart, as in h2
    // or c7.
    const char prefix = value->origin == ValueOrigin::Host      ? 'h'
                        : value->origin == ValueOrigin::Library ? 'v'
                                                                : 'c';
    return std::string(1, prefix).append(std::to_string(value->serial));
}

std::string ReferenceHost::State::listName(const void* reference) const {
    if (reference == nullptr) return "null";
    const ListObject* list = findList(reference);
    return list == nullptr ? "?" : std::string("L").append(std::to_string(list->serial));
}

std::string ReferenceHost::State::handleName(const void* reference) const {
    if (reference == nullptr) return "null";
    const HandleObject* handle = findHandle(reference);
    return handle == nullptr ? "?" : std::string("H").append(std::to_string(handle->serial));
}

std::string ReferenceHost::State::describeValue(const ValueObject& value) const {
    std::string name = nameOf(&value);
    switch (value.origin) {
        case ValueOrigin::Host: {
            // The records are searched as they stand now, so a value is tied to a parameter only
            // while that record's bytes still hold its reference.
            for (const auto& block : hostRecords) {
                const ParamRecord* record = asRecord(*block);
                if (static_cast<const void*>(contract::recordValue(record)) == &value) {
                    return name + " (the value of host parameter " +
                           std::to_string(contract::recordNumber(record)) + ")";
                }
            }
            return name + " (a value the host made)";
        }
        case ValueOrigin::Library: return name + " (made by NewValue)";
        case ValueOrigin::ListCell: return name + " (a list cell's value)";
    }
    return name;
}

// Recording never throws into a service: should the host run out of memory
// here, the record is lost and the failure counted.
void ReferenceHost::State::breach(std::string description) noexcept {
    try {
        breaches.push_back(Breach{message, std::move(description)});
    } catch (...) {
        ++hostFailures;
    }
}

void ReferenceHost::State::log(const char* service, std::vector<std::string> args,
                               std::string result) noexcept {
    try {
        // Counted before it is recorded, so the count can include a call whose record was then
        // lost.
        ++callCounts[service];
        calls.push_back(ServiceCall{service, std::move(args), std::move(result)});
    } catch (...) {
        ++hostFailures;
    }
}

bool ReferenceHost::State::faultHits(Fault fault) {
    FaultSetting& setting = faults[static_cast<std::size_t>(fault)];
    if (!setting.on) return false;
    // Calls are counted only while the fault is on, starting at 1. With firstCall 2 and callCount
    // 1, call 1 passes, call 2 hits and call 3 passes; a negative callCount sets no end. Since
    // asking counts as a call, a service should ask once per call.
    const std::int64_t call = ++setting.calls;
    if (call < setting.when.firstCall) return false;
    if (setting.when.callCount >= 0 && call >= setting.when.firstCall + setting.when.callCount) {
        return false;
    }
    ++setting.hits;
    return true;
}

}  // namespace ludra::refhost
