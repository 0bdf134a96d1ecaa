// A host session against the library linked in: the catalogue read at
// start-up, and calls built from words typed by the parameter descriptors.
#include <gtest/gtest.h>

#include "bridge/entry_procedure.h"
#include "bridge/module_handle.h"
#include "fakewin/fake_module.h"
#include "fakewin/fake_machine.h"
#include "fakewin/fake_services.h"
#include "tools/ludra-host/session.h"

namespace ludra::tool {
namespace {

using refhost::toUtf8;

// Drives the ludra-host session code with a ReferenceHost wired to LudraProc, on a fake machine
// that lists one running service. The constructor sets up the machine and reads the catalogue; the
// tests then look functions up in it by name and pass words and flags to callFunction, which gives
// either a CallOutcome or an error text. call expects the first and errorOf the second. After each
// test the host must have recorded no contract breach.
class HostSession : public ::testing::Test {
protected:
    // The comma expression runs prepareMachine before readCatalogue is called, so the module
    // handle and the fake machine are in place for the catalogue's messages. Members are built in
    // declaration order, so host must stay declared above catalogue.
    HostSession() : host(&LudraProc), catalogue(readCatalogue((prepareMachine(), host))) {}
    static void prepareMachine() {
        recordModuleHandle(fakewin::kLibraryModule);
        fakewin::resetMachine();
        fakewin::serviceManager().services = {
            {u"Print Spooler", u"Spooler", fakewin::kServiceRunning}};
    }
    void TearDown() override { EXPECT_TRUE(host.breaches().empty()) << host.describeBreaches(); }

    const OfferedFunction& function(std::u32string_view name) {
        const OfferedFunction* found = catalogue.find(name);
        EXPECT_NE(found, nullptr) << toUtf8(name);
        // Static, so that the reference returned for an unknown name stays valid; the test has
        // already been marked failed and goes on with an empty function.
        static const OfferedFunction none;
        return found != nullptr ? *found : none;
    }
    CallOutcome call(std::u32string_view name, CallArguments arguments) {
        auto outcome = callFunction(host, function(name), arguments);
        if (auto* error = std::get_if<std::string>(&outcome)) ADD_FAILURE() << *error;
        auto* done = std::get_if<CallOutcome>(&outcome);
        // After an error the caller gets a default outcome, so its own comparisons still run and
        // add to the failure.
        return done != nullptr ? *done : CallOutcome{};
    }
    std::string errorOf(std::u32string_view name, CallArguments arguments) {
        auto outcome = callFunction(host, function(name), arguments);
        auto* error = std::get_if<std::string>(&outcome);
        // A call that unexpectedly succeeds yields this text, which then shows up in the failed
        // comparison.
        return error != nullptr ? *error : "no error";
    }

    ReferenceHost host;
    Catalogue catalogue;
};

TEST_F(HostSession, TheCatalogueNamesTheLibraryItsConstantsAndFunctions) {
    EXPECT_EQ(catalogue.libraryName, U"Ludra");
    EXPECT_EQ(catalogue.constantPrefix, U"kLud");
    // Asserted, not expected, because the indexing below would read past the end of a shorter
    // vector.
    ASSERT_EQ(catalogue.constants.size(), 5u);
    EXPECT_EQ(catalogue.constants[0].number, 20000);
    ASSERT_EQ(catalogue.functions.size(), 6u);
    const OfferedFunction& list = function(U"$getprocesslist");
    EXPECT_EQ(list.id, 1002);
    EXPECT_EQ(list.resultType, kTypeInteger);
    ASSERT_EQ(list.params.size(), 3u);
    EXPECT_EQ(list.params[0].type, kTypeList);
    EXPECT_EQ(list.params[0].flags, 0x200000);
    EXPECT_EQ(list.params[1].type, kTypeBoolean);
    EXPECT_EQ(function(U"$getosversion").params.at(0).type, kTypeNone);
}

TEST_F(HostSession, OnlyTheParametersADescriptorDoesNotCallOptionalAreRequired) {
    EXPECT_EQ(function(U"$dectohex").requiredParams(), 1u);
    // Of its three parameters only the list is required; the two booleans are optional.
    EXPECT_EQ(function(U"$getprocesslist").requiredParams(), 1u);
    EXPECT_EQ(function(U"$getosversion").requiredParams(), 0u);
    EXPECT_FALSE(catalogue.empty());
}

TEST_F(HostSession, WordsAreTypedByTheParameterDescriptors) {
    CallOutcome hex = call(U"$dectohex", {{"255"}, {}});
    EXPECT_EQ(hex.reply, 1);
    EXPECT_EQ(hex.result, Cell{std::u32string(U"ff")});
    EXPECT_EQ(call(U"$hextodec", {{"ff"}, {}}).result, Cell{255});
    // The word is read as a 32-bit integer, yet the result has sixteen digits: the negative number
    // is shown widened to 64 bits.
    EXPECT_EQ(call(U"$dectohex", {{"-1"}, {}}).result, Cell{std::u32string(U"ffffffffffffffff")});
    // Too few words: the function sees fewer parameters and says so its way.
    const CallOutcome none = call(U"$hextodec", {});
    EXPECT_EQ(none.result, Cell{-1});
    EXPECT_EQ(none.paramsSent, 0u);
}

TEST_F(HostSession, BooleansComeOnlyFromTheFlagsByPosition) {
    // Threads only: the first boolean is sent as false to reach the second.
    const CallOutcome threads = call(U"$getprocesslist", {{}, {{2, true}}});
    EXPECT_EQ(threads.paramsSent, 3u);
    ASSERT_EQ(threads.changedLists.size(), 1u);
    EXPECT_EQ(threads.changedLists[0].second.columns.size(), 8u);
    const CallOutcome modules = call(U"$getprocesslist", {{}, {{1, true}}});
    // The list and the first boolean are sent; the unset boolean after it is left out, not sent as
    // false.
    EXPECT_EQ(modules.paramsSent, 2u);
    EXPECT_EQ(modules.changedLists.at(0).second.columns.size(), 9u);
}

TEST_F(HostSession, AListParameterComesBackChanged) {
    // No word stands for the list parameter: the session supplies the list itself and reports it
    // back.
    CallOutcome services = call(U"$getservicelist", {});
    EXPECT_EQ(services.result, Cell{0});
    ASSERT_EQ(services.changedLists.size(), 1u);
    EXPECT_EQ(services.changedLists[0].first, 1);
    EXPECT_EQ(services.changedLists[0].second.columns.at(0).name, U"Display Name");
}

TEST_F(HostSession, WordsThatDoNotFitGiveOneLineErrors) {
    EXPECT_EQ(errorOf(U"$dectohex", {{"12x"}, {}}), "argument '12x' is not a 32-bit integer");
    // 4294967296 is 2^32, one more than even an unsigned 32-bit integer can hold.
    EXPECT_EQ(errorOf(U"$dectohex", {{"4294967296"}, {}}),
              "argument '4294967296' is not a 32-bit integer");
    // "a" fills the single parameter, so the error names "b", the first word left over.
    EXPECT_EQ(errorOf(U"$hextodec", {{"a", "b"}, {}}), "too many arguments for $hextodec: 'b'");
    // A word never fills a boolean: "true" after --modules once switched
    // the threads on as well.
    EXPECT_EQ(errorOf(U"$getprocesslist", {{"true"}, {{1, true}}}),
              "too many arguments for $getprocesslist: 'true' (its booleans are set with "
              "--modules and --threads)");
    EXPECT_EQ(errorOf(U"$getservicelist", {{}, {{1, true}}}), "$getservicelist takes no --modules");
}

}  // namespace
}  // namespace ludra::tool
