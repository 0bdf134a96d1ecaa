// The catalogue replies: how the host learns the library's name, the prefix
// and list of its constants, the descriptors of its script functions, and
// every string the library carries. All texts come from the string table of
// the library's own module; a string that does not load gives no constant row
// and an empty name or description, and no reply ever fails.
#include <cstdint>
#include <optional>

#include "bridge/handlers.h"
#include "bridge/host_calls.h"
#include "bridge/module_handle.h"
#include "bridge/script_functions.h"
#include "bridge/script_statuses.h"
#include "glue/host_text.h"
#include "glue/list_handle.h"
#include "glue/list_writing.h"
#include "glue/param_chain.h"
#include "glue/string_loading.h"
#include "glue/value_handle.h"

namespace ludra {
namespace {

constexpr std::uint32_t kLibraryNameString = 1000;
constexpr std::uint32_t kConstantPrefixString = 19999;
constexpr std::uint32_t kLastOfferedString = 32767;

constexpr std::int32_t kStringCapacity = 255;
constexpr std::int32_t kPrefixTextLimit = 255;

// One string of the table as plain characters, after the host adjusted it.
struct LoadedString {
    char32_t characters[kStringCapacity + 1];
    std::int32_t count;

    explicit LoadedString(std::uint32_t number)
        : count(loadStringChars(libraryModule(), number, characters, kStringCapacity)) {}
};

void setChars(RowWriter& row, std::int32_t column, const LoadedString& text) {
    row.setChars(column, text.characters, text.count);
}

// The list the host put into a record numbered 0, if it holds one. Only a
// record the host made counts: after MSG_CONSTANTS without a release, the
// chain still holds the library's own result record 0, whose list is the
// constants' and no place for the function rows.
std::optional<ListHandle> listOfResultRecord(const CallInfo& callInfo) {
    const ParamRecord* record = findParam(callInfo, 0);
    if (record == nullptr) return std::nullopt;
    return listHeldBy(ValueHandle(record->value));
}

// Fills the list the host offered in record 0 in place; otherwise fills a new
// list and hands it back in a result record, whose memory is made sure of
// before anything is filled. A value typed as a list that holds none counts
// as no list offered: filling a list nobody receives would leave the host
// with nothing. The message's reply: 1, or 0 when memory ran out.
template <typename Fill>
std::int64_t fillReplyList(CallInfo& callInfo, Fill&& fill) {
    if (std::optional<ListHandle> offered = listOfResultRecord(callInfo)) {
        fill(*offered);
        return 1;
    }
    UnlinkedRecord record;
    if (!record.made()) return 0;
    ListHandle list = ListHandle::newCleared();
    fill(list);
    ValueHandle result;
    result.SetList(list, kListTakenOver);
    record.link(callInfo, result);
    return 1;
}

void addConstantRows(ListHandle& list) {
    ValueHandle cell;
    for (const StatusDescriptor& status : scriptStatuses()) {
        const LoadedString text(status.string);
        if (text.count == 0) continue;
        RowWriter row(list, cell);
        row.setLong(1, static_cast<std::int32_t>(status.string));
        setChars(row, 2, text);
    }
}

void addParamRows(ListHandle& list, ValueHandle& cell, const FunctionDescriptor& function) {
    for (const ParamDescriptor& param : function.params) {
        const LoadedString text(static_cast<std::uint32_t>(param.textString));
        RowWriter row(list, cell);
        setChars(row, 1, text);
        row.setLong(2, param.type);
        row.setLong(3, static_cast<std::int32_t>(param.flags));
        row.setLong(4, static_cast<std::int32_t>(param.extendedFlags));
    }
}

void addFunctionRows(ListHandle& list) {
    ValueHandle cell;
    for (const FunctionDescriptor& function : scriptFunctions()) {
        const LoadedString name(static_cast<std::uint32_t>(function.nameString));
        RowWriter row(list, cell);
        row.setLong(1, static_cast<std::int32_t>(function.id));
        setChars(row, 2, name);
        row.setLong(3, function.resultType);
        row.setLong(4, static_cast<std::int32_t>(function.flags));
        row.setLong(5, static_cast<std::int32_t>(function.extendedFlags));

        ListHandle params = ListHandle::newCleared();
        addParamRows(params, cell, function);
        row.setList(6, params);
    }
}

}  // namespace

void replyLibraryName(CallInfo& callInfo) {
    UnlinkedRecord record;
    if (!record.made()) return;
    ValueHandle name;
    record.link(callInfo, name);
    const LoadedString text(kLibraryNameString);
    name.SetChars(text.characters, text.count);
}

std::int64_t replyConstantPrefix(CallInfo& callInfo) {
    UnlinkedRecord record;
    if (!record.made()) return 0;
    ValueHandle prefix;
    record.link(callInfo, prefix);
    HostTextBuffer<80> text;
    initText(text);
    loadStringText(libraryModule(), kConstantPrefixString, *text);
    prefix.SetText(*text, kPrefixTextLimit);
    return 1;
}

std::int64_t replyConstants(CallInfo& callInfo) {
    return fillReplyList(callInfo, addConstantRows);
}

std::int64_t replyFunctions(CallInfo& callInfo) {
    return fillReplyList(callInfo, addFunctionRows);
}

void offerStrings(std::uint64_t wParam, std::int64_t lParam) {
    void* const module = libraryModule();
    if (module == nullptr) return;
    // One text for all numbers: each load sets its length afresh.
    HostTextBuffer<255> text;
    initText(text);
    for (std::uint32_t number = 1; number <= kLastOfferedString; ++number) {
        if (loadStringText(module, number, *text) != 0) host::offerString(wParam, *text, lParam);
    }
}

}  // namespace ludra
