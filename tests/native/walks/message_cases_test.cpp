// The walks call the functions the library's MSG_FUNCTIONS reply lists, as a
// host would; the reply must list every function of the library's table, or
// a function would go unwalked without anyone noticing.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/script_functions.h"
#include "tests/native/walks/message_outcome.h"

namespace ludra::testing {
namespace {

TEST(MessageCases, TheFunctionsReadFromTheReplyAreTheRowsOfTheLibrarysTable) {
    std::vector<KnownFunction> expected;
    for (const FunctionDescriptor& row : scriptFunctions()) {
        KnownFunction function;
        function.id = static_cast<std::int32_t>(row.id);
        function.resultType = row.resultType;
        for (const ParamDescriptor& param : row.params) {
            if (param.type != kTypeNone) function.paramTypes.push_back(param.type);
        }
        expected.push_back(function);
    }
    std::vector<KnownFunction> read;
    for (const MessageCase& c : nativeMessageCases()) {
        if (c.function && (read.empty() || read.back().id != c.function->id)) {
            read.push_back(*c.function);
        }
    }
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].id, expected[i].id);
        EXPECT_EQ(read[i].name.substr(0, 1), "$") << read[i].name;
        EXPECT_EQ(read[i].resultType, expected[i].resultType) << read[i].name;
        EXPECT_EQ(read[i].paramTypes, expected[i].paramTypes) << read[i].name;
    }
}

TEST(MessageCases, NoIdCalledAsUnknownIsAFunctionsId) {
    for (const std::int32_t id : kNeverFunctionIds) {
        EXPECT_EQ(findScriptFunction(id), nullptr) << id;
    }
}

}  // namespace
}  // namespace ludra::testing
