// A host session against the library linked in: the catalogue read at
// start-up, and calls built from words typed by the parameter descriptors.
#include <gtest/gtest.h>

#include "bridge/entry_procedure.h"
#include "bridge/module_handle.h"
#include "bridge/script_functions.h"
#include "bridge/script_statuses.h"
#include "fakewin/fake_module.h"
#include "fakewin/fake_machine.h"
#include "fakewin/services/fake_services.h"
#include "tools/ludra-host/session.h"

namespace ludra::tool {
namespace {

using refhost::toUtf8;

// Each test gets its own host and a catalogue read afresh, so no test sees the calls of another.
// Tests go through call() when the call should be made and errorOf() when it should be refused;
// TearDown then checks the breaches the host recorded over the whole test.
class HostSession : public ::testing::Test {
protected:
    // The comma expression runs prepareMachine() and then yields the host, so the module handle
    // and the fake machine are in place when readCatalogue() starts. Members are initialised in
    // declaration order, which makes the host ready by then.
    HostSession() : host(&LudraProc), catalogue(readCatalogue((prepareMachine(), host))) {}
    static void prepareMachine() {
        recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
        fakewin::serviceManager().services = {
            {u"Print Spooler", u"Spooler", fakewin::kServiceRunning}};
    }
    void TearDown() override { EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches(); }

    // An unknown name is a failure but not a fatal one: the caller gets an empty static function,
    // which outlives the call, in place of a null pointer. A found one is a reference into the
    // catalogue.
    const OfferedFunction& function(std::u32string_view name) {
        const OfferedFunction* found = catalogue.find(name);
        EXPECT_NE(found, nullptr) << toUtf8(name);
        static const OfferedFunction none;
        return found != nullptr ? *found : none;
    }
    // callFunction() gives either an error text or an outcome. An error fails the test here, and
    // the empty outcome returned lets the checks after it run on.
    CallOutcome call(std::u32string_view name, CallArguments arguments) {
        auto outcome = callFunction(host, function(name), arguments);
        if (auto* error = std::get_if<std::string>(&outcome)) ADD_FAILURE() << *error;
        auto* done = std::get_if<CallOutcome>(&outcome);
        return done != nullptr ? *done : CallOutcome{};
    }
    // The reverse of call(): success comes back as the words "no error", so a comparison with the
    // wanted message fails and shows what happened.
    std::string errorOf(std::u32string_view name, CallArguments arguments) {
        auto outcome = callFunction(host, function(name), arguments);
        auto* error = std::get_if<std::string>(&outcome);
        return error != nullptr ? *error : "no error";
    }

    ReferenceHost host;
    Catalogue catalogue;
};

TEST_F(HostSession, TheCatalogueNamesTheLibraryItsConstantsAndFunctions) {
    EXPECT_EQ(catalogue.libraryName, U"Ludra");
    EXPECT_EQ(catalogue.constantPrefix, U"kLud");
    ASSERT_EQ(catalogue.constants.size(), scriptStatuses().size());
    EXPECT_EQ(catalogue.constants[0].number, 20000);
    ASSERT_EQ(catalogue.functions.size(), scriptFunctions().size());
    const OfferedFunction& list = function(U"$getprocesslist");
    EXPECT_EQ(list.id, 1002);
    EXPECT_EQ(list.resultType, kTypeInteger);
    ASSERT_EQ(list.params.size(), 3u);
    EXPECT_EQ(list.params[0].type, kTypeList);
    EXPECT_EQ(list.params[0].flags, 0x200000);
    EXPECT_EQ(list.params[1].type, kTypeBoolean);
    EXPECT_EQ(function(U"$getosversion").params.at(0).type, kTypeNone);
}

TEST_F(HostSession, FunctionsAreFoundByTheNameAsPeopleTypeIt) {
    const OfferedFunction* hex = catalogue.find(U"$dectohex");
    ASSERT_NE(hex, nullptr);
    for (std::u32string_view typed : {U"dectohex", U"DecToHex", U"$DECTOHEX"}) {
        EXPECT_EQ(catalogue.find(typed), hex) << toUtf8(std::u32string(typed));
    }
    // A name must match in full, an empty word matches nothing, and no more than one leading $ is
    // accepted.
    EXPECT_EQ(catalogue.find(U"dectohe"), nullptr);
    EXPECT_EQ(catalogue.find(U""), nullptr);
    EXPECT_EQ(catalogue.find(U"$$dectohex"), nullptr);
}

TEST_F(HostSession, TheCallFormsBracketsMarkTheOptionalParameters) {
    EXPECT_EQ(function(U"$dectohex").requiredParams(), 1u);
    EXPECT_EQ(function(U"$getprocesslist").requiredParams(), 1u);
    EXPECT_EQ(function(U"$getosversion").requiredParams(), 0u);
    EXPECT_FALSE(catalogue.empty());
    // Read from the help text of any function, not from a name.
    const std::vector<OfferedParam> three = {
        {U"", kTypeList, 0, 0}, {U"", kTypeInteger, 0, 0}, {U"", kTypeBoolean, 0, 0}};
    // The count is of the parameters before the opening bracket inside the call's parentheses: in
    // the first form list and integer id precede it, so 2 of 3 are required. Without such a
    // bracket, or without a call form, all three are.
    const std::vector<std::pair<std::u32string, std::size_t>> forms = {
        {U"$f(list, integer id, [bool all]) Lists.", 2},
        {U"$f([list, integer id, bool all])", 0},
        {U"$f(list, integer, bool) No brackets.", 3},
        {U"No call form at all", 3},
        {U"$f(list) [text in brackets after the call form]", 3},
    };
    for (const auto& [help, required] : forms) {
        OfferedFunction f;
        f.help = help;
        f.params = three;
        EXPECT_EQ(f.requiredParams(), required) << toUtf8(help);
    }
}

TEST_F(HostSession, WordsAreTypedByTheParameterDescriptors) {
    CallOutcome hex = call(U"$dectohex", {{"255"}, {}});
    EXPECT_EQ(hex.reply, 1);
    EXPECT_EQ(hex.result, Cell{std::u32string(U"ff")});
    EXPECT_TRUE(hex.notes.empty());
    EXPECT_EQ(call(U"$hextodec", {{"ff"}, {}}).result, Cell{255});
    EXPECT_EQ(call(U"$dectohex", {{"-1"}, {}}).result, Cell{std::u32string(U"ffffffffffffffff")});
    // Too few words, unchecked: the function sees fewer parameters and says
    // so its way.
    const CallOutcome none = call(U"$hextodec", {{}, {}, true});
    EXPECT_EQ(none.result, Cell{-1});
    EXPECT_EQ(none.paramsSent, 0u);
}

TEST_F(HostSession, BooleansComeFromWordsOrOptionsByPositionOrByRank) {
    using Target = BooleanSetting::Target;
    struct Case {
        CallArguments arguments;
        // The list is parameter 1 and is sent without a word for it, so two words make three
        // parameters.
        std::size_t paramsSent;
        std::size_t columns;  // 6 processes, +3 modules, +2 threads
    };
    // NthBoolean counts the boolean parameters alone, Parameter counts all from 1; with the list
    // first, the second boolean is parameter 3. For the words false and true the columns are 6 + 2
    // = 8.
    const std::vector<Case> cases = {
        {{{"true", "true"}, {}}, 3, 11},
        {{{"false", "true"}, {}}, 3, 8},
        {{{"true"}, {}}, 2, 9},
        // Threads only: the first boolean is sent as false to reach the second.
        {{{}, {{Target::NthBoolean, 2, true, "--threads"}}}, 3, 8},
        {{{}, {{Target::NthBoolean, 1, true, "--modules"}}}, 2, 9},
        {{{}, {{Target::Parameter, 3, true, "--bool 3"}}}, 3, 8},
        {{{"true"}, {{Target::Parameter, 3, true, "--bool 3"}}}, 3, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments.words));
        const CallOutcome listed = call(U"$getprocesslist", c.arguments);
        EXPECT_EQ(listed.paramsSent, c.paramsSent);
        ASSERT_EQ(listed.changedLists.size(), 1u);
        EXPECT_EQ(listed.changedLists[0].second.columns.size(), c.columns);
        EXPECT_TRUE(listed.notes.empty());
    }
}

TEST_F(HostSession, AListParameterComesBackChanged) {
    CallOutcome services = call(U"$getservicelist", {});
    EXPECT_EQ(services.result, Cell{0});
    ASSERT_EQ(services.changedLists.size(), 1u);
    // The pair holds the parameter's number, counted from 1, and the list as the call left it.
    EXPECT_EQ(services.changedLists[0].first, 1);
    EXPECT_EQ(services.changedLists[0].second.columns.at(0).name, U"Display Name");
}

TEST_F(HostSession, TheCallFormNamesTheParameters) {
    const OfferedFunction& list = function(U"$getprocesslist");
    EXPECT_EQ(list.paramName(0), "");  // "list"
    EXPECT_EQ(list.paramName(1), "bListModules");
    EXPECT_EQ(list.paramName(2), "bListThreads");
    EXPECT_EQ(list.paramName(3), "");
    EXPECT_EQ(function(U"$dectohex").paramName(0), "");
    OfferedFunction acting;
    acting.help = U"$f(integer processId, [bool wholeTree], [string creationTime]) Ends it.";
    EXPECT_EQ(acting.paramName(0), "processId");
    EXPECT_EQ(acting.paramName(2), "creationTime");
    acting.help = U"No call form";
    EXPECT_EQ(acting.paramName(0), "");
}

TEST_F(HostSession, UncheckedWhatTheLibraryWouldRefuseIsSentWithANote) {
    // A text where an integer is declared, sent as a text: $dectohex reads
    // it as 0 or refuses it, its answer either way.
    const CallOutcome text = call(U"$dectohex", {{"12x"}, {}, true});
    EXPECT_EQ(text.paramsSent, 1u);
    EXPECT_EQ(text.notes,
              std::vector<std::string>{
                  "argument '12x' is not an integer (parameter 1 of $dectohex); sent as a text"});
    const CallOutcome tooBig = call(U"$dectohex", {{"4294967296"}, {}, true});
    EXPECT_EQ(tooBig.notes.size(), 1u);
    // More words than declared: the extra ones go as parameters of their
    // own, and the library answers the count it does not take.
    const CallOutcome extra = call(U"$hextodec", {{"a", "b", "7"}, {}, true});
    EXPECT_EQ(extra.paramsSent, 3u);
    EXPECT_EQ(extra.result, Cell{-1});
    EXPECT_EQ(extra.notes, std::vector<std::string>{"$hextodec declares no parameter 2 or later; "
                                                    "sent 'b' as a text, '7' as an integer"});
    const CallOutcome flag = call(U"$getprocesslist", {{"yes"}, {}, true});
    EXPECT_EQ(flag.notes, std::vector<std::string>{"argument 'yes' is not a boolean (parameter 2 "
                                                   "of $getprocesslist); sent as a text"});
}

TEST_F(HostSession, BooleanOptionsThatCannotApplyGiveOneLineErrors) {
    using Target = BooleanSetting::Target;
    // Each case gives the function, the arguments and the whole message wanted. Two sources for
    // one parameter are refused whether the second is a word or another option, and also when they
    // disagree, as with --bool 2=false.
    const std::vector<std::pair<std::u32string_view, std::pair<CallArguments, std::string>>> cases =
        {
            // A word never lands on the next boolean: "true" after --modules
            // once switched the threads on as well.
            {U"$getprocesslist",
             {{{"true"}, {{Target::NthBoolean, 1, true, "--modules"}}},
              "parameter 2 of $getprocesslist is given twice (--modules and the argument 'true')"}},
            {U"$getprocesslist",
             {{{},
               {{Target::NthBoolean, 1, true, "--modules"},
                {Target::Parameter, 2, false, "--bool 2=false"}}},
              "parameter 2 of $getprocesslist is given twice (--modules and --bool 2=false)"}},
            {U"$getservicelist",
             {{{}, {{Target::NthBoolean, 1, true, "--modules"}}},
              "$getservicelist has no boolean parameter: none for --modules"}},
            {U"$dectohex",
             {{{}, {{Target::Parameter, 1, true, "--bool 1"}}},
              "--bool 1: parameter 1 of $dectohex is an integer, not a boolean"}},
            {U"$dectohex",
             {{{}, {{Target::Parameter, 2, true, "--bool 2"}}},
              "--bool 2: $dectohex has only 1 parameter"}},
        };
    for (const auto& [name, c] : cases) {
        EXPECT_EQ(errorOf(name, c.first), c.second);
    }
}

}  // namespace
}  // namespace ludra::tool
