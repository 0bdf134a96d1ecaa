// The services the reference host offers the library, each checking that it
// is called the way the library's side of the contract promises.
#include <algorithm>
#include <cstring>

#include "refhost/host_state.h"

namespace ludra::refhost {
namespace {

// Columns beyond this are taken for a broken column number, not a list.
constexpr std::int32_t kMostColumns = 4096;
// No text the library writes is longer than a Windows command line or path
// (32,767 units); a count beyond that is taken for a broken one.
constexpr std::int32_t kMostSetChars = 32'767;

// The library receives the address of the host's own object under an opaque type. A reference that
// comes back must pass useValue before its fields are read or written.
HostValue asValue(ValueObject* value) {
    return reinterpret_cast<HostValue>(value);
}
HostListRef asListRef(ListObject* list) {
    return reinterpret_cast<HostListRef>(list);
}
HostListHandle asHandle(HandleObject* handle) {
    return reinterpret_cast<HostListHandle>(handle);
}

// The head of a text, read at the host's own offsets.
struct TextHead {
    // One unsigned byte, so a text's capacity is at most 255 characters.
    std::uint8_t capacity;
    std::uint8_t kind;
    std::int32_t length;
};

// Reads through the contract's memcpy helpers, because the length sits unaligned at byte 2 and
// HostText has no definition on this side.
TextHead headOf(const HostText* text) {
    return {contract::textCapacity(text), contract::textKind(text), contract::textLength(text)};
}

// Trusts its arguments: the caller must have ruled out null characters and a count beyond the
// buffer, as AdjustText does with its usable flag.
std::string quotedCount(const char32_t* characters, std::int32_t count) {
    std::u32string text;
    for (std::int32_t i = 0; i < count; ++i) {
        char32_t c;
        std::memcpy(&c, characters + i, sizeof c);
        text.push_back(c);
    }
    return quoted(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks shared by the services.

ValueObject* ReferenceHost::State::useValue(HostValue value, const char* service) {
    // Resolves a reference for a service, or reports a breach and answers null. The services go on
    // after a null with a default answer or no effect, so a broken call is recorded without
    // stopping the test.
    if (value == nullptr) {
        // The library may pass on a null that NewValue gave it; any other
        // null is its own making.
        if (!nullValueGiven) {
            breach(std::string(service) + " called with a null value, yet NewValue never gave one");
        }
        return nullptr;
    }
    ValueObject* found = findValue(value);
    if (found == nullptr) {
        breach(std::string(service) + " called with a value reference the host never made");
        return nullptr;
    }
    // FreeValue only marks an object and leaves it known to the host, which is why a second use
    // can be reported by name instead of reading released memory.
    if (found->life == Life::Freed) {
        breach(std::string(service) + " called with " + describeValue(*found) +
               ", which was already freed");
        return nullptr;
    }
    if (found->life == Life::Dropped) {
        breach(std::string(service) + " called with " + describeValue(*found) +
               ", whose row was cleared or whose list is gone");
        return nullptr;
    }
    return found;
}

// Null gets no special treatment here. SetList and NewList accept a null list with a meaning of
// its own, so they must sort it out before calling this.
ListObject* ReferenceHost::State::useListRef(HostListRef list, const char* service) {
    ListObject* found = findList(list);
    if (found == nullptr) {
        breach(std::string(service) + " called with a list reference the host never made");
        return nullptr;
    }
    if (found->dead) {
        breach(std::string(service) + " called with " + listName(found) +
               ", a list nothing refers to any more");
        return nullptr;
    }
    return found;
}

// Unlike a null value, a null handle is a breach even after NewList answered null: the library has
// to check that answer before using it.
HandleObject* ReferenceHost::State::useHandle(HostListHandle handle, const char* service) {
    if (handle == nullptr) {
        breach(std::string(service) + " called with a null list handle");
        return nullptr;
    }
    HandleObject* found = findHandle(handle);
    if (found == nullptr) {
        breach(std::string(service) + " called with a list handle the host never made");
        return nullptr;
    }
    if (!found->open) {
        breach(std::string(service) + " called with " + handleName(found) +
               ", which was already released");
        return nullptr;
    }
    return found;
}

// Answers how many characters may be read: -1 only for a null text, otherwise a number from 0 to
// the capacity. Callers rely on this to tell a missing text from an empty one.
std::int32_t ReferenceHost::State::checkText(const HostText* text, const char* service) {
    if (text == nullptr) {
        breach(std::string(service) + " called with a null text");
        return -1;
    }
    const TextHead head = headOf(text);
    // A wrong kind is reported, but the text is still read, so the log shows what the library
    // passed.
    if (head.kind != contract::text::kKindValue) {
        breach(std::string(service) + " given a text of kind " + std::to_string(head.kind) +
               " (expected 2)");
    }
    const std::int32_t length = head.length;
    if (length < 0 || length > head.capacity) {
        breach(std::string(service) + " given a text of length " + std::to_string(length) +
               " and capacity " + std::to_string(head.capacity));
        // The capacity limits the reading whatever the length says: length 300 with capacity 255
        // gives 255, and length -3 gives 0.
        return std::clamp<std::int32_t>(length, 0, head.capacity);
    }
    return length;
}

// Only reports: the service carries on as if the argument had been right. The 64-bit parameters
// let the narrower arguments of the services be compared without loss.
void ReferenceHost::State::checkConstant(std::int64_t got, std::int64_t expected,
                                         const char* service, const char* what) {
    if (got != expected) {
        breach(std::string(service) + " given " + std::to_string(got) + " as " + what +
               " (always " + std::to_string(expected) + ")");
    }
}

// Must run before the content is replaced, but does not prevent the write. The flag is the one
// from the latest GetCell for that cell, so binding a cell again can change the verdict.
void ReferenceHost::State::writeCheck(ValueObject& value, const char* service) {
    if (value.origin == ValueOrigin::ListCell && value.readOnlyCell) {
        breach(std::string(service) + " wrote " + nameOf(&value) +
               ", a cell bound without the writable flag");
    }
}

// ---------------------------------------------------------------------------
// General services.

void ReferenceHost::State::ReportError(std::uint32_t code, const HostText* text) {
    // A null text gives -1 and an empty one 0, so the single test for count > 0 below keeps the
    // text from being read in both cases.
    const std::int32_t count = checkText(text, "ReportError");
    ErrorReport report{code, count > 0 ? readHostText(*text, count) : std::u32string{}};
    // Logged before the move on the next line, which would leave report.text without its
    // characters.
    log("ReportError", {std::to_string(code), quoted(report.text)});
    errorReports.push_back(std::move(report));
}

std::int32_t ReferenceHost::State::AdjustText(char32_t* characters, std::int32_t capacity,
                                              std::int32_t count) {
    // Both checks run before anything is decided, so a call that breaks both rules is reported
    // twice. The characters are neither read nor handed to the test's hook unless both hold.
    bool usable = true;
    if (characters == nullptr) {
        breach("AdjustText called with null characters");
        usable = false;
    }
    if (capacity < 0 || count < 0 || count > capacity) {
        breach("AdjustText given count " + std::to_string(count) + " and capacity " +
               std::to_string(capacity));
        usable = false;
    }
    // Taken before the hook runs, since the hook may rewrite the characters in place; the log thus
    // shows the text as the library passed it.
    const std::string shown = usable ? quotedCount(characters, count) : "?";
    // Without a hook the text stays as it is and the count comes back unchanged.
    std::int32_t answer = count;
    if (usable && adjustText) answer = adjustText(characters, capacity, count);
    // Comes after the hook, so the injected answer wins over the hook's and need not fit the
    // characters now in the buffer.
    if (faultHits(Fault::AdjustTextAnswer)) {
        answer =
            static_cast<std::int32_t>(faults[static_cast<int>(Fault::AdjustTextAnswer)].answer);
    }
    log("AdjustText", {shown, std::to_string(capacity), std::to_string(count)},
        std::to_string(answer));
    return answer;
}

void ReferenceHost::State::OfferString(std::uint64_t wParam, const HostText* text,
                                       std::int64_t lParam) {
    // Breaches of the text are reported here, yet the offer is recorded all the same, with an
    // empty string for a null or empty text.
    const std::int32_t count = checkText(text, "OfferString");
    OfferedString offered{wParam, count > 0 ? readHostText(*text, count) : std::u32string{},
                          lParam};
    log("OfferString", {std::to_string(wParam), quoted(offered.text), std::to_string(lParam)});
    offeredStrings.push_back(std::move(offered));
}

std::int64_t ReferenceHost::State::DefaultProc(void* hwnd, std::uint32_t msg, std::uint64_t wParam,
                                               std::int64_t lParam, CallInfo* callInfo) {
    // Nothing is processed: the arguments are kept for the test to compare, and the answer is
    // whatever result the test has set.
    defaultProcCalls.push_back(DefaultProcCall{hwnd, msg, wParam, lParam, callInfo});
    char shown[16];
    std::snprintf(shown, sizeof shown, "0x%x", msg);
    log("DefaultProc", {shown, std::to_string(wParam), std::to_string(lParam)},
        std::to_string(defaultProcResult));
    return defaultProcResult;
}

// ---------------------------------------------------------------------------
// Value services.

HostValue ReferenceHost::State::NewValue() {
    // A null given on purpose is remembered in nullValueGiven; from then on useValue lets null
    // values pass without a breach.
    if (faultHits(Fault::NewValueGivesNull)) {
        nullValueGiven = true;
        log("NewValue", {}, "null");
        return nullptr;
    }
    // Everything that may run out of memory comes before the value exists, so
    // that a failing host never holds a value the library did not receive.
    ValueObject* made = nullptr;
    std::string name;
    try {
        // Built before the object exists, hence the + 1: with librarySerial at 4 the log shows v5.
        // Making the name afterwards could run out of memory with a value already made.
        name = std::string("v").append(std::to_string(librarySerial + 1));
        made = newValueObject(ValueOrigin::Library);
    } catch (...) {
        // Out of memory: the answer is no value, as a real host would give.
        ++hostFailures;
        // The library did receive a null, so passing it on to later services must not count as its
        // own mistake.
        nullValueGiven = true;
        log("NewValue", {}, "null");
        return nullptr;
    }
    log("NewValue", {}, std::move(name));
    return asValue(made);
}

void ReferenceHost::State::FreeValue(HostValue value) {
    // Logged ahead of the checks, so a refused call appears in the log too, and the value is named
    // as it stood before being freed.
    log("FreeValue", {nameOf(value)});
    ValueObject* found = useValue(value, "FreeValue");
    if (found == nullptr) return;
    // Parameters and list cells belong to the host. Trying to free one is a breach and leaves it
    // live.
    if (found->origin != ValueOrigin::Library) {
        breach("FreeValue on " + describeValue(*found) + ", which the library did not make");
        return;
    }
    // The checks at the end of a message look at this mark: a freed value is no longer a leak, but
    // a result record that still carries it is a breach.
    found->life = Life::Freed;
    awaitingRelease.erase(found);
    // The value lets go of its list before the hold is released, so a freed object does not keep
    // pointing at a list that may be gone.
    ListObject* held = found->list;
    found->list = nullptr;
    releaseList(held);
}

void ReferenceHost::State::GetText(HostValue value, HostText* text, std::int32_t zero) {
    checkConstant(zero, 0, "GetText", "its third argument");
    const std::string name = nameOf(value);
    ValueObject* found = useValue(value, "GetText");
    // The buffer is filled here, yet its head must already be valid on entry, with kind 2 and a
    // length within its capacity. Only a null text ends the call; other breaches are reported and
    // the text is still written.
    if (checkText(text, "GetText") < 0) {
        log("GetText", {name});
        return;
    }
    const TextHead head = headOf(text);
    // No conversion takes place: a value of another type, or a refused one, reads as an empty text
    // without a further breach.
    const std::u32string content = found != nullptr && found->type == contract::kTypeCharacter
                                       ? found->text
                                       : std::u32string{};
    // Longer content is cut without notice: 300 characters into a capacity of 255 give length 255.
    std::int32_t length =
        static_cast<std::int32_t>(std::min<std::size_t>(content.size(), head.capacity));
    std::int32_t written = length;
    if (faultHits(Fault::GetTextLength)) {
        length = static_cast<std::int32_t>(faults[static_cast<int>(Fault::GetTextLength)].answer);
        // The injected length may lie, but the writing stays within the buffer. With answer 300,
        // capacity 255 and content "ab", the length field says 300 while 255 characters are
        // written: "ab" and then question marks.
        written = std::clamp<std::int32_t>(length, 0, head.capacity);
    }
    for (std::int32_t i = 0; i < written; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const char32_t c = index < content.size() ? content[index] : U'?';
        // Characters start at byte 6, so index 3 lands at byte 18, which is not aligned for a
        // char32_t and has to go through memcpy.
        contract::writeAt(text, contract::text::kCharacters + 4 * index, c);
    }
    contract::writeAt(text, contract::text::kLength, length);
    log("GetText", {name, std::to_string(head.capacity)},
        quoted(std::u32string_view(content).substr(0, static_cast<std::size_t>(written))));
}

void ReferenceHost::State::SetText(HostValue value, const HostText* text,
                                   std::int32_t mostCharacters) {
    const std::string name = nameOf(value);
    ValueObject* found = useValue(value, "SetText");
    const std::int32_t readable = checkText(text, "SetText");
    // The smaller of the text's length and the caller's limit, never below 0: length 10 with limit
    // 4 takes 4, while a null text (-1) or a negative limit takes none.
    const std::int32_t taken = std::max(0, std::min(readable, mostCharacters));
    const std::u32string content = taken > 0 ? readHostText(*text, taken) : std::u32string{};
    log("SetText", {name, quoted(content), std::to_string(mostCharacters)});
    // A dropped write is logged like any other but leaves the value as it was, so the library can
    // only notice by reading back. The fault is not asked about when the reference was refused.
    if (found == nullptr || faultHits(Fault::SetTextDropped)) return;
    writeCheck(*found, "SetText");
    setContent(*found, Cell{content});
}

void ReferenceHost::State::SetChars(HostValue value, const char32_t* characters,
                                    std::int32_t count) {
    const std::string name = nameOf(value);
    ValueObject* found = useValue(value, "SetChars");
    // A bad count is reported and then clamped: -5 takes nothing, 40000 takes 32767.
    if (count < 0 || count > kMostSetChars) {
        breach("SetChars given count " + std::to_string(count) + " (0 to 32767 expected)");
    }
    std::int32_t taken = std::clamp(count, 0, kMostSetChars);
    // Null characters are accepted with a count of 0, which sets an empty text.
    if (characters == nullptr && taken > 0) {
        breach("SetChars given null characters and count " + std::to_string(count));
        taken = 0;
    }
    std::u32string content;
    for (std::int32_t i = 0; i < taken; ++i) {
        char32_t c;
        std::memcpy(&c, characters + i, sizeof c);
        content.push_back(c);
    }
    log("SetChars", {name, quoted(content), std::to_string(count)});
    if (found == nullptr || faultHits(Fault::SetCharsDropped)) return;
    writeCheck(*found, "SetChars");
    setContent(*found, Cell{content});
}

std::int32_t ReferenceHost::State::GetLong(HostValue value) {
    const std::string name = nameOf(value);
    ValueObject* found = useValue(value, "GetLong");
    // A value that is not an integer answers 0, and no breach is reported for the mismatch.
    const std::int32_t answer =
        found != nullptr && found->type == contract::kTypeInteger ? found->integer : 0;
    log("GetLong", {name}, std::to_string(answer));
    return answer;
}

void ReferenceHost::State::SetLong(HostValue value, std::int32_t number) {
    log("SetLong", {nameOf(value), std::to_string(number)});
    ValueObject* found = useValue(value, "SetLong");
    if (found == nullptr || faultHits(Fault::SetLongDropped)) return;
    writeCheck(*found, "SetLong");
    setContent(*found, Cell{number});
}

std::uint16_t ReferenceHost::State::GetBool(HostValue value, std::int32_t zero) {
    checkConstant(zero, 0, "GetBool", "its second argument");
    const std::string name = nameOf(value);
    ValueObject* found = useValue(value, "GetBool");
    // True is 2 and everything else 0, including a value of another type and a refused reference.
    // Library code that compares with 1 would fail here.
    std::uint16_t answer =
        found != nullptr && found->type == contract::kTypeBoolean && found->boolean
            ? contract::kBoolTrue
            : 0;
    if (faultHits(Fault::GetBoolAnswer)) {
        answer = static_cast<std::uint16_t>(faults[static_cast<int>(Fault::GetBoolAnswer)].answer);
    }
    log("GetBool", {name}, std::to_string(answer));
    return answer;
}

HostListRef ReferenceHost::State::GetList(HostValue value, std::int32_t a, std::int32_t b,
                                          std::int32_t c) {
    checkConstant(a, 0, "GetList", "its second argument");
    checkConstant(b, 0, "GetList", "its third argument");
    checkConstant(c, 0, "GetList", "its fourth argument");
    const std::string name = nameOf(value);
    ValueObject* found = useValue(value, "GetList");
    // Null stands for a refused reference, a value of another type, and a list value that holds no
    // list.
    ListObject* list =
        found != nullptr && found->type == contract::kTypeList ? found->list : nullptr;
    if (faultHits(Fault::GetListGivesNull)) list = nullptr;
    log("GetList", {name}, listName(list));
    // No hold is taken for the library: the reference lasts only while something else keeps the
    // list alive, and useListRef reports it after that.
    return asListRef(list);
}

void ReferenceHost::State::SetList(HostValue value, HostListRef list, std::uint8_t flag,
                                   std::int32_t zero) {
    checkConstant(flag, 1, "SetList", "its flag");
    checkConstant(zero, 0, "SetList", "its fourth argument");
    log("SetList", {nameOf(value), listName(list), std::to_string(flag)});
    ValueObject* found = useValue(value, "SetList");
    // Null is allowed and makes a list value without a list. A reference that useListRef refuses
    // leaves the value untouched instead.
    ListObject* target = list == nullptr ? nullptr : useListRef(list, "SetList");
    if (found == nullptr || (list != nullptr && target == nullptr)) return;
    writeCheck(*found, "SetList");
    // The new list is held before the old content goes, so setting a value to the list it already
    // has cannot leave that list without a holder in between.
    holdList(target);
    setContent(*found, Cell{});
    // Type and list are filled in after setContent has emptied the value; the other way round they
    // would be overwritten.
    found->type = contract::kTypeList;
    found->list = target;
}

void ReferenceHost::State::GetType(HostValue value, std::int32_t* type, std::int32_t zero) {
    checkConstant(zero, 0, "GetType", "its third argument");
    const std::string name = nameOf(value);
    ValueObject* found = useValue(value, "GetType");
    // A refused reference answers as an empty value does, so the caller's variable is still
    // filled.
    const std::int32_t answer = found != nullptr ? found->type : kTypeEmpty;
    log("GetType", {name}, std::to_string(answer));
    if (type == nullptr) {
        breach("GetType called with a null type pointer");
        return;
    }
    std::memcpy(type, &answer, sizeof answer);
}

void ReferenceHost::State::NoteTextRead(HostValue value) {
    // Has to be worked out before this call is logged, because the log entry would itself become
    // calls.back(). The match is on the service and the value's logged name, so any other logged
    // service in between breaks it.
    const bool afterGetText = !calls.empty() && calls.back().service == "GetText" &&
                              !calls.back().args.empty() && calls.back().args[0] == nameOf(value);
    log("NoteTextRead", {nameOf(value)});
    // Called for its checks alone; there is nothing to do with the value itself.
    useValue(value, "NoteTextRead");
    if (!afterGetText)
        breach("NoteTextRead on " + nameOf(value) + " not directly after its GetText");
}

// ---------------------------------------------------------------------------
// List services.

HostListHandle ReferenceHost::State::NewList(HostListRef list) {
    if (faultHits(Fault::NewListGivesNull)) {
        log("NewList", {listName(list)}, "null");
        return nullptr;
    }
    std::vector<std::string> args{listName(list)};
    // Numbered ahead of the object, hence the + 1: with two handles made so far, the new one is
    // H3. Closed handles must stay counted or names would repeat.
    std::string name = std::string("H").append(std::to_string(handles.size() + 1));
    // Null asks for a fresh list; a reference opens one more handle on an existing list, so
    // several handles may see the same rows.
    ListObject* target = list == nullptr ? newListObject() : useListRef(list, "NewList");
    if (target == nullptr) {
        log("NewList", std::move(args), "null");
        return nullptr;
    }
    HandleObject* made = newHandleObject(target);
    log("NewList", std::move(args), std::move(name));
    return asHandle(made);
}

void ReferenceHost::State::FreeList(HostListHandle handle) {
    log("FreeList", {handleName(handle)});
    HandleObject* found = useHandle(handle, "FreeList");
    if (found == nullptr) return;
    // The handle stays known but closed, so using it again is reported as released, and the check
    // at the end of the message no longer counts it as open.
    found->open = false;
    // Gives up this handle's hold only. A value that took the list through SetList has a hold of
    // its own.
    releaseList(found->list);
}

HostListRef ReferenceHost::State::ListReference(HostListHandle handle) {
    HandleObject* found = useHandle(handle, "ListReference");
    ListObject* list = found != nullptr ? found->list : nullptr;
    log("ListReference", {handleName(handle)}, listName(list));
    return asListRef(list);
}

std::int32_t ReferenceHost::State::ClearList(HostListHandle handle, std::int32_t one) {
    checkConstant(one, 1, "ClearList", "its second argument");
    log("ClearList", {handleName(handle)}, "1");
    HandleObject* found = useHandle(handle, "ClearList");
    // The answer is 1 in every case, so it tells the library nothing about a refused handle.
    if (found == nullptr) return 1;
    ListObject& list = *found->list;
    // The cells are dropped before the rows that point to them disappear; a reference the library
    // still keeps is then reported by useValue. Entries may be null, as AddRow puts no objects in
    // a new row.
    for (auto& row : list.rows) {
        for (ValueObject* cell : row) dropCell(cell);
    }
    list.rows.clear();
    // Columns normally survive clearing; this fault imitates a host that loses them as well.
    if (faultHits(Fault::ClearListDropsColumns)) list.columns.clear();
    return 1;
}

void ReferenceHost::State::GetCell(HostListHandle handle, std::int32_t row, std::int32_t column,
                                   HostValue* cell, std::uint8_t writable) {
    std::vector<std::string> args{handleName(handle), std::to_string(row), std::to_string(column),
                                  std::to_string(writable)};
    HandleObject* found = useHandle(handle, "GetCell");
    if (cell == nullptr) {
        breach("GetCell called with a null cell pointer");
        log("GetCell", std::move(args), "none");
        return;
    }
    // Only a column that is too large is a breach. Column 0 or a row outside the list simply
    // yields no cell.
    if (column > kMostColumns) {
        breach("GetCell asked for column " + std::to_string(column));
    }
    // On this path the caller's cell pointer is left unwritten, so the library sees whatever it
    // stored there beforehand and must set it to null itself. Rows and columns count from 1.
    if (found == nullptr || faultHits(Fault::GetCellGivesNone) || row < 1 ||
        static_cast<std::size_t>(row) > found->list->rows.size() || column < 1 ||
        column > kMostColumns) {
        log("GetCell", std::move(args), "none");
        return;
    }
    ListObject& list = *found->list;
    // Asking for a column past the last one widens the list: column 5 of a list with two columns
    // makes it five wide, which ColumnCount then reports.
    ensureColumns(list, static_cast<std::size_t>(column));
    ValueObject* value =
        cellAt(list, static_cast<std::size_t>(row), static_cast<std::size_t>(column));
    // Set on each binding, so the latest GetCell decides whether writeCheck objects to a write.
    value->readOnlyCell = writable == 0;
    std::string name = nameOf(value);
    const HostValue reference = asValue(value);
    std::memcpy(cell, &reference, sizeof reference);
    log("GetCell", std::move(args), std::move(name));
}

std::int32_t ReferenceHost::State::AddRow(HostListHandle handle, std::int32_t a, std::int32_t b,
                                          std::int32_t c) {
    checkConstant(a, 0, "AddRow", "its second argument");
    checkConstant(b, 0, "AddRow", "its third argument");
    checkConstant(c, 0, "AddRow", "its fourth argument");
    HandleObject* found = useHandle(handle, "AddRow");
    std::vector<std::string> args{handleName(handle)};
    if (found == nullptr || faultHits(Fault::AddRowRefused)) {
        log("AddRow", std::move(args), "-1");
        // Rows are numbered from 1, so -1 cannot be mistaken for a row.
        return -1;
    }
    auto& rows = found->list->rows;
    // Taken before the row is added: a list of three rows answers 4, the number GetCell expects
    // for the new row.
    const auto answer = static_cast<std::int32_t>(rows.size() + 1);
    std::string shown = std::to_string(answer);
    // The row is as wide as the list is now and holds null entries; GetCell obtains the cell's
    // object through cellAt when it is first needed.
    rows.emplace_back(found->list->columns.size(), nullptr);
    log("AddRow", std::move(args), std::move(shown));
    return answer;
}

std::int32_t ReferenceHost::State::ColumnCount(HostListHandle handle) {
    HandleObject* found = useHandle(handle, "ColumnCount");
    auto answer = found != nullptr ? static_cast<std::int32_t>(found->list->columns.size()) : 0;
    // The injected count replaces the true one even for a refused handle, and the list itself does
    // not change.
    if (faultHits(Fault::ColumnCountAnswer)) {
        answer =
            static_cast<std::int32_t>(faults[static_cast<int>(Fault::ColumnCountAnswer)].answer);
    }
    log("ColumnCount", {handleName(handle)}, std::to_string(answer));
    return answer;
}

std::int32_t ReferenceHost::State::RowCount(HostListHandle handle) {
    HandleObject* found = useHandle(handle, "RowCount");
    auto answer = found != nullptr ? static_cast<std::int32_t>(found->list->rows.size()) : 0;
    // Only the answer is altered, so the library may be told of rows for which GetCell then yields
    // no cell.
    if (faultHits(Fault::RowCountAnswer)) {
        answer = static_cast<std::int32_t>(faults[static_cast<int>(Fault::RowCountAnswer)].answer);
    }
    log("RowCount", {handleName(handle)}, std::to_string(answer));
    return answer;
}

std::uint8_t ReferenceHost::State::DefineColumn(HostListHandle handle, std::int32_t column,
                                                std::int32_t type, std::int32_t zero1,
                                                std::int32_t length, std::int32_t zero2,
                                                const HostText* name) {
    checkConstant(zero1, 0, "DefineColumn", "its fourth argument");
    checkConstant(zero2, 0, "DefineColumn", "its sixth argument");
    HandleObject* found = useHandle(handle, "DefineColumn");
    // Negative only for a null name, which makes the definition fail below. An empty name is
    // accepted.
    const std::int32_t readable = checkText(name, "DefineColumn");
    const std::u32string title = readable > 0 ? readHostText(*name, readable) : std::u32string{};
    std::vector<std::string> args{handleName(handle), std::to_string(column), std::to_string(type),
                                  std::to_string(length), quoted(title)};
    if (column > kMostColumns) breach("DefineColumn asked for column " + std::to_string(column));
    // The fault is asked about last, so it comes into play only for a call that would otherwise
    // succeed.
    if (found == nullptr || column < 1 || column > kMostColumns || readable < 0 ||
        faultHits(Fault::DefineColumnFails)) {
        log("DefineColumn", std::move(args), "0");
        return 0;
    }
    ensureColumns(*found->list, static_cast<std::size_t>(column));
    // Column 4 goes to index 3, after the list has been widened to reach it. An earlier definition
    // of the column is replaced, and the type is stored as given, without a check against the
    // known codes.
    found->list->columns[static_cast<std::size_t>(column) - 1] = ColumnInfo{type, length, title};
    log("DefineColumn", std::move(args), "1");
    return 1;
}

}  // namespace ludra::refhost
