// The catalogue replies: how the host learns the library's name, the prefix
// and list of its constants, the descriptors of its script functions, and
// every string the library carries. All texts come from the string table of
// the library's own module; a string that does not load gives no constant row
// and an empty name or description, and no reply ever fails.
#include <cstdint>
#include <memory>

#include "bridge/handlers.h"
#include "bridge/host_services.h"
#include "bridge/module_handle.h"
#include "bridge/script_functions.h"
#include "glue/cell_writing.h"
#include "glue/host_text.h"
#include "glue/list_handle.h"
#include "glue/param_chain.h"
#include "glue/string_loading.h"
#include "glue/value_handle.h"

namespace ludra {
namespace {

constexpr std::uint32_t kLibraryNameString = 1000;
constexpr std::uint32_t kConstantPrefixString = 19999;
constexpr std::uint32_t kFirstConstantString = 20000;
constexpr std::uint32_t kLastConstantString = 20004;
constexpr std::uint32_t kLastOfferedString = 32767;

constexpr std::int32_t kStringCapacity = 255;
constexpr std::int32_t kPrefixTextLimit = 255;
constexpr std::uint8_t kListTakenOver = 1;  // SetList's flag

// One string of the table as plain characters, after the host adjusted it.
struct LoadedString {
    char32_t characters[kStringCapacity + 1];
    std::int32_t count;

    explicit LoadedString(std::uint32_t number)
        : count(loadStringChars(libraryModule(), number, characters, kStringCapacity)) {}
};

// Writes the cells of one new row through a single value handle, bound in
// turn to each cell.
class RowWriter {
public:
    RowWriter(ListHandle& list, ValueHandle& cell)
        : list_(list), cell_(cell), row_(list.AddRow()) {}

    void setLong(std::int32_t column, std::int32_t number) {
        writeCellLong(list_, row_, column, cell_, number);
    }
    void setChars(std::int32_t column, const LoadedString& text) {
        writeCellChars(list_, row_, column, cell_, text.characters, text.count);
    }
    void setList(std::int32_t column, const ListHandle& list) {
        writeCellList(list_, row_, column, cell_, list);
    }

private:
    ListHandle& list_;
    ValueHandle& cell_;
    std::int32_t row_;
};

// The list the host put into the result record (number 0), if it holds one.
std::unique_ptr<ListHandle> listOfResultRecord(const CallInfo& callInfo) {
    const ParamRecord* record = findParam(callInfo, 0);
    if (record == nullptr) return nullptr;
    const ValueHandle value(record->value);
    std::int32_t type = 0;
    value.GetType(type);
    if (type != kTypeList) return nullptr;
    return value.GetList();
}

// Fills the list the host offered in record 0 in place; otherwise fills a new
// list and hands it back in a result record. A value typed as a list that
// holds none counts as no list offered: filling a list nobody receives would
// leave the host with nothing.
template <typename Fill>
void fillReplyList(CallInfo& callInfo, Fill&& fill) {
    std::unique_ptr<ListHandle> list = listOfResultRecord(callInfo);
    const bool filledInPlace = list != nullptr;
    if (!filledInPlace) list = ListHandle::newCleared();

    fill(*list);

    if (!filledInPlace) {
        ValueHandle result;
        result.SetList(list.get(), kListTakenOver);
        appendRecord(callInfo, &result, 0, 0, 0, 0);
    }
}

void addConstantRows(ListHandle& list) {
    ValueHandle cell;
    for (std::uint32_t number = kFirstConstantString; number <= kLastConstantString; ++number) {
        const LoadedString text(number);
        if (text.count == 0) continue;
        RowWriter row(list, cell);
        row.setLong(1, static_cast<std::int32_t>(number));
        row.setChars(2, text);
    }
}

void addParamRows(ListHandle& list, ValueHandle& cell, const ScriptFunctionRow& function) {
    for (const ParamDescriptor& param : function.params) {
        const LoadedString text(static_cast<std::uint32_t>(param.textString));
        RowWriter row(list, cell);
        row.setChars(1, text);
        row.setLong(2, param.type);
        row.setLong(3, static_cast<std::int32_t>(param.flags));
        row.setLong(4, static_cast<std::int32_t>(param.extendedFlags));
    }
}

void addFunctionRows(ListHandle& list) {
    ValueHandle cell;
    for (const ScriptFunctionRow& function : scriptFunctions()) {
        const LoadedString name(static_cast<std::uint32_t>(function.nameString));
        RowWriter row(list, cell);
        row.setLong(1, static_cast<std::int32_t>(function.id));
        row.setChars(2, name);
        row.setLong(3, function.resultType);
        row.setLong(4, static_cast<std::int32_t>(function.flags));
        row.setLong(5, static_cast<std::int32_t>(function.extendedFlags));

        const std::unique_ptr<ListHandle> params = ListHandle::newCleared();
        addParamRows(*params, cell, function);
        row.setList(6, *params);
    }
}

}  // namespace

void replyLibraryName(CallInfo& callInfo) {
    ValueHandle name;
    appendRecord(callInfo, &name, 0, 0, 0, 0);
    const LoadedString text(kLibraryNameString);
    name.SetChars(text.characters, text.count);
}

void replyConstantPrefix(CallInfo& callInfo) {
    ValueHandle prefix;
    appendRecord(callInfo, &prefix, 0, 0, 0, 0);
    HostTextBuffer<80> text;
    initText(text);
    loadStringText(libraryModule(), kConstantPrefixString, *text);
    prefix.SetText(*text, kPrefixTextLimit);
}

void replyConstants(CallInfo& callInfo) {
    fillReplyList(callInfo, addConstantRows);
}

void replyFunctions(CallInfo& callInfo) {
    fillReplyList(callInfo, addFunctionRows);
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
